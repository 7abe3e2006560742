#include "common/daykey.h"

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

} // namespace

TEST(DayKey, TodayAndYesterdayCrossMonthsYearsAndLeapDays)
{
    struct Case
    {
        QDateTime now;
        QString today;
        QString yesterday;
    };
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
    EXPECT_EQ(dayKey(QDate(999, 1, 5)), u"09990105"_s);
    EXPECT_EQ(dayKey(QDate()), QString());
}
