// Whether a saved recording may still grow, from the card and the camera's facts alone: the same
// answer whatever this computer's zone or clock.
#include "catalogue/growth.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <span>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// Builds a recording's card path from a day and two six-digit times. day.mid(2) drops the century,
// so "20261212" with "080000" and "081000" gives /sd/20261212/record000/P261212_080000_081000.avi.
QString recording(const QString& day, const char* from, const char* to)
{
    return u"/sd/%1/record000/P%2_%3_%4.avi"_s.arg(day, day.mid(2), QLatin1StringView(from),
                                                   QLatin1StringView(to));
}

// The camera's Date: its wall-clock time in a zone utcOffsetHours from UTC.
QDateTime cameraDate(const char* wallClock, int utcOffsetHours)
{
    // The wall-clock text is read with no zone, and then re-dated in a fixed offset and turned to
    // UTC. For example, "2026-12-13 00:03" at +1 gives 2026-12-12 23:03 UTC, an instant that no
    // later zone setting can move.
    const QDateTime local = QDateTime::fromString(QLatin1StringView(wallClock), u"yyyy-MM-dd HH:mm"_s);
    return QDateTime(local.date(), local.time(), QTimeZone(utcOffsetHours * 3600)).toUTC();
}

// One row of the growth tables: the entry's day, the newest day on the card, every entry listed
// for that day, the entry asked about, the camera's clock, and the expected answer.
struct Case
{
    const char* what;
    QString day;
    QString newestDay; // empty: not known
    QStringList dayEntries;
    QString entry;
    // Rows that give {} leave this a null QDateTime, so the rule must decide from the card alone.
    QDateTime cameraNow;
    bool mayGrow;
};

TEST(GrowthRule, DecidesFromTheCardAndTheCamerasClockNeverFromThisComputers)
{
    const QString d = u"20261212"_s;
    const QString next = u"20261213"_s;
    const QString early = recording(d, "080000", "081000");
    const QString late = recording(d, "081000", "082000");
    // The end time 000500 is smaller than the start time 235500, so this recording ends on the
    // next day's clock. The next day's folder can then exist while it is still being written.
    const QString acrossMidnight = recording(d, "235500", "000500");
    const QString beforeMidnight = recording(d, "234000", "235000");
    const Case cases[] = {
        {"a recording followed by another is over", d, d, {early, late}, early, {}, false},
        {"the last of the newest day may grow", d, d, {early, late}, late, {}, true},
        {"the last of the newest day, the day not known", d, {}, {early, late}, late, {}, true},
        {"a newer day's folder: its midnight is past the recording's end",
         d,
         next,
         {early, late},
         late,
         {},
         false},
        {"across midnight, a few minutes after it: the newer day's folder proves nothing",
         d,
         next,
         {beforeMidnight, acrossMidnight},
         acrossMidnight,
         cameraDate("2026-12-13 00:03", 1),
         true},
        {"across midnight, the camera's clock half a day past its end",
         d,
         next,
         {beforeMidnight, acrossMidnight},
         acrossMidnight,
         cameraDate("2026-12-13 14:00", 1),
         false},
        {"a camera west of this computer, still in its day",
         d,
         d,
         {early, late, beforeMidnight},
         beforeMidnight,
         cameraDate("2026-12-12 23:55", -8),
         true},
        {"the camera's clock a few minutes past the end: in some zone it is not over",
         d,
         d,
         {early, late},
         late,
         cameraDate("2026-12-12 08:30", 0),
         true},
        {"the camera's clock more than any zone past the end",
         d,
         d,
         {early, late},
         late,
         cameraDate("2026-12-12 20:40", 0),
         false},
        {"the camera's clock days later, its card not written since",
         d,
         d,
         {early, late},
         late,
         cameraDate("2026-12-15 09:00", 1),
         false},
        {"a clock never set records into 2000 and is still in its day",
         u"20000101"_s,
         u"20000101"_s,
         {recording(u"20000101"_s, "044000", "045000"), recording(u"20000101"_s, "045000", "050000")},
         recording(u"20000101"_s, "045000", "050000"),
         cameraDate("2000-01-01 05:01", 0),
         true},
        {"a clock set back behind its own recordings tells nothing",
         d,
         d,
         {early, late},
         late,
         cameraDate("2000-01-01 00:10", 0),
         true},
        {"two recordings at once are both the last",
         d,
         d,
         {early, recording(d, "080500", "082000"), late},
         late,
         {},
         true},
        {"a name without a time on a day left behind",
         d,
         next,
         {u"/sd/20261212/record000/clip.avi"_s},
         u"/sd/20261212/record000/clip.avi"_s,
         {},
         false},
        {"a name without a time on the newest day",
         d,
         d,
         {u"/sd/20261212/record000/clip.avi"_s},
         u"/sd/20261212/record000/clip.avi"_s,
         {},
         true},
    };
    // Snapshots are named by a single time. These two are one second apart on the same day as the
    // recordings, so they can be ordered against each other and against the recordings' end times.
    const QString shot = u"/sd/20261212/images000/P261212_081500.jpg"_s;
    const QString laterShot = u"/sd/20261212/images000/P261212_081501.jpg"_s;
    // The snapshot rows mix pictures with recordings in one day's entries. The same rule must
    // weigh a picture's time against a recording's end.
    const Case snapshots[] = {
        {"the newest snapshot of the newest day may still be written", d, d, {shot}, shot, {}, true},
        {"a later snapshot shows the camera past one", d, d, {shot, laterShot}, shot, {}, false},
        {"a snapshot taken after a recording ended shows it over", d, d, {early, shot}, early, {}, false},
        {"a snapshot before the recording's end shows nothing", d, d, {late, shot}, late, {}, true},
        {"the camera's clock more than any zone past the snapshot",
         d,
         d,
         {shot},
         shot,
         cameraDate("2026-12-12 20:40", 0),
         false},
    };
    // This computer's zone, and so its idea of today, must not change a single answer.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/Los_Angeles", "Pacific/Kiritimati"}) {
        // Setting TZ and calling tzset moves the process's local zone. The zones run from UTC-8
        // (Los Angeles) to UTC+14 (Kiritimati), so "today" here falls on different dates for the
        // same instant.
        qputenv("TZ", zone);
        ::tzset();
        // Both tables are run again under every zone, so an answer that changed with the zone
        // fails under the zone it changed in.
        for (const auto& table : {std::span<const Case>(cases), std::span<const Case>(snapshots)}) {
            for (const Case& c : table) {
                // A fresh rule is built for each case, so no answer carries over from an earlier
                // case or zone.
                const GrowthRule rule(c.day, c.newestDay, c.dayEntries, c.cameraNow);
                EXPECT_EQ(rule.mayStillGrow(c.entry), c.mayGrow) << zone << ": " << c.what;
            }
        }
    }
    // Unsetting TZ and calling tzset again returns the process to the system zone for the tests
    // that follow.
    qunsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace camsd
