#include "export/remuxer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

struct InputCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;

struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

constexpr AVRational Microseconds{1, AV_TIME_BASE};
// How many packets go by between two progress reports and looks at the stop request.
constexpr int ReportEvery = 64;

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

[[noreturn]] void fail(const QString& message)
{
    throw ExportError(ExportError::Kind::Failed, message);
}

Packet newPacket()
{
    Packet p(av_packet_alloc());
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

int readFile(void* opaque, uint8_t* buffer, int size)
{
    const ssize_t n = ::read(*static_cast<int*>(opaque), buffer, std::size_t(size));
    if (n < 0) {
        return AVERROR(errno);
    }
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t seekFile(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat info = {};
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A recording is data: a reference in it to another file or an address is never followed.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// A recording open for reading as an AVI, through reads of our own on the file: no protocol, no
// probing of what else it might be. FFmpeg's log stays quiet, our errors say it.
class Input
{
public:
    explicit Input(const QString& path, bool streamInfo = true) : m_path(path)
    {
        av_log_set_level(AV_LOG_QUIET);
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat info = {};
        if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
            fail(u"cannot read %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (!S_ISREG(info.st_mode)) {
            fail(u"cannot read %1: not a regular file"_s.arg(path));
        }
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
        m_io =
            buffer ? avio_alloc_context(buffer, BufferSize, 0, &m_fd, readFile, nullptr, seekFile) : nullptr;
        m_context = avformat_alloc_context();
        if (!m_io || !m_context) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        m_context->pb = m_io;
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
        m_context->io_open = refuseOpen;
        const QByteArray name = QFile::encodeName(path);
        if (const int e =
                avformat_open_input(&m_context, name.constData(), av_find_input_format("avi"), nullptr);
            e < 0) {
            fail(u"cannot read %1 as an AVI: %2"_s.arg(path, errorText(e)));
        }
        if (streamInfo) {
            if (const int e = avformat_find_stream_info(m_context, nullptr); e < 0) {
                fail(u"cannot read %1: %2"_s.arg(path, errorText(e)));
            }
        }
    }
    ~Input()
    {
        avformat_close_input(&m_context);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    AVFormatContext* operator->() const { return m_context; }
    AVFormatContext* get() const { return m_context; }
    const QString& path() const { return m_path; }

    // The first stream of the type; -1 for none.
    int first(AVMediaType type) const
    {
        for (unsigned i = 0; i < m_context->nb_streams; ++i) {
            if (m_context->streams[i]->codecpar->codec_type == type) {
                return int(i);
            }
        }
        return -1;
    }

private:
    static constexpr int BufferSize = 64 * 1024;
    QString m_path;
    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_context = nullptr;
};

QString describe(const AVCodecParameters& p)
{
    const QString codec = QString::fromUtf8(avcodec_get_name(p.codec_id));
    if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
        return u"%1 %2x%3"_s.arg(codec).arg(p.width).arg(p.height);
    }
    return u"%1 %2 Hz"_s.arg(codec).arg(p.sample_rate);
}

bool sameVideo(const AVCodecParameters& a, const AVCodecParameters& b)
{
    return a.codec_id == b.codec_id && a.width == b.width && a.height == b.height;
}

// Whether the stream's index marks its key frames. An AVI without an index of its own gets one
// made by walking its chunks, with every frame marked a key frame: of a codec whose frames are not
// all key frames, that index tells nothing.
bool indexTellsKeyFrames(AVStream& st)
{
    const int count = avformat_index_get_entries_count(&st);
    if (count <= 0 || count < st.nb_frames) {
        return false;
    }
    const AVCodecDescriptor* codec = avcodec_descriptor_get(st.codecpar->codec_id);
    if (codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY) != 0) {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if ((avformat_index_get_entry(&st, i)->flags & AVINDEX_KEYFRAME) == 0) {
            return true;
        }
    }
    return false;
}

struct KeyBefore
{
    std::optional<qint64> key; // the recording's time of the last key frame at or before the target
    bool reaches = false;      // a frame lasts beyond the target: the recording does not end before it
    bool indexed = false;      // found in the index, where a seek lands on it
};

// Where the video must begin to show targetUs (the recording's own time). From the recording's
// index where it has one, else by reading it through once, keeping nothing.
KeyBefore lastKeyBefore(const Input& input, int video, qint64 targetUs)
{
    AVStream* st = input->streams[video];
    const qint64 frameUs =
        st->avg_frame_rate.num > 0 ? av_rescale_q(1, av_inv_q(st->avg_frame_rate), Microseconds) : 0;
    KeyBefore found;
    if (const int count = avformat_index_get_entries_count(st); indexTellsKeyFrames(*st)) {
        const qint64 target = av_rescale_q(targetUs, Microseconds, st->time_base);
        if (const AVIndexEntry* e =
                avformat_index_get_entry_from_timestamp(st, target, AVSEEK_FLAG_BACKWARD)) {
            found.key = av_rescale_q(e->timestamp, st->time_base, Microseconds);
        }
        const AVIndexEntry* last = avformat_index_get_entry(st, count - 1);
        found.reaches =
            last && av_rescale_q(last->timestamp, st->time_base, Microseconds) + frameUs > targetUs;
        return found;
    }
    const Input scan(input.path(), false);
    const Packet packet = newPacket();
    while (!found.reaches && av_read_frame(scan.get(), packet.get()) >= 0) {
        const qint64 ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const bool mine = packet->stream_index == video && ts != AV_NOPTS_VALUE;
        const qint64 t = mine ? av_rescale_q(ts, scan->streams[video]->time_base, Microseconds) : 0;
        if (mine && (packet->flags & AV_PKT_FLAG_KEY) != 0 && t <= targetUs) {
            found.key = t;
        }
        found.reaches = mine && t + frameUs > targetUs;
        av_packet_unref(packet.get());
    }
    return found;
}

} // namespace

RecordingStreams readStreams(const QString& path)
{
    // The stream facts are read from the first packets too: an AVI tag FFmpeg does not know (H.265's)
    // is known by its bytes.
    const Input input(path);
    const int video = input.first(AVMEDIA_TYPE_VIDEO);
    if (video < 0) {
        fail(u"%1 holds no video"_s.arg(path));
    }
    RecordingStreams s;
    const AVStream& v = *input->streams[video];
    s.video = QString::fromUtf8(avcodec_get_name(v.codecpar->codec_id));
    if (v.duration != AV_NOPTS_VALUE && v.duration > 0) {
        s.headerMs = av_rescale_q(v.duration, v.time_base, AVRational{1, 1000});
    } else if (v.nb_frames > 0 && v.avg_frame_rate.num > 0) {
        s.headerMs = av_rescale_q(v.nb_frames, av_inv_q(v.avg_frame_rate), AVRational{1, 1000});
    }
    s.sound.path = path;
    if (const int audio = input.first(AVMEDIA_TYPE_AUDIO); audio >= 0) {
        const AVCodecParameters& a = *input->streams[audio]->codecpar;
        s.sound.codec = QString::fromUtf8(avcodec_get_name(a.codec_id));
        s.sound.sampleRate = a.sample_rate;
        s.sound.channels = a.ch_layout.nb_channels;
    }
    return s;
}

struct Remuxer::Output
{
    QString path;
    Container container;
    SoundPlan soundPlan;
    AVFormatContext* context = nullptr; // with its file once the header is written
    QString firstName;                  // the recording the video was set up from
    AVCodecParameters* video = nullptr; // of the output's video, as the first piece gave it
    std::unique_ptr<SoundTrack> sound;
    qint64 lastDts = AV_NOPTS_VALUE; // of the video, in its output time base
    qint64 offsetUs = 0;             // where the next piece begins
    RemuxTotals totals;

    ~Output()
    {
        sound.reset();
        if (context) {
            if (context->pb) {
                avio_closep(&context->pb);
            }
            avformat_free_context(context);
        }
    }

    void open(const Input& input, const QString& name)
    {
        const char* format = container == Container::Mp4 ? "mp4" : "matroska";
        const QByteArray file = QFile::encodeName(path);
        if (const int e = avformat_alloc_output_context2(&context, nullptr, format, file.constData());
            e < 0) {
            fail(u"cannot write %1: %2"_s.arg(path, errorText(e)));
        }
        const AVStream& in = *input->streams[input.first(AVMEDIA_TYPE_VIDEO)];
        if (avformat_query_codec(context->oformat, in.codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            throw ExportError(ExportError::Kind::Refused,
                              u"%1 cannot hold %2 without re-encoding"_s.arg(
                                  QString::fromUtf8(context->oformat->long_name), describe(*in.codecpar)));
        }
        AVStream* out = avformat_new_stream(context, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in.codecpar) < 0) {
            throw std::bad_alloc();
        }
        // The tag of the recording's container means nothing in this one.
        out->codecpar->codec_tag = 0;
        out->time_base = in.time_base;
        video = out->codecpar;
        if (soundPlan.way != SoundPlan::Way::None) {
            const Input source(soundPlan.source);
            const int audio = source.first(AVMEDIA_TYPE_AUDIO);
            sound = std::make_unique<SoundTrack>(*context, soundPlan,
                                                 audio < 0 ? nullptr : source->streams[audio]->codecpar);
        }
        if (const int e = avio_open(&context->pb, file.constData(), AVIO_FLAG_WRITE); e < 0) {
            fail(u"cannot write %1: %2"_s.arg(path, errorText(e)));
        }
        if (const int e = avformat_write_header(context, nullptr); e < 0) {
            fail(u"cannot write %1: %2"_s.arg(path, errorText(e)));
        }
        firstName = name;
    }

    // Moves the packet's times on to where the piece goes and writes it.
    void writeVideo(AVPacket& p, const AVStream& in, qint64 baseUs)
    {
        AVStream* out = context->streams[0];
        const qint64 shift = av_rescale_q(offsetUs, Microseconds, out->time_base) -
                             av_rescale_q(baseUs, Microseconds, out->time_base);
        qint64 pts = av_rescale_q(p.pts, in.time_base, out->time_base) + shift;
        qint64 dts = av_rescale_q(p.dts, in.time_base, out->time_base) + shift;
        // Times only ever go forward, whatever the recording's say.
        const qint64 least = lastDts == AV_NOPTS_VALUE ? 0 : lastDts + 1;
        if (dts < least) {
            pts += least - dts;
            dts = least;
        }
        lastDts = dts;
        p.pts = pts;
        p.dts = dts;
        p.duration = av_rescale_q(p.duration, in.time_base, out->time_base);
        p.stream_index = 0;
        p.pos = -1;
        ++totals.frames;
        if (const int e = av_interleaved_write_frame(context, &p); e < 0) {
            fail(u"cannot write %1: %2"_s.arg(path, errorText(e)));
        }
    }
};

namespace {

// One piece read through once, from the key frame where its picture begins to its end, each packet
// written as it is read.
class PieceReader
{
public:
    PieceReader(Remuxer::Output& out, const Input& input, const ExportPiece& piece)
        : m_out(out), m_input(input), m_video(input.first(AVMEDIA_TYPE_VIDEO)),
          m_audio(out.sound ? input.first(AVMEDIA_TYPE_AUDIO) : -1),
          m_startUs(input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time),
          m_toUs(piece.toMs ? *piece.toMs * 1000 : std::numeric_limits<qint64>::max())
    {
        if (piece.fromMs > 0) {
            const KeyBefore found = lastKeyBefore(input, m_video, m_startUs + piece.fromMs * 1000);
            // A recording that ends before the window begins shows nothing of it.
            m_none = !found.reaches;
            if (found.key && found.indexed) {
                // Only a shortcut: the first key frame read at or after it is where the picture begins.
                av_seek_frame(input.get(), m_video,
                              av_rescale_q(*found.key, Microseconds, input->streams[m_video]->time_base),
                              AVSEEK_FLAG_BACKWARD);
            }
            if (found.key) {
                m_keyUs = *found.key - m_startUs;
            }
        }
    }

    // What the piece added to the video, in microseconds.
    qint64 run(const Remuxer::Hooks& hooks)
    {
        const qint64 size = avio_size(m_input->pb);
        if (m_none) {
            return 0;
        }
        const Packet packet = newPacket();
        for (int count = 1;; ++count) {
            if (count % ReportEvery == 0) {
                if (hooks.stop && hooks.stop()) {
                    fail(u"stopped"_s);
                }
                if (hooks.progress) {
                    hooks.progress(avio_tell(m_input->pb), size);
                }
            }
            const int e = av_read_frame(m_input.get(), packet.get());
            if (e == AVERROR_EOF) {
                break;
            }
            if (e < 0) {
                fail(u"cannot read %1: %2"_s.arg(m_input.path(), errorText(e)));
            }
            const bool more = take(*packet);
            av_packet_unref(packet.get());
            if (!more) {
                break;
            }
        }
        if (hooks.progress) {
            hooks.progress(size, size);
        }
        return m_endUs;
    }

private:
    // Writes the packet if it is the piece's; false once the piece's picture has ended.
    bool take(AVPacket& p)
    {
        const int index = p.stream_index;
        if ((index != m_video && index != m_audio) || (p.pts == AV_NOPTS_VALUE && p.dts == AV_NOPTS_VALUE)) {
            return true;
        }
        if (p.pts == AV_NOPTS_VALUE) {
            p.pts = p.dts;
        }
        if (p.dts == AV_NOPTS_VALUE) {
            p.dts = p.pts;
        }
        const AVStream& in = *m_input->streams[index];
        const qint64 t = av_rescale_q(p.pts, in.time_base, Microseconds) - m_startUs;
        // A recording cut short ends in a broken frame: joined, it would show as garbage.
        if ((p.flags & AV_PKT_FLAG_CORRUPT) != 0) {
            fail(u"%1 is damaged: its frame at %2 s is cut short or broken"_s.arg(m_input.path())
                     .arg(double(t) / 1e6, 0, 'f', 2));
        }
        if (index == m_audio) {
            if (m_baseUs != AV_NOPTS_VALUE && t < m_toUs && t + m_startUs >= m_baseUs) {
                m_out.sound->add(p, t + m_startUs - m_baseUs);
            }
            return true;
        }
        if (t >= m_toUs) {
            return false;
        }
        if (m_baseUs == AV_NOPTS_VALUE) {
            // What comes before a key frame of the video cannot be shown.
            if ((p.flags & AV_PKT_FLAG_KEY) == 0 || t < m_keyUs) {
                return true;
            }
            m_baseUs = av_rescale_q(p.dts, in.time_base, Microseconds);
        }
        if (p.duration <= 0 && in.avg_frame_rate.num > 0) {
            p.duration = av_rescale_q(1, av_inv_q(in.avg_frame_rate), in.time_base);
        }
        m_endUs = std::max(m_endUs,
                           av_rescale_q(p.pts + std::max<qint64>(p.duration, 0), in.time_base, Microseconds) -
                               m_baseUs);
        m_out.writeVideo(p, in, m_baseUs);
        return true;
    }

    Remuxer::Output& m_out;
    const Input& m_input;
    int m_video;
    int m_audio;
    qint64 m_startUs;
    qint64 m_toUs;
    bool m_none = false; // the piece has no frame of the window
    // Of the key frame the picture begins at, from the recording's start; before that, the first.
    qint64 m_keyUs = std::numeric_limits<qint64>::min();
    qint64 m_baseUs = AV_NOPTS_VALUE; // the recording's time that becomes the piece's start
    qint64 m_endUs = 0;               // of the piece's picture, from m_baseUs
};

} // namespace

Remuxer::Remuxer(const QString& path, Container container, const SoundPlan& sound)
    : m_out(std::make_unique<Output>())
{
    m_out->path = path;
    m_out->container = container;
    m_out->soundPlan = sound;
}

Remuxer::~Remuxer() = default;

void Remuxer::append(const ExportPiece& piece, const Hooks& hooks)
{
    Output& o = *m_out;
    if (hooks.stop && hooks.stop()) {
        fail(u"stopped"_s);
    }
    const QString name = QFileInfo(piece.path).fileName();
    const Input input(piece.path);
    const int video = input.first(AVMEDIA_TYPE_VIDEO);
    if (video < 0) {
        fail(u"%1 holds no video"_s.arg(piece.path));
    }
    if (!o.context) {
        o.open(input, name);
    }
    const AVCodecParameters& in = *input->streams[video]->codecpar;
    if (!sameVideo(*o.video, in)) {
        throw ExportError(ExportError::Kind::Refused,
                          u"%1 (%2) does not match %3 (%4): they cannot be joined without re-encoding"_s.arg(
                              name, describe(in), o.firstName, describe(*o.video)));
    }
    PieceReader reader(o, input, piece);
    if (o.sound) {
        const int audio = input.first(AVMEDIA_TYPE_AUDIO);
        o.sound->beginPart(audio < 0 ? nullptr : input->streams[audio], o.offsetUs, name);
    }
    const qint64 lengthUs = reader.run(hooks);
    if (o.sound) {
        o.sound->endPart(o.offsetUs + lengthUs);
    }
    o.offsetUs += lengthUs;
    o.totals.durationMs = o.offsetUs / 1000;
}

RemuxTotals Remuxer::finish()
{
    Output& o = *m_out;
    if (!o.context) {
        fail(u"nothing to write into %1"_s.arg(o.path));
    }
    if (o.sound) {
        o.sound->finish();
    }
    if (const int e = av_write_trailer(o.context); e < 0) {
        fail(u"cannot write %1: %2"_s.arg(o.path, errorText(e)));
    }
    if (const int e = avio_closep(&o.context->pb); e < 0) {
        fail(u"cannot write %1: %2"_s.arg(o.path, errorText(e)));
    }
    return o.totals;
}

} // namespace camsd
