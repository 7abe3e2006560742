#include "catalogue/growth.h"

#include "catalogue/recordingspan.h"

#include <QTimeZone>

#include <chrono>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The camera names its recordings in its own wall-clock time and dates its answers in UTC; its
// zone is not known. Wall-clock times are compared as plain numbers, so they are read as UTC.
QDateTime asPlainTime(const QDateTime& wallClock)
{
    return QDateTime(wallClock.date(), wallClock.time(), QTimeZone::utc());
}

// The zones of the world lie within these of UTC: a time of the camera's wall clock lies within
// them of its Date.
constexpr auto EastmostZone = std::chrono::hours(14);
constexpr auto WestmostZone = std::chrono::hours(12);
// A recording's last bytes may reach the card a little after the time its name ends.
constexpr auto Flush = std::chrono::minutes(15);

} // namespace

GrowthRule::GrowthRule(const QString& day, const QString& newestDay, const QStringList& dayEntries,
                       const QDateTime& cameraNow)
    : m_day(day), m_newestDay(newestDay)
{
    for (const QString& entry : dayEntries) {
        if (const auto span = entrySpan(entry)) {
            const QDateTime start = asPlainTime(span->start);
            if (!m_latestStart.isValid() || start > m_latestStart) {
                m_latestStart = start;
            }
        }
    }
    // A clock behind the recordings it made is a clock that was set back or lost: it tells nothing.
    if (cameraNow.isValid() &&
        (!m_latestStart.isValid() || cameraNow.toUTC() >= m_latestStart - EastmostZone)) {
        m_cameraNow = cameraNow.toUTC();
    }
}

bool GrowthRule::mayStillGrow(const QString& entry) const
{
    const auto span = entrySpan(entry);
    const bool newerDay = !m_newestDay.isEmpty() && m_day < m_newestDay;
    if (!span) {
        // A name that tells no time: only a day the camera has left behind is known to be over.
        return !newerDay;
    }
    const QDateTime end = asPlainTime(span->end);
    // The camera started another recording after this one ended.
    if (m_latestStart.isValid() && m_latestStart >= end) {
        return false;
    }
    // The camera made a newer day's folder, so its clock passed that day's midnight.
    if (newerDay) {
        const QDateTime midnight(QDate::fromString(m_newestDay, u"yyyyMMdd"_s), QTime(0, 0),
                                 QTimeZone::utc());
        if (midnight.isValid() && end <= midnight) {
            return false;
        }
    }
    return !(m_cameraNow.isValid() && m_cameraNow > end + WestmostZone + Flush);
}

} // namespace camsd
