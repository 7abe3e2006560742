#pragma once
// The sound of a joined video: one track that runs beside the picture part by part, copied where
// the output holds the recordings' sound, else decoded and written again without loss where the
// output allows (16-bit PCM), and silent where a part has none, so that sound and picture stay in
// step across every join and cut.
#include <QString>
#include <QStringList>

#include <memory>

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace camsd {

enum class Container;

// How the parts' sound goes into the output.
struct SoundPlan
{
    enum class Way { None, Copy, Convert };
    Way way = Way::None;
    QStringList from; // the recordings' sound codecs (FFmpeg's names)
    QString to;       // what is written
    QString source;   // Copy: the recording whose stream is copied
};

struct SoundFacts
{
    QString path;
    QString codec; // empty: no sound
    int sampleRate = 0;
    int channels = 0;
};

// The plan for parts with these sounds in container. Throws ExportError (Refused) when their sounds
// cannot be joined: other rates or channels.
SoundPlan planSound(Container container, const QList<SoundFacts>& parts);

class SoundTrack
{
public:
    // Adds the output's sound stream to out, whose header is not written yet.
    SoundTrack(AVFormatContext& out, const SoundPlan& plan, const AVCodecParameters* source);
    ~SoundTrack();
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // A part whose picture begins at startUs of the output; in is its sound stream, null for none.
    void beginPart(const AVStream* in, qint64 startUs, const QString& name);
    // A packet of the part's sound, relUs after the part's first picture.
    void add(AVPacket& packet, qint64 relUs);
    // The part's picture ends at endUs of the output: its sound is cut or filled to there.
    void endPart(qint64 endUs);
    // Writes what is still held.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace camsd
