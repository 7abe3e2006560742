/*
 * Checks how camera file names become time spans. recordingSpan reads a "P" video name with its
 * date, start and end clock times, taking any folder path before it; snapshotSpan reads a name
 * with one time into a one-second span; entrySpan reads either kind. overlaps tests a span against
 * a window. Every expected time goes through at(), so both sides are camera clock readings. The
 * last test repeats its cases under several TZ settings and restores TZ when it ends.
 */
#include "catalogue/recordingspan.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// A camera time: the reading of the camera's clock, whatever zone this computer is in.
QDateTime at(const QString& text)
{
    // The fixed-format parse only splits the text into a date and a time; cameraTime builds the
    // value from those two parts, so no local zone is applied.
    const QDateTime read = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    return cameraTime(read.date(), read.time());
}

// One row of the name table. An empty start means the name must give no span, and end is then not
// read.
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
    // A rejected name only needs to give no span.
    if (c.start.isEmpty()) {
        EXPECT_FALSE(span.has_value());
        return;
    }
    // ASSERT, not EXPECT, because the lines below dereference span.
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->start, at(c.start));
    EXPECT_EQ(span->end, at(c.end));
}

// An end clock earlier than the start rolls to the next day (23:55 to 00:05). Equal clocks give a
// zero-length span. A 19991231 day folder makes "99" read as 1999, while bare names put "26" in
// 2026. A lowercase "p" and ".AVI" are accepted. These are rejected: a ".jpg" extension, an "A"
// prefix, month 13, hour 25, four-digit times, a trailing ".part" and an empty name.
INSTANTIATE_TEST_SUITE_P(
    Names, RecordingSpanTest,
    testing::Values(
        SpanCase{u"P261211_080000_081000.avi"_s, u"2026-12-11 08:00:00"_s, u"2026-12-11 08:10:00"_s},
        SpanCase{u"/sd/20261211/record000/P261211_080000_081000.avi"_s, u"2026-12-11 08:00:00"_s,
                 u"2026-12-11 08:10:00"_s},
        // Past midnight: the end is on the next day.
        SpanCase{u"P261231_235500_000500.avi"_s, u"2026-12-31 23:55:00"_s, u"2027-01-01 00:05:00"_s},
        SpanCase{u"P261211_080000_080000.avi"_s, u"2026-12-11 08:00:00"_s, u"2026-12-11 08:00:00"_s},
        // A camera whose clock was never set: the day folder gives the century.
        SpanCase{u"/sd/19991231/record000/P991231_235500_000500.avi"_s, u"1999-12-31 23:55:00"_s,
                 u"2000-01-01 00:05:00"_s},
        SpanCase{u"/sd/20000101/record000/P000101_000000_001000.avi"_s, u"2000-01-01 00:00:00"_s,
                 u"2000-01-01 00:10:00"_s},
        SpanCase{u"/cam/sd/19990101/record000/P990101_120000_121000.avi"_s, u"1999-01-01 12:00:00"_s,
                 u"1999-01-01 12:10:00"_s},
        SpanCase{u"p261211_080000_081000.AVI"_s, u"2026-12-11 08:00:00"_s, u"2026-12-11 08:10:00"_s},
        SpanCase{u"P261211_080000_081000.jpg"_s, {}, {}}, SpanCase{u"A261211_080000.jpg"_s, {}, {}},
        SpanCase{u"P261311_080000_081000.avi"_s, {}, {}}, SpanCase{u"P261211_250000_081000.avi"_s, {}, {}},
        SpanCase{u"P261211_0800_0810.avi"_s, {}, {}}, SpanCase{u"P261211_080000_081000.avi.part"_s, {}, {}},
        SpanCase{u""_s, {}, {}}),
    [](const testing::TestParamInfo<SpanCase>& p) { return "case" + std::to_string(p.index); });

// A snapshot name gives its second through the next one: 081500 reads as 08:15:00 to 08:15:01. The
// video-style "_081500_082000.jpg", a snapshot time on ".avi", minute 60 and "0815" are all
// rejected.
TEST(SnapshotSpan, IsTheSecondTheNameTellsAndEntrySpanReadsEitherName)
{
    struct Case
    {
        QString name;
        QString start; // empty: no span
    };
    const Case cases[] = {
        {u"/sd/20261211/images000/P261211_081500.jpg"_s, u"2026-12-11 08:15:00"_s},
        {u"p261211_235959.JPG"_s, u"2026-12-11 23:59:59"_s},
        {u"/sd/19991231/images000/P991231_120000.jpg"_s, u"1999-12-31 12:00:00"_s},
        {u"P261211_081500_082000.jpg"_s, {}},
        {u"P261211_081500.avi"_s, {}},
        {u"P261211_246000.jpg"_s, {}},
        {u"P261211_0815.jpg"_s, {}},
        {u"snapshot.jpg"_s, {}},
    };
    for (const Case& c : cases) {
        const std::optional<RecordingSpan> span = snapshotSpan(c.name);
        // Every name here, readable or not, must be refused as a video name.
        EXPECT_FALSE(recordingSpan(c.name).has_value()) << c.name.toStdString();
        if (c.start.isEmpty()) {
            EXPECT_FALSE(span.has_value()) << c.name.toStdString();
            EXPECT_FALSE(entrySpan(c.name).has_value()) << c.name.toStdString();
            continue;
        }
        ASSERT_TRUE(span.has_value()) << c.name.toStdString();
        EXPECT_EQ(span->start, at(c.start)) << c.name.toStdString();
        EXPECT_EQ(span->end, at(c.start).addSecs(1)) << c.name.toStdString();
        EXPECT_EQ(entrySpan(c.name)->start, span->start);
    }
    // For a video, entrySpan keeps the recording's own end instead of adding one second.
    const QString video = u"P261211_080000_081000.avi"_s;
    EXPECT_EQ(entrySpan(video)->end, recordingSpan(video)->end);
}

// One window check: the video name to read, the window bounds given as camera times, and the
// expected answer.
struct OverlapCase
{
    QString name, from, to;
    bool overlaps;
};

class OverlapTest : public testing::TestWithParam<OverlapCase>
{
};

// The window is half-open, [from, to): a span that ends exactly at from, or starts exactly at to,
// shares no time with it.
TEST_P(OverlapTest, HalfOpenWindow)
{
    const OverlapCase& c = GetParam();
    const std::optional<RecordingSpan> span = recordingSpan(c.name);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(overlaps(*span, at(c.from), at(c.to)), c.overlaps);
}

// In order: a span inside a day-long window, span before the window, span after it, and a span
// crossing midnight that reaches into a window starting at 00:00. A zero-length span at 08:00
// counts when it sits at the window's start but not at its end. Last, a window lying wholly inside
// a six-hour span.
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

// The nights the clocks change, read under zones that change them and one that does not: the
// camera's times are readings of its clock and compare as such, whatever zone this computer is in.
TEST(CameraTimes, WindowsOverTheNightsTheClocksChangeAreReadLikeAnyOther)
{
    // what labels each failure together with the zone in effect.
    struct Case
    {
        const char* what;
        QString name, from, to;
        bool overlaps;
    };
    const Case cases[] = {
        {"skipped hour (Berlin, forward)", u"/sd/20250330/record000/P250330_023000_024000.avi"_s,
         u"2025-03-30 01:59:00"_s, u"2025-03-30 03:01:00"_s, true},
        {"skipped hour, window inside it", u"/sd/20250330/record000/P250330_020000_030000.avi"_s,
         u"2025-03-30 02:10:00"_s, u"2025-03-30 02:20:00"_s, true},
        {"skipped hour, recording after the window", u"/sd/20250330/record000/P250330_023000_024000.avi"_s,
         u"2025-03-30 01:00:00"_s, u"2025-03-30 02:30:00"_s, false},
        {"repeated hour (Berlin, back)", u"/sd/20251026/record000/P251026_023000_024000.avi"_s,
         u"2025-10-26 02:35:00"_s, u"2025-10-26 02:36:00"_s, true},
        {"repeated hour, before the window", u"/sd/20251026/record000/P251026_020000_023000.avi"_s,
         u"2025-10-26 02:30:00"_s, u"2025-10-26 03:00:00"_s, false},
        {"Sao Paulo's old midnight change", u"/sd/20181104/record000/P181104_000500_001000.avi"_s,
         u"2018-11-04 00:00:00"_s, u"2018-11-04 00:30:00"_s, true},
        {"a 1999 folder", u"/sd/19990615/record000/P990615_080000_081000.avi"_s, u"1999-06-15 07:00:00"_s,
         u"1999-06-15 09:00:00"_s, true},
        {"a 1999 folder is not 2099", u"/sd/19990615/record000/P990615_080000_081000.avi"_s,
         u"2099-06-15 07:00:00"_s, u"2099-06-15 09:00:00"_s, false},
    };
    // Saved so the process TZ can be put back after the loop for the tests that follow.
    const QByteArray zoneBefore = qgetenv("TZ");
    // tzset after each qputenv makes the C library read the new TZ before any span is built.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe"}) {
        qputenv("TZ", zone);
        ::tzset();
        for (const Case& c : cases) {
            const std::optional<RecordingSpan> span = recordingSpan(c.name);
            ASSERT_TRUE(span.has_value()) << zone << ": " << c.what;
            // Span length in epoch milliseconds must equal the wall-clock difference. On the
            // skipped-hour night, 02:30 to 02:40 must be 600000 ms in every zone. All these cases
            // stay within one day, so QTime::msecsTo is not negative.
            EXPECT_EQ(span->end.toMSecsSinceEpoch() - span->start.toMSecsSinceEpoch(),
                      span->start.time().msecsTo(span->end.time()))
                << zone << ": " << c.what;
            // The "not 2099" case shows the 1999 folder still decides the century under each zone.
            EXPECT_EQ(overlaps(*span, at(c.from), at(c.to)), c.overlaps) << zone << ": " << c.what;
        }
    }
    // Puts back the saved value; tzset again so later tests see it.
    qputenv("TZ", zoneBefore);
    ::tzset();
}

} // namespace
