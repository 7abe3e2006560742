#pragma once
// Joins recordings into one video file without re-encoding, with the FFmpeg libraries: the packets
// are copied as they are and only their times are moved on, so the parts play one after the other.
#include "export/exportplan.h"
#include "export/soundtrack.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace camsd {

class ExportError : public std::runtime_error
{
public:
    enum class Kind {
        Failed,  // a recording or the target could not be read or written
        Refused, // what was asked for cannot be done without re-encoding
    };
    ExportError(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// What a recording holds, read from its header alone. It is opened as an AVI and nothing else,
// from the local file alone: nothing named inside it is ever opened.
struct RecordingStreams
{
    QString video;                  // codec, FFmpeg's name ("h264", "mjpeg")
    SoundFacts sound;               // codec empty: none
    std::optional<qint64> headerMs; // the video's length its header tells: frames by rate
};
// Throws ExportError when it cannot be read as an AVI with video.
RecordingStreams readStreams(const QString& path);

struct RemuxTotals
{
    qint64 frames = 0;     // of the video
    qint64 durationMs = 0; // of what was written, the parts end to end
};

// One output file: the FFmpeg contexts of it and of the recording being read live here and are
// freed on every path, an exception's included.
class Remuxer
{
public:
    // Writes path (as it is: the caller's temporary file) in container, with the sound as planned;
    // nothing is opened until the first append.
    Remuxer(const QString& path, Container container, const SoundPlan& sound);
    ~Remuxer();
    Remuxer(const Remuxer&) = delete;
    Remuxer& operator=(const Remuxer&) = delete;

    // Hears how far the piece being read is, in bytes of its file; asked whether to stop.
    struct Hooks
    {
        std::function<void(qint64 done, qint64 size)> progress;
        std::function<bool()> stop;
    };
    // Adds the piece's part of its recording after what came before: from the last key frame at
    // or before its start up to its end, its sound beside it. Its video must match the first
    // piece's. Memory stays bounded however far that key frame is. Throws ExportError.
    void append(const ExportPiece& piece, const Hooks& hooks);
    // Ends the file and closes it. Throws ExportError.
    RemuxTotals finish();

    // The file being written; only the remuxer's own code knows it.
    struct Output;

private:
    std::unique_ptr<Output> m_out;
};

} // namespace camsd
