#include "catalogue/recordingspan.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The first two digits of the path's day folder; "20" without one.
QString century(const QString& path)
{
    static const QRegularExpression dayFolder(u"(?:^|/)(\\d{2})\\d{6}/"_s);
    const QRegularExpressionMatch m = dayFolder.match(path);
    return m.hasMatch() ? m.captured(1) : u"20"_s;
}

// The span a recording's or a snapshot's name tells, and which of the two it names.
struct NamedSpan
{
    bool recording;
    RecordingSpan span;
};

// P<yymmdd>_<hhmmss>_<hhmmss>.avi or P<yymmdd>_<hhmmss>.jpg, in any case.
std::optional<NamedSpan> readName(const QString& name)
{
    static const QRegularExpression pattern(u"^P(\\d{6})_(\\d{6})(?:_(\\d{6})\\.avi|\\.jpg)$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name.section(u'/', -1));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const bool recording = m.hasCaptured(3);
    // A camera whose clock was never set records into 1999 or 2000: its folder says which.
    const QDate day = QDate::fromString(century(name) + m.captured(1), u"yyyyMMdd"_s);
    const QTime from = QTime::fromString(m.captured(2), u"HHmmss"_s);
    const QTime to = recording ? QTime::fromString(m.captured(3), u"HHmmss"_s) : from;
    if (!day.isValid() || !from.isValid() || !to.isValid()) {
        return std::nullopt;
    }
    const QDateTime start = cameraTime(day, from);
    if (!recording) {
        // A second long, so that a later snapshot, not the same one, shows the camera past it.
        return NamedSpan{false, {start, start.addSecs(1)}};
    }
    return NamedSpan{true, {start, cameraTime(to < from ? day.addDays(1) : day, to)}};
}

} // namespace

QDateTime cameraTime(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<RecordingSpan> recordingSpan(const QString& name)
{
    const std::optional<NamedSpan> named = readName(name);
    return named && named->recording ? std::optional(named->span) : std::nullopt;
}

std::optional<RecordingSpan> snapshotSpan(const QString& name)
{
    const std::optional<NamedSpan> named = readName(name);
    return named && !named->recording ? std::optional(named->span) : std::nullopt;
}

std::optional<RecordingSpan> entrySpan(const QString& name)
{
    const std::optional<NamedSpan> named = readName(name);
    return named ? std::optional(named->span) : std::nullopt;
}

bool overlaps(const RecordingSpan& span, const QDateTime& from, const QDateTime& to)
{
    // A recording of no length still belongs to the moment it names.
    if (span.start == span.end) {
        return from <= span.start && span.start < to;
    }
    return span.start < to && from < span.end;
}

} // namespace camsd
