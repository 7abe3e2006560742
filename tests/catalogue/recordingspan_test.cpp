#include "catalogue/recordingspan.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

struct SpanCase
{
    QString name;
    QString start; // empty: no span
    QString end;
};

class RecordingSpanTest : public testing::TestWithParam<SpanCase>
{
};

TEST_P(RecordingSpanTest, ReadsTheNamesSpan)
{
    const SpanCase& c = GetParam();
    const std::optional<RecordingSpan> span = recordingSpan(c.name);
    if (c.start.isEmpty()) {
        EXPECT_FALSE(span.has_value());
        return;
    }
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->start, at(c.start));
    EXPECT_EQ(span->end, at(c.end));
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordingSpanTest,
    testing::Values(
        SpanCase{u"P261211_080000_081000.avi"_s, u"2026-12-11 08:00:00"_s, u"2026-12-11 08:10:00"_s},
        SpanCase{u"/sd/20261211/record000/P261211_080000_081000.avi"_s, u"2026-12-11 08:00:00"_s,
                 u"2026-12-11 08:10:00"_s},
        // Past midnight: the end is on the next day.
        SpanCase{u"P261231_235500_000500.avi"_s, u"2026-12-31 23:55:00"_s, u"2027-01-01 00:05:00"_s},
        SpanCase{u"P261211_080000_080000.avi"_s, u"2026-12-11 08:00:00"_s, u"2026-12-11 08:00:00"_s},
        SpanCase{u"p261211_080000_081000.AVI"_s, u"2026-12-11 08:00:00"_s, u"2026-12-11 08:10:00"_s},
        SpanCase{u"P261211_080000_081000.jpg"_s, {}, {}}, SpanCase{u"A261211_080000.jpg"_s, {}, {}},
        SpanCase{u"P261311_080000_081000.avi"_s, {}, {}}, SpanCase{u"P261211_250000_081000.avi"_s, {}, {}},
        SpanCase{u"P261211_0800_0810.avi"_s, {}, {}}, SpanCase{u"P261211_080000_081000.avi.part"_s, {}, {}},
        SpanCase{u""_s, {}, {}}),
    [](const testing::TestParamInfo<SpanCase>& p) { return "case" + std::to_string(p.index); });

struct OverlapCase
{
    QString name, from, to;
    bool overlaps;
};

class OverlapTest : public testing::TestWithParam<OverlapCase>
{
};

TEST_P(OverlapTest, HalfOpenWindow)
{
    const OverlapCase& c = GetParam();
    const std::optional<RecordingSpan> span = recordingSpan(c.name);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(overlaps(*span, at(c.from), at(c.to)), c.overlaps);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OverlapTest,
    testing::Values(
        OverlapCase{u"P261211_070000_080000.avi"_s, u"2026-12-11 07:30:00"_s, u"2026-12-12 07:30:00"_s, true},
        // Ends where the window starts, starts where it ends: no time in common.
        OverlapCase{u"P261211_060000_070000.avi"_s, u"2026-12-11 07:00:00"_s, u"2026-12-11 08:00:00"_s,
                    false},
        OverlapCase{u"P261211_080000_090000.avi"_s, u"2026-12-11 07:00:00"_s, u"2026-12-11 08:00:00"_s,
                    false},
        OverlapCase{u"P261211_235500_000500.avi"_s, u"2026-12-12 00:00:00"_s, u"2026-12-12 06:00:00"_s, true},
        OverlapCase{u"P261211_080000_080000.avi"_s, u"2026-12-11 08:00:00"_s, u"2026-12-11 09:00:00"_s, true},
        OverlapCase{u"P261211_080000_080000.avi"_s, u"2026-12-11 07:00:00"_s, u"2026-12-11 08:00:00"_s,
                    false},
        OverlapCase{u"P261211_060000_120000.avi"_s, u"2026-12-11 07:00:00"_s, u"2026-12-11 07:01:00"_s,
                    true}),
    [](const testing::TestParamInfo<OverlapCase>& p) { return "case" + std::to_string(p.index); });

} // namespace
