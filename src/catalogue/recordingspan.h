#pragma once
// The time a video recording covers, read from its name: P261211_080000_081000.avi is
// 2026-12-11 08:00:00 up to 08:10:00, in the camera's local time.
#include <QDateTime>
#include <QString>

#include <optional>

namespace camsd {

struct RecordingSpan
{
    QDateTime start; // camera time, no time zone
    QDateTime end;   // after start: on the next day when the name's end is earlier than its start
};

// The span of the recording that name (or a path ending in it) names; nothing for a name
// without one (a snapshot, another file).
std::optional<RecordingSpan> recordingSpan(const QString& name);

// Whether the span has time in common with [from, to).
bool overlaps(const RecordingSpan& span, const QDateTime& from, const QDateTime& to);

} // namespace camsd
