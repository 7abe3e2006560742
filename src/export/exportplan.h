#pragma once
// Which saved recordings make up the one video of a time window, in what order, cut where, and
// the time between them that no recording covers. Decided from the recordings' names alone, so
// that it is tested as a table.
#include "catalogue/recordingspan.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace camsd {

struct ExportPiece
{
    QString path;               // the saved recording
    RecordingSpan span;         // from its name
    qint64 fromMs = 0;          // into the recording: where its part of the video begins
    std::optional<qint64> toMs; // where it ends; none: at the recording's end
};

// Time between two recordings that none of them covers.
struct ExportGap
{
    QString before, after; // file names
    qint64 seconds = 0;
};

struct ExportPlan
{
    QList<ExportPiece> pieces; // in time order
    QList<ExportGap> gaps;
    QStringList covered; // names left out: an earlier recording covers all of their time
};

// The length of the recording at path its own header tells, in ms; none when it cannot be read.
using HeaderLength = std::function<std::optional<qint64>(const QString& path)>;

// The plan for the window [from, to) (camera times) from the saved recordings' paths, each ending in
// <yyyymmdd>/<name>; a path whose name tells no span is passed over. Recordings that overlap are
// joined without going back in time: the later one begins where the earlier one ends.
// A name whose end is before its start either runs past midnight or was recorded while the clock
// went back (02:55 to 02:05 the night summer time ends): headerLength tells which (by default the
// recording's header is read). After such a recording, the same day's recordings named from its
// end on are taken as recorded after it, once the clock went back, and keep their place in time.
ExportPlan planExport(const QStringList& paths, const QDateTime& from, const QDateTime& to,
                      const HeaderLength& headerLength = {});

// Seconds as h:mm:ss.
QString clockText(qint64 seconds);

enum class Container { Mp4, Matroska };

// The container a file name's extension asks for (.mp4, .m4v; .mkv); none for any other name.
std::optional<Container> containerOfName(const QString& fileName);

// Why the container cannot hold the streams (FFmpeg's codec names: "h264", "mjpeg", "aac")
// without re-encoding them, for the user; empty when it can. MP4 takes only what players expect
// in it.
QString containerRefusal(Container container, const QStringList& codecs);

} // namespace camsd
