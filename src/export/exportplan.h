#pragma once
// Which saved recordings make up the one video of a time window, in what order, cut where, and
// the time between them that no recording covers. Decided from the recordings' names alone, so
// that it is tested as a table.
#include "catalogue/recordingspan.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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

// The plan for the window [from, to) (camera times) from the saved recordings' paths, each ending in
// <yyyymmdd>/<name>; a path whose name tells no span is passed over. Recordings that overlap are
// joined without going back in time: the later one begins where the earlier one ends.
ExportPlan planExport(const QStringList& paths, const QDateTime& from, const QDateTime& to);

enum class Container { Mp4, Matroska };

// The container a file name's extension asks for (.mp4, .m4v; .mkv); none for any other name.
std::optional<Container> containerOfName(const QString& fileName);

// Why the container cannot hold the streams (FFmpeg's codec names: "h264", "mjpeg", "aac")
// without re-encoding them, for the user; empty when it can. MP4 takes only what players expect
// in it.
QString containerRefusal(Container container, const QStringList& codecs);

} // namespace camsd
