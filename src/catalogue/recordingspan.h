#pragma once
// The time a video recording covers, read from its name: P261211_080000_081000.avi is
// 2026-12-11 08:00:00 up to 08:10:00, in the camera's local time. Camera times are wall-clock
// readings compared as plain numbers: they are held in UTC, which has no hour that is skipped or
// repeated, whatever zone this computer or the camera is in.
#include <QDateTime>
#include <QString>

#include <optional>

namespace camsd {

// The camera's wall-clock reading date and time as a camera time.
QDateTime cameraTime(const QDate& date, const QTime& time);

struct RecordingSpan
{
    QDateTime start; // camera time (cameraTime)
    QDateTime end;   // after start: on the next day when the name's end is earlier than its start
};

// The span of the recording that name (or a path ending in it) names; nothing for a name
// without one (a snapshot, another file). The name's two-digit year takes its century from the
// path's day folder (yyyymmdd) when it has one, else it is this century's.
std::optional<RecordingSpan> recordingSpan(const QString& name);

// The second a snapshot was taken, read from its name: P261211_080000.jpg is 2026-12-11 08:00:00
// up to 08:00:01; nothing for another name. The century as recordingSpan takes it.
std::optional<RecordingSpan> snapshotSpan(const QString& name);

// The span of a recording or a snapshot, whichever the name is.
std::optional<RecordingSpan> entrySpan(const QString& name);

// Whether the span has time in common with [from, to).
bool overlaps(const RecordingSpan& span, const QDateTime& from, const QDateTime& to);

} // namespace camsd
