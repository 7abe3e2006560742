/*
 * Builds the sound track of a joined video with FFmpeg. planSound looks at every part's sound and
 * decides whether the output copies one codec's packets as they are, or decodes them and encodes
 * them again. SoundTrack then follows the picture part by part: beginPart, then add for each sound
 * packet, then endPart when the picture ends, and finish once at the very end. All times are
 * counted in samples of the first sound's rate, and written marks how far the output's sound
 * reaches. Gaps are filled with silence, and in Convert the last second of samples waits in a FIFO
 * so that sound running past the picture can still be dropped.
 */
#include "export/soundtrack.h"

#include "export/exportplan.h"
#include "export/remuxer.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Samples held back before they are encoded, so that a part's sound that runs past its picture
// can still be cut there.
constexpr int ReserveSeconds = 1;
// Samples a frame of an encoder that takes any number (PCM) carries.
constexpr int PcmFrame = 1024;

// These deleters release the FFmpeg objects on every path out, including when an ExportError is
// thrown.
struct CodecFree
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecFree>;

struct FifoFree
{
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

struct FrameFree
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Read, write and encode errors of the sound become ExportError of kind Failed; plans that cannot
// be joined are thrown as Refused at their own sites instead.
[[noreturn]] void fail(const QString& message)
{
    throw ExportError(ExportError::Kind::Failed, message);
}

QString codecName(AVCodecID id)
{
    return QString::fromUtf8(avcodec_get_name(id));
}

// Maps FFmpeg's codec name, as the plan keeps it, back to its id. An unknown name gives
// AV_CODEC_ID_NONE, for which no encoder or decoder is then found.
AVCodecID codecId(const QString& name)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.toUtf8().constData());
    return d ? d->id : AV_CODEC_ID_NONE;
}

// The encoder's time base is one sample, so the pts and duration of its packets come out directly
// as sample counts. The sample format is the codec's first listed one, or 16-bit integers when the
// codec lists none.
CodecContext openEncoder(AVCodecID id, int rate, int channels, bool globalHeader)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        fail(u"no encoder for %1 sound"_s.arg(codecName(id)));
    }
    CodecContext c(avcodec_alloc_context3(codec));
    if (!c) {
        throw std::bad_alloc();
    }
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, rate};
    if (globalHeader) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(c.get(), codec, nullptr) < 0) {
        fail(u"cannot set up the %1 encoder for sound of %2 Hz"_s.arg(codecName(id)).arg(rate));
    }
    return c;
}

// A sample of the frame as a float of -1..1, whatever its format.
float sampleOf(const AVFrame& f, int i, int channel, int channels)
{
    const auto format = AVSampleFormat(f.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const uint8_t* base = planar ? f.extended_data[channel] : f.extended_data[0];
    const int at = planar ? i : i * channels + channel;
    // av_get_packed_sample_fmt folds each planar format onto its packed twin, so a single case
    // reads both layouts.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return float(int(base[at]) - 128) / 128.0f;
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const int16_t*>(base)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return float(double(reinterpret_cast<const int32_t*>(base)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(base)[at];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double*>(base)[at]);
    // Any sample format not listed above ends the export as Failed.
    default:
        fail(u"sound in a sample format that cannot be converted"_s);
    }
}

// Whether container can carry codec as copied. For MP4, only AAC and MP3 are accepted here. For
// Matroska, a codec is accepted when FFmpeg's Matroska muxer reports it takes it at normal
// compliance, where the query returns 1. An unknown name is never held.
bool holds(Container container, const QString& codec)
{
    const AVCodecID id = codecId(codec);
    if (container == Container::Mp4) {
        return id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_MP3;
    }
    const AVOutputFormat* format = av_guess_format("matroska", nullptr, nullptr);
    return id != AV_CODEC_ID_NONE && format && avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1;
}

} // namespace

// Parts without sound are skipped. The first part with sound fixes the rate and channel count
// every later part must share, and its file becomes the Copy source. Codecs are gathered once
// each, in the order met. If no part has sound, the plan stays Way::None.
SoundPlan planSound(Container container, const QList<SoundFacts>& parts)
{
    SoundPlan plan;
    const SoundFacts* first = nullptr;
    for (const SoundFacts& part : parts) {
        if (part.codec.isEmpty()) {
            continue;
        }
        if (!first) {
            first = &part;
            plan.source = part.path;
        } else if (part.sampleRate != first->sampleRate || part.channels != first->channels) {
            throw ExportError(
                ExportError::Kind::Refused,
                u"the sound of %1 (%2 Hz, %3 channel(s)) does not match that of %4 (%5 Hz, %6): "
                u"they cannot be joined without resampling"_s.arg(part.path.section(u'/', -1))
                    .arg(part.sampleRate)
                    .arg(part.channels)
                    .arg(first->path.section(u'/', -1))
                    .arg(first->sampleRate)
                    .arg(first->channels));
        }
        if (!plan.from.contains(part.codec)) {
            plan.from.append(part.codec);
        }
    }
    if (!first) {
        return plan;
    }
    // from is not empty here, because the first part with sound put its codec in. Its first entry
    // matters only when it is the sole one.
    const QString only = plan.from.constFirst();
    // Silence for a part without sound needs an encoder of the copied kind.
    const bool silenceMade = avcodec_find_encoder(codecId(only)) != nullptr;
    // Copy needs three things: a single codec, a container that holds it, and an encoder of that
    // codec to make silent packets. If any is missing the sound is converted. For example, MP4
    // with only pcm_s16le sound becomes AAC.
    if (plan.from.size() == 1 && holds(container, only) && silenceMade) {
        plan.way = SoundPlan::Way::Copy;
        plan.to = only;
        return plan;
    }
    // Every codec met must be decodable, since each part is decoded on its own before being
    // encoded again.
    for (const QString& codec : std::as_const(plan.from)) {
        if (!avcodec_find_decoder(codecId(codec))) {
            throw ExportError(ExportError::Kind::Refused, u"%1 sound cannot be read"_s.arg(codec));
        }
    }
    plan.way = SoundPlan::Way::Convert;
    // Matroska takes 16-bit PCM, so nothing is lost there. MP4 gets AAC instead.
    plan.to = container == Container::Matroska ? u"pcm_s16le"_s : u"aac"_s;
    return plan;
}

// State shared across all parts of one output. The per-part fields are reset by beginPart.
struct SoundTrack::State
{
    AVFormatContext& out;
    SoundPlan plan;
    AVStream* stream = nullptr;
    // Taken from the source's parameters at construction; every part's sound must match both.
    int rate = 0;
    int channels = 0;
    CodecContext encoder; // Convert: the sound's; Copy: made for silence when a part needs it
    std::unique_ptr<AVAudioFifo, FifoFree> fifo;
    // Samples per encoded frame: the encoder's fixed frame size when it has one, else PcmFrame.
    int frameSize = PcmFrame;
    qint64 written = 0; // samples of the output placed so far (Copy: the end of what was copied)
    qint64 sent = 0;    // Convert: samples given to the encoder
    // The last dts written, in the stream's time base, kept so that each new packet's dts can be
    // made to rise.
    qint64 lastDts = AV_NOPTS_VALUE;
    qint64 partStartUs = 0;
    CodecContext decoder; // Convert: of the part's sound
    AVRational inBase{1, 1};
    // Whether the part's first sound packet has been placed yet. Until it is, the gap before it is
    // still to be filled or skipped.
    bool aligned = false;
    qint64 skip = 0; // Convert: samples of the part that the part before already covers
    QString name;

    State(AVFormatContext& o, SoundPlan p) : out(o), plan(std::move(p)) {}

    // Converts microseconds of the output to samples, rounding to the nearest. For example, 1.5 s
    // at 8000 Hz gives 12000.
    qint64 samplesAt(qint64 us) const { return av_rescale(us, rate, 1000000); }
    bool globalHeader() const { return (out.oformat->flags & AVFMT_GLOBALHEADER) != 0; }

    // at and duration are in samples and are rescaled into the stream's time base, which the muxer
    // may set to something else when it writes the header.
    void write(AVPacket& p, qint64 at, qint64 duration)
    {
        const AVRational samples{1, rate};
        p.pts = av_rescale_q(at, samples, stream->time_base);
        p.dts = p.pts;
        // Rounding, or parts that overlap, can give a dts that does not rise. Such a dts is moved
        // one tick past the last one (960 after 960 becomes 961), and pts follows it so the two
        // stay equal.
        if (lastDts != AV_NOPTS_VALUE && p.dts <= lastDts) {
            p.dts = lastDts + 1;
            p.pts = p.dts;
        }
        lastDts = p.dts;
        p.duration = av_rescale_q(duration, samples, stream->time_base);
        p.stream_index = stream->index;
        p.pos = -1;
        if (const int e = av_interleaved_write_frame(&out, &p); e < 0) {
            fail(u"cannot write the sound"_s);
        }
    }

    // Opened at most once: at construction in Convert, and in Copy only when silence is first
    // needed. The FIFO starts at room for four frames; each write grows it as needed.
    void ensureEncoder()
    {
        if (!encoder) {
            encoder = openEncoder(codecId(plan.to), rate, channels, globalHeader());
            if (encoder->frame_size > 0) {
                frameSize = encoder->frame_size;
            }
            fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, channels, frameSize * 4));
            if (!fifo) {
                throw std::bad_alloc();
            }
        }
    }

    // Hands the encoder whole frames while more than keep samples are held; with flush, the rest too.
    void encode(qint64 keep, bool flush)
    {
        const Frame frame(av_frame_alloc());
        const Packet packet(av_packet_alloc());
        if (!frame || !packet) {
            throw std::bad_alloc();
        }
        while (av_audio_fifo_size(fifo.get()) >= frameSize + keep ||
               (flush && av_audio_fifo_size(fifo.get()) > 0)) {
            av_frame_unref(frame.get());
            // On flush, the last frame may be shorter than frameSize.
            frame->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            frame->format = encoder->sample_fmt;
            frame->sample_rate = rate;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0 ||
                av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples) <
                    frame->nb_samples) {
                throw std::bad_alloc();
            }
            // The frame's pts counts samples already given to the encoder, so the packets' times
            // are positions in the output.
            frame->pts = sent;
            sent += frame->nb_samples;
            send(frame.get(), *packet);
        }
        if (flush) {
            send(nullptr, *packet);
        }
    }

    // Every packet ready is drained after each frame, and its pts and duration are already in
    // samples. A null frame puts the encoder into draining, so the loop then collects its last
    // packets.
    void send(AVFrame* frame, AVPacket& packet)
    {
        if (avcodec_send_frame(encoder.get(), frame) < 0) {
            fail(u"cannot encode the sound"_s);
        }
        while (avcodec_receive_packet(encoder.get(), &packet) == 0) {
            write(packet, packet.pts, packet.duration);
            av_packet_unref(&packet);
        }
    }

    // Writes count samples of zero bytes in chunks of 4096. The same zero buffer stands for every
    // plane, since it is only read. Each chunk advances written, and encoding keeps the last
    // second back.
    void pushSilence(qint64 count)
    {
        const int bytes = av_get_bytes_per_sample(encoder->sample_fmt);
        const int chunk = 4096;
        const std::vector<uint8_t> zeros(std::size_t(chunk * bytes * channels), 0);
        std::vector<void*> planes(std::size_t(channels), const_cast<uint8_t*>(zeros.data()));
        while (count > 0) {
            const int n = int(std::min<qint64>(count, chunk));
            if (av_audio_fifo_write(fifo.get(), planes.data(), n) < n) {
                throw std::bad_alloc();
            }
            written += n;
            count -= n;
            encode(qint64(ReserveSeconds) * rate, false);
        }
    }

    // Drops the first skip samples of the frame, which the part before already covers. Every other
    // sample goes through sampleOf into the encoder's format. Floats are stored as they are; any
    // other format is rounded to 16-bit and clamped, so 1.0 gives 32768, clamped to 32767.
    void pushFrame(const AVFrame& f)
    {
        if (f.ch_layout.nb_channels != channels || f.sample_rate != rate) {
            fail(u"the sound of %1 changes its rate or channels"_s.arg(name));
        }
        // For example, a frame of 1024 samples with skip 300 keeps 724 and sets skip to 0. A frame
        // of 200 with skip 300 is dropped whole and leaves skip at 100.
        const int from = int(std::min<qint64>(skip, f.nb_samples));
        skip -= from;
        const int count = f.nb_samples - from;
        if (count <= 0) {
            return;
        }
        const bool planar = av_sample_fmt_is_planar(encoder->sample_fmt) != 0;
        const bool floats = av_get_packed_sample_fmt(encoder->sample_fmt) == AV_SAMPLE_FMT_FLT;
        const int bytes = av_get_bytes_per_sample(encoder->sample_fmt);
        std::vector<std::vector<uint8_t>> buffers(planar ? std::size_t(channels) : 1);
        for (auto& b : buffers) {
            b.resize(std::size_t(count * bytes * (planar ? 1 : channels)));
        }
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                const float v = sampleOf(f, from + i, c, channels);
                uint8_t* to = buffers[planar ? std::size_t(c) : 0].data() +
                              std::size_t((planar ? i : i * channels + c) * bytes);
                if (floats) {
                    *reinterpret_cast<float*>(to) = v;
                } else {
                    const long s = std::clamp(std::lrint(double(v) * 32768.0), -32768L, 32767L);
                    *reinterpret_cast<int16_t*>(to) = int16_t(s);
                }
            }
        }
        std::vector<void*> planes;
        for (auto& b : buffers) {
            planes.push_back(b.data());
        }
        if (av_audio_fifo_write(fifo.get(), planes.data(), count) < count) {
            throw std::bad_alloc();
        }
        written += count;
        encode(qint64(ReserveSeconds) * rate, false);
    }

    // A null packet drains the decoder at the end of a part. Only a real packet the decoder
    // refuses ends the export.
    void decode(const AVPacket* packet)
    {
        if (avcodec_send_packet(decoder.get(), packet) < 0 && packet) {
            fail(u"the sound of %1 cannot be read"_s.arg(name));
        }
        const Frame frame(av_frame_alloc());
        if (!frame) {
            throw std::bad_alloc();
        }
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            pushFrame(*frame);
            av_frame_unref(frame.get());
        }
    }

    // Cuts the samples of the fifo's end beyond the part's picture.
    void cutTo(qint64 end)
    {
        const int cut = int(std::min<qint64>(written - end, av_audio_fifo_size(fifo.get())));
        if (cut <= 0) {
            return;
        }
        const int keep = av_audio_fifo_size(fifo.get()) - cut;
        const std::unique_ptr<AVAudioFifo, FifoFree> kept(
            av_audio_fifo_alloc(encoder->sample_fmt, channels, std::max(keep, 1)));
        std::vector<std::vector<uint8_t>> buffers(static_cast<std::size_t>(channels));
        std::vector<void*> planes;
        for (auto& b : buffers) {
            b.resize(
                std::size_t(std::max(keep, 1) * av_get_bytes_per_sample(encoder->sample_fmt) * channels));
            planes.push_back(b.data());
        }
        if (!kept || av_audio_fifo_read(fifo.get(), planes.data(), keep) < keep ||
            av_audio_fifo_write(kept.get(), planes.data(), keep) < keep) {
            throw std::bad_alloc();
        }
        fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, channels, std::max(keep, frameSize)));
        if (!fifo || av_audio_fifo_read(kept.get(), planes.data(), keep) < keep ||
            av_audio_fifo_write(fifo.get(), planes.data(), keep) < keep) {
            throw std::bad_alloc();
        }
        written -= cut;
    }

    // Copy: silent packets of the copied kind from written up to end, made by its encoder.
    void copySilence(qint64 end)
    {
        ensureEncoder();
        const Frame frame(av_frame_alloc());
        const Packet packet(av_packet_alloc());
        if (!frame || !packet) {
            throw std::bad_alloc();
        }
        // Less than half a frame short is left as it is: a frame more would run past the picture.
        while (end - written > frameSize / 2) {
            av_frame_unref(frame.get());
            frame->nb_samples = frameSize;
            frame->format = encoder->sample_fmt;
            frame->sample_rate = rate;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0) {
                throw std::bad_alloc();
            }
            av_samples_set_silence(frame->extended_data, 0, frameSize, channels, encoder->sample_fmt);
            if (avcodec_send_frame(encoder.get(), frame.get()) < 0) {
                fail(u"cannot encode silence"_s);
            }
            // The encoder's own times are not kept: silence is the same wherever it is put.
            while (end - written > frameSize / 2 &&
                   avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
                const qint64 length = packet->duration > 0 ? packet->duration : frameSize;
                write(*packet, written, length);
                written += length;
                av_packet_unref(packet.get());
            }
        }
    }
};

// source sets the rate and channel count of the whole output's sound. In Copy its parameters are
// copied into the new stream; in Convert the stream takes the encoder's parameters instead.
SoundTrack::SoundTrack(AVFormatContext& out, const SoundPlan& plan, const AVCodecParameters* source)
    : m(std::make_unique<State>(out, plan))
{
    if (!source) {
        fail(u"no sound to copy"_s);
    }
    m->rate = source->sample_rate;
    m->channels = source->ch_layout.nb_channels;
    m->stream = avformat_new_stream(&out, nullptr);
    if (!m->stream) {
        throw std::bad_alloc();
    }
    if (plan.way == SoundPlan::Way::Copy) {
        if (avcodec_parameters_copy(m->stream->codecpar, source) < 0) {
            throw std::bad_alloc();
        }
        // The recording's codec tag belongs to its own container, so it is cleared and the output
        // muxer chooses its own.
        m->stream->codecpar->codec_tag = 0;
    } else {
        m->ensureEncoder();
        if (avcodec_parameters_from_context(m->stream->codecpar, m->encoder.get()) < 0) {
            throw std::bad_alloc();
        }
    }
    // One sample is asked for as the time base; write rescales to whatever the muxer ends with.
    m->stream->time_base = AVRational{1, m->rate};
}

SoundTrack::~SoundTrack() = default;

// Resets everything per part before any check, so a part without sound (null in) leaves only
// silence for endPart to fill. In Convert each part gets its own decoder, so its codec may differ
// from the others'. In Copy the codec must equal the copied stream's.
void SoundTrack::beginPart(const AVStream* in, qint64 startUs, const QString& name)
{
    m->partStartUs = startUs;
    m->aligned = false;
    m->skip = 0;
    m->name = name;
    m->decoder.reset();
    if (!in) {
        return;
    }
    const AVCodecParameters& p = *in->codecpar;
    if (p.sample_rate != m->rate || p.ch_layout.nb_channels != m->channels) {
        throw ExportError(ExportError::Kind::Refused,
                          u"the sound of %1 does not match the first part's: it cannot be joined without "
                          u"resampling"_s.arg(name));
    }
    m->inBase = in->time_base;
    if (m->plan.way == SoundPlan::Way::Convert) {
        const AVCodec* codec = avcodec_find_decoder(p.codec_id);
        m->decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m->decoder || avcodec_parameters_to_context(m->decoder.get(), &p) < 0 ||
            avcodec_open2(m->decoder.get(), codec, nullptr) < 0) {
            fail(u"the sound of %1 cannot be read"_s.arg(name));
        }
    } else if (p.codec_id != m->stream->codecpar->codec_id) {
        throw ExportError(ExportError::Kind::Refused,
                          u"the sound of %1 does not match the first part's"_s.arg(name));
    }
}

void SoundTrack::add(AVPacket& packet, qint64 relUs)
{
    // The packet's position in output samples: the part's start plus its time after the part's
    // first picture.
    const qint64 at = m->samplesAt(m->partStartUs + relUs);
    if (m->plan.way == SoundPlan::Way::Copy) {
        // In Copy, the part's first packet is preceded by silence from written up to its position.
        // Later packets are written at their own times, and written only moves forward to their
        // end.
        if (!m->aligned) {
            m->copySilence(at);
            m->aligned = true;
        }
        // The packet's duration is converted from the recording's time base to samples; 1152 in a
        // time base of 1/48000 stays 1152.
        const qint64 length = av_rescale_q(packet.duration, m->inBase, AVRational{1, m->rate});
        m->write(packet, at, length);
        m->written = std::max(m->written, at + length);
        return;
    }
    // In Convert, a gap before the part's first packet is filled with silence. If instead the part
    // before reaches past this point, skip drops the overlap: written 48500 and at 48000 give skip
    // 500.
    if (!m->aligned) {
        if (m->written < at) {
            m->pushSilence(at - m->written);
        }
        m->skip = m->written - at;
        m->aligned = true;
    }
    m->decode(&packet);
}

// In Copy, silence can fill up to the picture's end, but copied packets cannot be cut. In Convert,
// the decoder is drained first, then sound is filled or cut so that written lands on end.
void SoundTrack::endPart(qint64 endUs)
{
    const qint64 end = m->samplesAt(endUs);
    if (m->plan.way == SoundPlan::Way::Copy) {
        m->copySilence(end);
        return;
    }
    if (m->decoder) {
        m->decode(nullptr);
        m->decoder.reset();
    }
    if (m->written < end) {
        m->pushSilence(end - m->written);
    } else {
        m->cutTo(end);
    }
}

// Only Convert holds samples back. In Copy every packet was already written by add or copySilence.
void SoundTrack::finish()
{
    if (m->plan.way == SoundPlan::Way::Convert) {
        m->encode(0, true);
    }
}

} // namespace camsd
