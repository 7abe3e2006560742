#include "export/remuxer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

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

bool joined(AVMediaType type)
{
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// The file open for reading, its stream facts read; FFmpeg's log stays quiet, our errors say it.
InputContext openInput(const QString& path)
{
    av_log_set_level(AV_LOG_QUIET);
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* raw = nullptr;
    if (const int e = avformat_open_input(&raw, name.constData(), nullptr, nullptr); e < 0) {
        fail(u"cannot read %1: %2"_s.arg(path, errorText(e)));
    }
    InputContext input(raw);
    if (const int e = avformat_find_stream_info(input.get(), nullptr); e < 0) {
        fail(u"cannot read %1: %2"_s.arg(path, errorText(e)));
    }
    return input;
}

QString describe(const AVCodecParameters& p)
{
    const QString codec = QString::fromUtf8(avcodec_get_name(p.codec_id));
    if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
        return u"%1 %2x%3"_s.arg(codec).arg(p.width).arg(p.height);
    }
    return u"%1 %2 Hz"_s.arg(codec).arg(p.sample_rate);
}

// Whether packets of b can go where a's went: the same codec with the same set-up.
bool sameStream(const AVCodecParameters& a, const AVCodecParameters& b)
{
    if (a.codec_type != b.codec_type || a.codec_id != b.codec_id) {
        return false;
    }
    if (a.codec_type == AVMEDIA_TYPE_VIDEO) {
        return a.width == b.width && a.height == b.height;
    }
    return a.sample_rate == b.sample_rate && a.ch_layout.nb_channels == b.ch_layout.nb_channels;
}

} // namespace

QStringList streamCodecs(const QString& path)
{
    const InputContext input = openInput(path);
    QStringList codecs;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters& p = *input->streams[i]->codecpar;
        if (joined(p.codec_type)) {
            codecs.append(QString::fromUtf8(avcodec_get_name(p.codec_id)));
        }
    }
    if (codecs.isEmpty()) {
        fail(u"%1 holds no video"_s.arg(path));
    }
    return codecs;
}

struct Remuxer::Output
{
    QString path;
    Container container;
    AVFormatContext* context = nullptr;     // with its file once the header is written
    QString firstName;                      // the recording the streams were set up from
    std::vector<AVCodecParameters*> params; // of the output streams, as the first piece gave them
    int video = -1;                         // the output stream whose key frames start a cut
    std::vector<qint64> lastDts;            // per output stream, in its time base
    qint64 offsetUs = 0;                    // where the next piece begins
    RemuxTotals totals;

    ~Output()
    {
        if (context) {
            if (context->pb) {
                avio_closep(&context->pb);
            }
            avformat_free_context(context);
        }
    }

    void open(const AVFormatContext& input, const QString& name)
    {
        const char* format = container == Container::Mp4 ? "mp4" : "matroska";
        const QByteArray file = QFile::encodeName(path);
        if (const int e = avformat_alloc_output_context2(&context, nullptr, format, file.constData());
            e < 0) {
            fail(u"cannot write %1: %2"_s.arg(path, errorText(e)));
        }
        for (unsigned i = 0; i < input.nb_streams; ++i) {
            const AVCodecParameters& in = *input.streams[i]->codecpar;
            if (!joined(in.codec_type)) {
                continue;
            }
            if (avformat_query_codec(context->oformat, in.codec_id, FF_COMPLIANCE_NORMAL) != 1) {
                throw ExportError(ExportError::Kind::Refused,
                                  u"%1 cannot hold %2 without re-encoding"_s.arg(
                                      QString::fromUtf8(context->oformat->long_name), describe(in)));
            }
            AVStream* out = avformat_new_stream(context, nullptr);
            if (!out || avcodec_parameters_copy(out->codecpar, &in) < 0) {
                throw std::bad_alloc();
            }
            // The tag of the recording's container means nothing in this one.
            out->codecpar->codec_tag = 0;
            out->time_base = input.streams[i]->time_base;
            if (video < 0 && in.codec_type == AVMEDIA_TYPE_VIDEO) {
                video = out->index;
            }
            params.push_back(out->codecpar);
        }
        if (params.empty()) {
            fail(u"%1 holds no video"_s.arg(name));
        }
        if (video < 0) {
            video = 0;
        }
        lastDts.assign(params.size(), AV_NOPTS_VALUE);
        if (const int e = avio_open(&context->pb, file.constData(), AVIO_FLAG_WRITE); e < 0) {
            fail(u"cannot write %1: %2"_s.arg(path, errorText(e)));
        }
        if (const int e = avformat_write_header(context, nullptr); e < 0) {
            fail(u"cannot write %1: %2"_s.arg(path, errorText(e)));
        }
        firstName = name;
    }

    // The output stream of each of the recording's streams; -1 for one that is left out.
    std::vector<int> streamMap(const AVFormatContext& input, const QString& name) const
    {
        std::vector<int> map(input.nb_streams, -1);
        std::size_t next = 0;
        for (unsigned i = 0; i < input.nb_streams; ++i) {
            const AVCodecParameters& in = *input.streams[i]->codecpar;
            if (!joined(in.codec_type)) {
                continue;
            }
            if (next >= params.size() || !sameStream(*params[next], in)) {
                const QString want = next < params.size() ? describe(*params[next]) : u"nothing"_s;
                throw ExportError(ExportError::Kind::Refused,
                                  u"%1 (%2) does not match %3 (%4): they cannot be joined without "
                                  u"re-encoding"_s.arg(name, describe(in), firstName, want));
            }
            map[i] = int(next++);
        }
        if (next != params.size()) {
            throw ExportError(
                ExportError::Kind::Refused,
                u"%1 has fewer streams than %2: they cannot be joined without re-encoding"_s.arg(name,
                                                                                                 firstName));
        }
        return map;
    }
};

Remuxer::Remuxer(const QString& path, Container container) : m_out(std::make_unique<Output>())
{
    m_out->path = path;
    m_out->container = container;
}

Remuxer::~Remuxer() = default;

void Remuxer::append(const ExportPiece& piece, const Hooks& hooks)
{
    Output& o = *m_out;
    if (hooks.stop && hooks.stop()) {
        fail(u"stopped"_s);
    }
    const QString name = QFileInfo(piece.path).fileName();
    const InputContext input = openInput(piece.path);
    if (!o.context) {
        o.open(*input, name);
    }
    const std::vector<int> map = o.streamMap(*input, name);
    const qint64 startUs = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    const qint64 fromUs = piece.fromMs * 1000;
    const qint64 toUs = piece.toMs ? *piece.toMs * 1000 : std::numeric_limits<qint64>::max();
    if (fromUs > 0) {
        // Only a shortcut: where it lands, the key frame rule below decides what is kept.
        av_seek_frame(input.get(), -1, startUs + fromUs, AVSEEK_FLAG_BACKWARD);
    }

    const auto timeUs = [&](const AVPacket& p) {
        const qint64 ts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
        return av_rescale_q(ts, input->streams[p.stream_index]->time_base, Microseconds) - startUs;
    };
    std::vector<Packet> pending; // from the last key frame before the start on
    bool started = false;
    qint64 baseUs = AV_NOPTS_VALUE; // the recording's time that becomes offsetUs
    qint64 endUs = 0;               // of what was written, from baseUs

    const auto write = [&](AVPacket& p) {
        AVStream* in = input->streams[p.stream_index];
        const int outIndex = map[std::size_t(p.stream_index)];
        AVStream* out = o.context->streams[outIndex];
        if (p.duration <= 0 && in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && in->avg_frame_rate.num > 0) {
            p.duration = av_rescale_q(1, av_inv_q(in->avg_frame_rate), in->time_base);
        }
        if (p.pts == AV_NOPTS_VALUE) {
            p.pts = p.dts;
        }
        if (p.dts == AV_NOPTS_VALUE) {
            p.dts = p.pts;
        }
        const qint64 dtsUs = av_rescale_q(p.dts, in->time_base, Microseconds);
        if (baseUs == AV_NOPTS_VALUE) {
            baseUs = dtsUs;
        }
        endUs = std::max(endUs, av_rescale_q(p.pts + p.duration, in->time_base, Microseconds) - baseUs);
        const qint64 shift = av_rescale_q(o.offsetUs, Microseconds, out->time_base) -
                             av_rescale_q(baseUs, Microseconds, out->time_base);
        qint64 pts = av_rescale_q(p.pts, in->time_base, out->time_base) + shift;
        qint64 dts = av_rescale_q(p.dts, in->time_base, out->time_base) + shift;
        // Times only ever go forward within a stream, whatever the recording's say.
        qint64& last = o.lastDts[std::size_t(outIndex)];
        const qint64 least = last == AV_NOPTS_VALUE ? 0 : last + 1;
        if (dts < least) {
            pts += least - dts;
            dts = least;
        }
        last = dts;
        p.pts = pts;
        p.dts = dts;
        p.duration = av_rescale_q(p.duration, in->time_base, out->time_base);
        p.stream_index = outIndex;
        p.pos = -1;
        if (outIndex == o.video) {
            ++o.totals.frames;
        }
        if (const int e = av_interleaved_write_frame(o.context, &p); e < 0) {
            fail(u"cannot write %1: %2"_s.arg(o.path, errorText(e)));
        }
    };

    const qint64 size = avio_size(input->pb);
    Packet packet = newPacket();
    for (int count = 1;; ++count) {
        if (count % ReportEvery == 0) {
            if (hooks.stop && hooks.stop()) {
                fail(u"stopped"_s);
            }
            if (hooks.progress) {
                hooks.progress(avio_tell(input->pb), size);
            }
        }
        const int e = av_read_frame(input.get(), packet.get());
        if (e == AVERROR_EOF) {
            break;
        }
        if (e < 0) {
            fail(u"cannot read %1: %2"_s.arg(piece.path, errorText(e)));
        }
        const int outIndex = map[std::size_t(packet->stream_index)];
        if (outIndex < 0 || (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE)) {
            av_packet_unref(packet.get());
            continue;
        }
        const qint64 t = timeUs(*packet);
        // A recording cut short ends in a broken frame: joined, it would show as garbage.
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            fail(u"%1 is damaged: its frame at %2 s is cut short or broken"_s.arg(piece.path)
                     .arg(double(t) / 1e6, 0, 'f', 2));
        }
        const bool main = outIndex == o.video;
        const bool key = main && (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (t >= toUs) {
            av_packet_unref(packet.get());
            if (main) {
                break;
            }
            continue;
        }
        if (!started) {
            if (key) {
                pending.clear();
            }
            if (t < fromUs || !main) {
                // Kept only after a key frame of the video: what comes before it cannot be shown.
                if (!pending.empty() || key) {
                    Packet kept = newPacket();
                    av_packet_move_ref(kept.get(), packet.get());
                    pending.push_back(std::move(kept));
                } else {
                    av_packet_unref(packet.get());
                }
                continue;
            }
            if (pending.empty() && !key) {
                av_packet_unref(packet.get());
                continue;
            }
            started = true;
            for (Packet& p : pending) {
                write(*p);
            }
            pending.clear();
        }
        write(*packet);
        av_packet_unref(packet.get());
    }
    if (hooks.progress) {
        hooks.progress(size, size);
    }
    o.offsetUs += endUs;
    o.totals.durationMs = o.offsetUs / 1000;
}

RemuxTotals Remuxer::finish()
{
    Output& o = *m_out;
    if (!o.context) {
        fail(u"nothing to write into %1"_s.arg(o.path));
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
