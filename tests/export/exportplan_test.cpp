/*
 * Checks planExport, which turns recording paths and a time window into the pieces to join, the
 * gaps between them and the recordings that another one covers. Recording times come from names
 * like P261211_080000_081000.avi, the day and then the start and end time, read as camera time.
 * described() prints a plan as one line that can be compared. Two tests cover a clock that goes
 * back and a recording past midnight, with a header length that can be asked for. A parameterized
 * table covers which codecs each container named by the target holds.
 */
#include "export/exportplan.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// Parses "yyyy-MM-dd HH:mm:ss" and rebuilds the date and time through cameraTime, the same kind of
// value planExport is given.
QDateTime at(const QString& text)
{
    const QDateTime read = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    return cameraTime(read.date(), read.time());
}

// The plan in one line: each piece as name[from..to] (ms into the recording), then the gaps and
// the names left out.
QString described(const ExportPlan& plan)
{
    QStringList parts;
    for (const ExportPiece& p : plan.pieces) {
        // Each piece prints as its file name with its cut points in ms. An empty toMs prints as
        // "name[from..]", an open end.
        parts.append(u"%1[%2..%3]"_s.arg(p.path.section(u'/', -1))
                         .arg(p.fromMs)
                         .arg(p.toMs ? QString::number(*p.toMs) : QString()));
    }
    for (const ExportGap& g : plan.gaps) {
        // Each gap prints its length through clockText, followed by the names on either side of
        // it.
        parts.append(u"gap %1 %2-%3"_s.arg(clockText(g.seconds), g.before, g.after));
    }
    for (const QString& name : plan.covered) {
        parts.append(u"covered " + name);
    }
    return parts.join(u", "_s);
}

struct PlanCase
{
    const char* what;
    QStringList paths; // below dl/
    QString from, to;
    QString plan;
};

class PlanTest : public testing::TestWithParam<PlanCase>
{
};

TEST_P(PlanTest, PicksOrdersCutsAndTellsGaps)
{
    const PlanCase& c = GetParam();
    QStringList paths;
    for (const QString& p : c.paths) {
        paths.append(u"/dl/" + p);
    }
    EXPECT_EQ(described(planExport(paths, at(c.from), at(c.to))), c.plan);
}

// A and B are ten minutes each, back to back from 08:00. Late starts at 08:12, two minutes after A
// ends.
const QString A = u"20261211/P261211_080000_081000.avi"_s;
const QString B = u"20261211/P261211_081000_082000.avi"_s;
const QString Late = u"20261211/P261211_081200_082000.avi"_s;

// Cut points are ms from the start of a recording. A window from 08:05 starts 300000 ms into A,
// which began at 08:00. One ending at 08:15:30 cuts B, which began at 08:10, at 330000. In the
// overlap case the second recording starts at 08:08 but A runs to 08:10, so it begins 120000 ms
// in. Past midnight, 23:58 is 180000 ms into the recording from 23:55.
INSTANTIATE_TEST_SUITE_P(
    Windows, PlanTest,
    testing::Values(
        PlanCase{"in time order, whatever the order found",
                 {B, A},
                 u"2026-12-11 07:00:00"_s,
                 u"2026-12-11 09:00:00"_s,
                 u"P261211_080000_081000.avi[0..], P261211_081000_082000.avi[0..]"_s},
        PlanCase{"a window that starts inside a recording cuts its beginning",
                 {A, B},
                 u"2026-12-11 08:05:00"_s,
                 u"2026-12-11 09:00:00"_s,
                 u"P261211_080000_081000.avi[300000..], P261211_081000_082000.avi[0..]"_s},
        PlanCase{"and one that ends inside a recording its end",
                 {A, B},
                 u"2026-12-11 07:00:00"_s,
                 u"2026-12-11 08:15:30"_s,
                 u"P261211_080000_081000.avi[0..], P261211_081000_082000.avi[0..330000]"_s},
        PlanCase{"a window inside one recording",
                 {A, B},
                 u"2026-12-11 08:01:00"_s,
                 u"2026-12-11 08:02:00"_s,
                 u"P261211_080000_081000.avi[60000..120000]"_s},
        PlanCase{"time no recording covers is a gap",
                 {A, Late},
                 u"2026-12-11 07:00:00"_s,
                 u"2026-12-11 09:00:00"_s,
                 u"P261211_080000_081000.avi[0..], P261211_081200_082000.avi[0..], gap 0:02:00 "
                 u"P261211_080000_081000.avi-P261211_081200_082000.avi"_s},
        PlanCase{"recordings outside the window and names without a time are left out",
                 {A, B, u"20261211/P261211_090000_091000.avi"_s, u"20261211/notes.avi"_s},
                 u"2026-12-11 08:10:00"_s,
                 u"2026-12-11 08:30:00"_s,
                 u"P261211_081000_082000.avi[0..]"_s},
        PlanCase{"an overlap never goes back in time",
                 {A, u"20261211/P261211_080800_082000.avi"_s},
                 u"2026-12-11 07:00:00"_s,
                 u"2026-12-11 09:00:00"_s,
                 u"P261211_080000_081000.avi[0..], P261211_080800_082000.avi[120000..]"_s},
        PlanCase{"a recording within an earlier one is left out",
                 {A, u"20261211/P261211_080200_080500.avi"_s, B},
                 u"2026-12-11 07:00:00"_s,
                 u"2026-12-11 09:00:00"_s,
                 u"P261211_080000_081000.avi[0..], P261211_081000_082000.avi[0..], covered "
                 u"P261211_080200_080500.avi"_s},
        PlanCase{"time no recording covers is said as h:mm:ss",
                 {A, u"20261211/P261211_092000_093000.avi"_s},
                 u"2026-12-11 07:00:00"_s,
                 u"2026-12-11 10:00:00"_s,
                 u"P261211_080000_081000.avi[0..], P261211_092000_093000.avi[0..], gap 1:10:00 "
                 u"P261211_080000_081000.avi-P261211_092000_093000.avi"_s},
        PlanCase{"past midnight, from one day folder into the next",
                 {u"20261212/P261212_000500_001000.avi"_s, u"20261211/P261211_235500_000500.avi"_s},
                 u"2026-12-11 23:58:00"_s,
                 u"2026-12-12 00:07:00"_s,
                 u"P261211_235500_000500.avi[180000..], P261212_000500_001000.avi[0..120000]"_s},
        PlanCase{"nothing in the window", {A}, u"2026-12-11 09:00:00"_s, u"2026-12-11 10:00:00"_s, u""_s}),
    [](const testing::TestParamInfo<PlanCase>& param) { return "Case" + std::to_string(param.index); });

// The night summer time ends (TZ=Europe/Berlin): at 03:00 the camera's clock goes back to 02:00.
// Its recording of 02:55 to 03:05 summer time is named 02:55 to 02:05; those after it are named
// from 02:05 again. The plan must keep them all, in the order they were recorded, whatever the
// zone of this computer.
TEST(ClockGoesBack, EveryRecordingOfTheNightIsJoinedInTheOrderRecorded)
{
    // Sets the zone for this process only; tzset makes the C library read TZ again.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // Listed out of order. Sorted by name alone, 020500 would come first, although it was recorded
    // after 025500.
    const QStringList names = {u"P261025_022500_023500.avi"_s, u"P261025_020500_021500.avi"_s,
                               u"P261025_025500_020500.avi"_s, u"P261025_021500_022500.avi"_s,
                               u"P261025_024500_025500.avi"_s};
    QStringList paths;
    for (const QString& name : names) {
        paths.append(u"/dl/20261025/"_s + name);
    }
    // Each recording's header says ten minutes.
    QStringList asked;
    // Records whose header was asked for, and answers ten minutes for each.
    const HeaderLength tenMinutes = [&](const QString& path) -> std::optional<qint64> {
        asked.append(path.section(u'/', -1));
        return 600000;
    };

    const ExportPlan plan =
        planExport(paths, at(u"2026-10-25 01:00:00"_s), at(u"2026-10-25 05:00:00"_s), tenMinutes);

    // The recording whose name ends before it starts marks the turn of the clock. It and the ones
    // named from 02:05 on come after the 02:45 one.
    EXPECT_EQ(described(plan), u"P261025_024500_025500.avi[0..], P261025_025500_020500.avi[0..], "
                               u"P261025_020500_021500.avi[0..], P261025_021500_022500.avi[0..], "
                               u"P261025_022500_023500.avi[0..]"_s);
    // Only the name that cannot be true is looked into.
    EXPECT_EQ(asked, QStringList{u"P261025_025500_020500.avi"_s});
    // Unsets TZ again, and tzset makes the C library read that.
    qunsetenv("TZ");
    ::tzset();
}

TEST(ClockGoesBack, ARecordingPastMidnightIsNoneWhatItsHeaderSays)
{
    // The name ends at 00:05 although it starts at 23:55. A window from midnight therefore starts
    // 300000 ms, five minutes, into it and runs to its end.
    const QStringList paths = {u"/dl/20261211/P261211_235500_000500.avi"_s};
    const HeaderLength tenMinutes = [](const QString&) -> std::optional<qint64> { return 600000; };
    const ExportPlan plan =
        planExport(paths, at(u"2026-12-12 00:00:00"_s), at(u"2026-12-12 01:00:00"_s), tenMinutes);
    EXPECT_EQ(described(plan), u"P261211_235500_000500.avi[300000..]"_s);
}

struct ContainerCase
{
    QString name;
    QStringList codecs;
    bool fits; // the name's container, when it has one, holds the codecs
};

class ContainerTest : public testing::TestWithParam<ContainerCase>
{
};

TEST_P(ContainerTest, TheNameAsksForAContainerThatMustHoldTheCodecs)
{
    const ContainerCase& c = GetParam();
    const std::optional<Container> container = containerOfName(c.name);
    // Names without a dot, and .avi names, give no container; those cases end here, whatever their
    // fits says.
    if (!c.name.contains(u'.') || c.name.endsWith(u".avi")) {
        EXPECT_FALSE(container.has_value());
        return;
    }
    ASSERT_TRUE(container.has_value());
    const QString refusal = containerRefusal(*container, c.codecs);
    EXPECT_EQ(refusal.isEmpty(), c.fits) << refusal.toStdString();
}

// The extension is matched without regard to case (.MP4). MP4 and M4V take H.264 and H.265 (hevc)
// with AAC, but not motion-JPEG; .mkv takes both.
INSTANTIATE_TEST_SUITE_P(Names, ContainerTest,
                         testing::Values(ContainerCase{u"night.mp4"_s, {u"h264"_s}, true},
                                         ContainerCase{u"night.MP4"_s, {u"h264"_s, u"aac"_s}, true},
                                         ContainerCase{u"night.m4v"_s, {u"hevc"_s}, true},
                                         ContainerCase{u"night.mp4"_s, {u"mjpeg"_s}, false},
                                         ContainerCase{u"night.mkv"_s, {u"mjpeg"_s}, true},
                                         ContainerCase{u"night.mkv"_s, {u"h264"_s}, true},
                                         ContainerCase{u"night.avi"_s, {u"mjpeg"_s}, false},
                                         ContainerCase{u"night"_s, {u"mjpeg"_s}, false}));

TEST(ContainerRefusal, SaysWhatToDo)
{
    // The refusal for motion-JPEG in MP4 names the codec and points to .mkv.
    const QString why = containerRefusal(Container::Mp4, {u"mjpeg"_s});
    EXPECT_TRUE(why.contains(u"motion-JPEG"_s)) << why.toStdString();
    EXPECT_TRUE(why.contains(u".mkv"_s)) << why.toStdString();
}

} // namespace
