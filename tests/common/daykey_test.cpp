/*
 * Checks the day keys: the eight-digit text todayKey and yesterdayKey build from a FixedClock's
 * time, the one dayKey makes of a date, and which texts isEightDigits and isDayKey accept.
 */
#include "common/daykey.h"

#include "support/clock.h"

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

TEST(DayKey, TodayAndYesterdayCrossMonthsYearsAndLeapDays)
{
    struct Case
    {
        QDateTime now;
        QString today;
        QString yesterday;
    };
    // Each case but the last crosses a boundary: the first of March in a leap year and in a common
    // year steps back to the 29th and the 28th, and New Year's day steps back to the last of
    // December. The times of 00:00 and 23:59:59 check that the hour never moves the key.
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 1), QTime(0, 0)), u"20240301"_s, u"20240229"_s},
        {QDateTime(QDate(2023, 3, 1), QTime(23, 59, 59)), u"20230301"_s, u"20230228"_s},
        {QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1)), u"20250101"_s, u"20241231"_s},
        {QDateTime(QDate(2026, 12, 11), QTime(12, 0)), u"20261211"_s, u"20261210"_s},
    };
    for (const auto& c : cases) {
        const FixedClock clock(c.now);
        EXPECT_EQ(todayKey(clock), c.today) << c.now.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(yesterdayKey(clock), c.yesterday) << c.now.toString(Qt::ISODate).toStdString();
    }
}

TEST(DayKey, IsEightDigitsWithLeadingZerosAndEmptyForNoDate)
{
    EXPECT_EQ(dayKey(QDate(2026, 1, 5)), u"20260105"_s);
    // Year 999 is padded to four digits, 0999, so the key stays eight characters long.
    EXPECT_EQ(dayKey(QDate(999, 1, 5)), u"09990105"_s);
    // An invalid date gives a null QString, not eight zeros.
    EXPECT_EQ(dayKey(QDate()), QString());
}

TEST(DayKey, DayFolderNamesAreEightDigitsAndDayKeysRealDates)
{
    struct Case
    {
        QString text;
        bool eightDigits;
        bool dayKey;
    };
    // isDayKey is stricter than isEightDigits: 20250229, 00000000 and 99999999 are eight digits
    // but no real calendar day. A fullwidth digit at the front counts as a digit to Unicode but
    // not as an ASCII digit, so both checks refuse it.
    const Case cases[] = {
        {u"20250611"_s, true, true},    {u"20240229"_s, true, true},   {u"20250229"_s, true, false},
        {u"00000000"_s, true, false},   {u"99999999"_s, true, false},  {u"2025061"_s, false, false},
        {u"202506111"_s, false, false}, {u"2025-6-1"_s, false, false}, {u"\uff120250611"_s, false, false},
        {u""_s, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isEightDigits(c.text), c.eightDigits) << c.text.toStdString();
        EXPECT_EQ(isDayKey(c.text), c.dayKey) << c.text.toStdString();
    }
}
