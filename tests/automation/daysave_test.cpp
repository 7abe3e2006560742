// When a day may still be recorded, by this computer's clock and by the camera's.
#include "automation/daysave.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

TEST(DaySave, ADayMayStillBeRecordedByEitherClock)
{
    // today stands for this computer's date, so every row is judged against 13 June 2025.
    const QDate today(2025, 6, 13);
    // Builds the camera's clock at a given day and hour of June 2025.
    const auto camera = [](int day, int hour) { return QDateTime(QDate(2025, 6, day), QTime(hour, 0)); };
    struct Row
    {
        const char* name;
        QString day;
        QDateTime cameraNow;
        bool still;
    };
    // A day on or after today is always live. Yesterday stays live only while the camera's clock
    // still reads yesterday. A camera at or past today, an unset clock, or one far ahead never
    // revives it.
    const Row rows[] = {
        {"TodayByThisComputer", u"20250613"_s, {}, true},
        {"ALaterDay", u"20250614"_s, {}, true},
        {"YesterdayWithoutACameraClock", u"20250612"_s, {}, false},
        {"YesterdayButTheCameraIsBehind", u"20250612"_s, camera(12, 23), true},
        {"YesterdayAndTheCameraAgrees", u"20250612"_s, camera(13, 0), false},
        {"TheCameraAheadMakesNoOlderDayLive", u"20250612"_s, camera(14, 1), false},
        {"ACameraClockNeverSet", u"20250612"_s, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), false},
        {"ACameraClockFarAhead", u"20250612"_s, camera(20, 0), false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(mayStillBeRecorded(r.day, today, r.cameraNow), r.still) << r.name;
    }
}

} // namespace
} // namespace camsd
