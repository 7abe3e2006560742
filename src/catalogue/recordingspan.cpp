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

} // namespace

QDateTime cameraTime(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<RecordingSpan> recordingSpan(const QString& name)
{
    static const QRegularExpression pattern(u"^P(\\d{6})_(\\d{6})_(\\d{6})\\.avi$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name.section(u'/', -1));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // A camera whose clock was never set records into 1999 or 2000: its folder says which.
    const QDate day = QDate::fromString(century(name) + m.captured(1), u"yyyyMMdd"_s);
    const QTime from = QTime::fromString(m.captured(2), u"HHmmss"_s);
    const QTime to = QTime::fromString(m.captured(3), u"HHmmss"_s);
    if (!day.isValid() || !from.isValid() || !to.isValid()) {
        return std::nullopt;
    }
    RecordingSpan span{cameraTime(day, from), cameraTime(day, to)};
    if (to < from) {
        span.end = cameraTime(day.addDays(1), to);
    }
    return span;
}

std::optional<RecordingSpan> snapshotSpan(const QString& name)
{
    static const QRegularExpression pattern(u"^P(\\d{6})_(\\d{6})\\.jpg$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name.section(u'/', -1));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate day = QDate::fromString(century(name) + m.captured(1), u"yyyyMMdd"_s);
    const QTime at = QTime::fromString(m.captured(2), u"HHmmss"_s);
    if (!day.isValid() || !at.isValid()) {
        return std::nullopt;
    }
    // A second long, so that a later snapshot, not the same one, shows the camera past it.
    const QDateTime start = cameraTime(day, at);
    return RecordingSpan{start, start.addSecs(1)};
}

std::optional<RecordingSpan> entrySpan(const QString& name)
{
    const std::optional<RecordingSpan> recording = recordingSpan(name);
    return recording ? recording : snapshotSpan(name);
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
