#include "catalogue/recordingspan.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace camsd {

std::optional<RecordingSpan> recordingSpan(const QString& name)
{
    static const QRegularExpression pattern(u"^P(\\d{6})_(\\d{6})_(\\d{6})\\.avi$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name.section(u'/', -1));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Two-digit years are this century's: the card has no older recordings.
    const QDate day = QDate::fromString(u"20"_s + m.captured(1), u"yyyyMMdd"_s);
    const QTime from = QTime::fromString(m.captured(2), u"HHmmss"_s);
    const QTime to = QTime::fromString(m.captured(3), u"HHmmss"_s);
    if (!day.isValid() || !from.isValid() || !to.isValid()) {
        return std::nullopt;
    }
    RecordingSpan span{QDateTime(day, from), QDateTime(day, to)};
    if (to < from) {
        span.end = QDateTime(day.addDays(1), to);
    }
    return span;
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
