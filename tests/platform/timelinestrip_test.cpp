// The day's timeline: a block per recording whose name gives its span, a drag or a click that
// picks the recordings met, the ticks of the list in its colours, and a hover that names a block.
#include "catalogue/selection.h"
#include "platform/palettecolours.h"
#include "platform/timelinestrip.h"
#include "support/eventloop.h"
#include "support/palettes.h"

#include <QHelpEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Times in these tests are seconds from midnight, so 8 * Hour is 08:00 and 24 * Hour is the
// strip's end.
constexpr int Hour = 3600;

class TimelineStripTest : public ::testing::Test
{
protected:
    // After reset, row 0 is the Select all row and the names added in SetUp take rows 1 to 5,
    // which is why the block indexes below start at 1.
    SelectionModel rows;
    TimelineStrip strip;

    void SetUp() override
    {
        rows.reset();
        // The names give two ordinary spans, a snapshot, a recording crossing midnight and a name
        // without a span.
        for (const QString& name :
             {u"record000/P261211_080000_081000.avi"_s, u"images000/P261211_120000.jpg"_s,
              u"record000/P261211_140000_150000.avi"_s, u"record000/P261211_233000_003000.avi"_s,
              u"record000/notes.avi"_s}) {
            rows.addRow(u"/sd/20261211/"_s + name);
        }
        // The strip keeps reading this model, so rows added, filtered or reset later show up
        // without another setRows call.
        strip.setRows(&rows);
        // A fixed width keeps the pixel positions from xOf the same in every test.
        strip.resize(400, 32);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    }

    // The rows a drag from one time of day to another picks; none when it emits nothing.
    QList<int> drag(int fromSecond, int toSecond)
    {
        // The spy is made before the press so that an emission on release is caught.
        QSignalSpy chosen(&strip, &TimelineStrip::spanChosen);
        // The drag runs at the height of row 1's block, so it passes through the blocks rather
        // than beside them.
        const int y = strip.blockRect(1).center().y();
        QTest::mousePress(&strip, Qt::LeftButton, {}, {strip.xOf(fromSecond), y});
        // When from and to are equal, every event lands on one x, which makes the drag a click.
        QTest::mouseMove(&strip, {(strip.xOf(fromSecond) + strip.xOf(toSecond)) / 2, y});
        QTest::mouseMove(&strip, {strip.xOf(toSecond), y});
        QTest::mouseRelease(&strip, Qt::LeftButton, {}, {strip.xOf(toSecond), y});
        // Only the first emission counts; its first argument is the list of row indexes.
        return chosen.isEmpty() ? QList<int>() : chosen.takeFirst().at(0).value<QList<int>>();
    }

    // Each call grabs a fresh image, so a repaint after a model change is seen.
    QColor colourAt(QPoint at) { return strip.grab().toImage().pixelColor(at); }
};

TEST_F(TimelineStripTest, ARecordingsBlockCoversItsSpanAndOnlyNamesWithASpanHaveOne)
{
    EXPECT_EQ(strip.blockRect(1).left(), strip.xOf(8 * Hour));
    // The expected right edge is the later of the span's end and three pixels past its start, so a
    // ten-minute block never comes out narrower than three pixels.
    EXPECT_EQ(strip.blockRect(1).right() + 1, std::max(strip.xOf(8 * Hour + 600), strip.xOf(8 * Hour) + 3));
    EXPECT_EQ(strip.blockRect(3).left(), strip.xOf(14 * Hour));
    // QRect::right is inclusive, hence the + 1 on every right edge.
    EXPECT_EQ(strip.blockRect(3).right() + 1, strip.xOf(15 * Hour));
    // Ending after midnight: up to the strip's end, not back to its start.
    EXPECT_EQ(strip.blockRect(4).left(), strip.xOf(23 * Hour + 1800));
    // 23:30 to 00:30 is clipped at 24 * Hour rather than wrapping to the strip's start.
    EXPECT_EQ(strip.blockRect(4).right() + 1, strip.xOf(24 * Hour));
    EXPECT_TRUE(strip.blockRect(0).isEmpty()) << "Select all";
    EXPECT_TRUE(strip.blockRect(2).isEmpty()) << "a snapshot";
    EXPECT_TRUE(strip.blockRect(5).isEmpty()) << "a name without a span";

    rows.addRow(u"/sd/20261211/record000/P261211_200000_201000.avi"_s);
    EXPECT_EQ(strip.blockRect(6).left(), strip.xOf(20 * Hour)) << "a row added later";
    // Only the 14:00 recording survives the filter, moving to row 1 and leaving row 2 without a
    // block.
    rows.removeRowsNotContaining(u"/sd/20261211/record000/P261211_14"_s);
    EXPECT_EQ(strip.blockRect(1).left(), strip.xOf(14 * Hour)) << "what the folder filter kept";
    EXPECT_TRUE(strip.blockRect(2).isEmpty());
    rows.reset();
    EXPECT_TRUE(strip.blockRect(1).isEmpty()) << "an emptied list";
}

TEST_F(TimelineStripTest, ADragPicksTheRecordingsItMeetsInEitherDirection)
{
    struct Case
    {
        const char* what;
        int from, to; // seconds from midnight
        QList<int> rows;
    };
    // The expected lists are in ascending row order, even for the right-to-left drag.
    const Case cases[] = {
        {"over one", 7 * Hour, 9 * Hour, {1}},
        {"right to left", 9 * Hour, 7 * Hour, {1}},
        {"over two, a snapshot between", 7 * Hour, 14 * Hour + 1800, {1, 3}},
        {"into the end of one", 14 * Hour + 1800, 16 * Hour, {3}},
        {"over the night", 22 * Hour, 24 * Hour, {4}},
        {"between blocks", 10 * Hour, 13 * Hour, {}},
        {"a click on a block", 14 * Hour + 1800, 14 * Hour + 1800, {3}},
        {"a click beside the blocks", 3 * Hour, 3 * Hour, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drag(c.from, c.to), c.rows);
    }
    // Dragging only emits spanChosen; it leaves every row's tick as it was.
    EXPECT_TRUE(rows.checkedRows().isEmpty()) << "the strip picks; its owner ticks";
}

TEST_F(TimelineStripTest, ATickedRecordingsBlockIsHighlighted)
{
    const QColor highlight = strip.palette().color(QPalette::Highlight);
    const QPoint block = strip.blockRect(3).center();
    EXPECT_NE(colourAt(block), highlight);
    rows.setChecked(3, true);
    EXPECT_EQ(colourAt(block), highlight);
    EXPECT_NE(colourAt(strip.blockRect(1).center()), highlight) << "only the ticked one";
    rows.setChecked(3, false);
    EXPECT_NE(colourAt(block), highlight);
}

// The hour ticks stand out from the strip (3:1) on light and dark palettes (they were 1.42:1 and
// 1.03:1), and a recording's block stands out more.
TEST_F(TimelineStripTest, TheHourTicksStandOutOnLightAndDark)
{
    for (const auto& [theme, palette] :
         {std::pair{"light", plainLightPalette()}, std::pair{"dark", adwaitaDarkPalette()}}) {
        strip.setPalette(palette);
        const QImage shown = strip.grab().toImage();
        const QColor base = palette.color(QPalette::Base);
        // Three o'clock: no recording there, its tick runs the strip's height.
        const int x = strip.xOf(3 * Hour);
        // A contrast ratio is never below 1, so 1 is the starting point for taking the largest
        // ratio down the tick's column.
        double tick = 1;
        for (int y = 0; y < shown.height(); ++y) {
            tick = std::max(tick, contrastRatio(shown.pixelColor(x, y), base));
        }
        const double block = contrastRatio(shown.pixelColor(strip.blockRect(1).center()), base);
        EXPECT_GE(tick, MinimumEdgeContrast) << theme;
        EXPECT_GT(block, tick) << theme;
    }
}

TEST_F(TimelineStripTest, HoveringABlockNamesItsRecordingAndTime)
{
    const auto hover = [this](QPoint at) {
        // The ToolTip help event is sent directly, so the tooltip shows without waiting for a
        // hover delay.
        QHelpEvent help(QEvent::ToolTip, at, strip.mapToGlobal(at));
        QCoreApplication::sendEvent(&strip, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(strip.blockRect(3).center()), u"P261211_140000_150000.avi\n14:00:00 to 15:00:00"_s);
    EXPECT_EQ(hover(strip.blockRect(4).center()),
              u"P261211_233000_003000.avi\n23:30:00 to 00:30:00 the next day"_s);
    hover({strip.xOf(11 * Hour), strip.blockRect(3).center().y()});
    // The tooltip may hide only after some delay, so this waits for it instead of checking at
    // once.
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); })) << "between blocks no name stays";
}

} // namespace
