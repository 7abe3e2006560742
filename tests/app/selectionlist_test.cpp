// The selection list of the window, driven through its widget: "Select all", Shift ranges and
// the Download and Play buttons that follow the ticks.
#include "app/fakes.h"

#include "platform/timelinestrip.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Fixture for the selection list: each test gets a fresh home folder, a window opened on it, and
// eight recordings. Row 0 is the Select all entry, and recording i is row i, so `ticked()` counts
// up to nine rows.
class SelectionListTest : public ::testing::Test
{
protected:
    // Declared before `w` so that the folder exists when `w`'s initializer reads its path; members
    // are built in declaration order.
    QTemporaryDir home;
    fake::Window w = fake::openWindow(home.path());

    void SetUp() override
    {
        // With i = 1 the texts are "010000" and "011000"; with i = 8 they are "080000" and
        // "081000". The timeline tests rely on row i covering i:00 to i:10.
        for (int i = 1; i <= 8; ++i) {
            // P261211_010000_011000.avi and on: ten minutes from i o'clock.
            w.selection->addRow(
                u"/sd/20261211/record000/P261211_0%1_0%2.avi"_s.arg(i * 10000).arg(i * 10000 + 1000));
        }
        // The window must be shown and exposed before `visualRect` and the clicks below hit real
        // geometry; the ASSERT ends the test if it never appears.
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    }

    // Item views receive their mouse events on the viewport, not on the view itself.
    QWidget* viewport() const { return w.recordingList->viewport(); }
    QPoint text(int row) const
    {
        // The centre of the row shifted 60 px to the right, off its tick box. A press there moves
        // the anchor and the click index without toggling the tick, as the Shift tests show.
        return w.recordingList->visualRect(w.recordingList->model()->index(row, 0)).center() + QPoint(60, 0);
    }
    QPoint tick(int row) const { return w.recordingList->tickBoxRect(row).center(); }
    void press(QPoint at, Qt::KeyboardModifiers m = {})
    {
        // One press and release at `at`, with the given modifiers held.
        QTest::mouseClick(viewport(), Qt::LeftButton, m, at);
    }
    // Reads the model directly, in ascending row order, with row 0 included when Select all is
    // checked.
    QList<int> ticked() const
    {
        QList<int> rows;
        for (int r = 0; r < w.selection->rowCount(); ++r) {
            if (w.selection->isChecked(r)) {
                rows << r;
            }
        }
        return rows;
    }
    // Download and Play must always agree. A mismatch fails the test there, and the shared state
    // is returned for the caller's own check.
    bool buttons() const
    {
        EXPECT_EQ(w.downloadButton->isEnabled(), w.previewButton->isEnabled());
        return w.downloadButton->isEnabled();
    }
};

// Row 0 ticks rows 0 to 8 and enables both buttons; a second press unticks them all and disables
// them again.
TEST_F(SelectionListTest, SelectAllTicksAndUnticksEveryEntryAndTheButtonsFollow)
{
    press(tick(0));
    EXPECT_EQ(ticked(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(buttons());
    press(tick(0));
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_FALSE(buttons());
}

// A single recording, the last row, is enough to enable both buttons, and unticking it disables
// them.
TEST_F(SelectionListTest, TheButtonsAreEnabledExactlyWhileAnEntryIsTicked)
{
    press(tick(8));
    EXPECT_TRUE(buttons());
    press(tick(8));
    EXPECT_FALSE(buttons());
}

// After `reset` only row 0 is left. Its tick still toggles, but with no recording ticked both
// buttons stay off.
TEST_F(SelectionListTest, SelectAllOnAListWithoutEntriesEnablesNothing)
{
    w.selection->reset();
    press(tick(0));
    EXPECT_EQ(ticked(), QList<int>{0});
    EXPECT_FALSE(buttons());
}

TEST_F(SelectionListTest, ShiftPressesTickRangesFromTheAnchorAndLeaveTheButtons)
{
    press(text(3));
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(w.selection->anchorIndex(), 3);
    press(text(7), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{3, 4, 5, 6, 7}));
    EXPECT_FALSE(buttons()); // a range is no check notification
    press(text(5), Qt::ShiftModifier);
    EXPECT_EQ(w.selection->anchorIndex(), 5);
    press(text(2), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(w.selection->anchorIndex(), 2);
    EXPECT_EQ(w.selection->clickIndex(), 2);
}

// Anchor 2, then Shift on row 4's tick box. The range 2..4 is ticked, then the tick's own toggle
// turns 4 off, leaving {2, 3}.
TEST_F(SelectionListTest, AShiftPressOnATickBoxTicksTheRangeThenTogglesThatRowOff)
{
    press(text(2));
    press(tick(4), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{2, 3}));
    EXPECT_TRUE(buttons()); // the toggle ran the check rule
}

// With no earlier press the anchor is row 0, but the range never ticks row 0 itself. Select all
// then reads partly checked because only some recordings are ticked.
TEST_F(SelectionListTest, AShiftPressBeforeAnyPressRangesFromRowZero)
{
    press(text(3), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(w.selection->data(w.selection->index(0), Qt::CheckStateRole), QVariant(Qt::PartiallyChecked));
}

// Shift on row 0 records the click index there, ticks nothing, and keeps the anchor from the
// earlier press on row 4.
TEST_F(SelectionListTest, APressOnRowZeroNeitherTicksNorMovesTheAnchor)
{
    press(text(4));
    press(text(0), Qt::ShiftModifier);
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(w.selection->anchorIndex(), 4);
    EXPECT_EQ(w.selection->clickIndex(), 0);
}

// The text press makes row 0 current; Space then toggles it like a press on its tick and ticks all
// nine rows.
TEST_F(SelectionListTest, TheSpaceBarOnRowZeroSelectsAll)
{
    press(text(0));
    QTest::keyClick(w.recordingList, Qt::Key_Space);
    EXPECT_EQ(ticked().size(), 9);
    EXPECT_TRUE(buttons());
}

// The anchor stays at 8 while the list shrinks to rows 0..2. The Shift press on row 1 ranges from
// the last row, 2, ticking 1 and 2, which is every recording, so row 0 turns on as well.
TEST_F(SelectionListTest, AnAnchorBeyondARefilledListIsCutAtTheLastRow)
{
    press(text(8));
    w.selection->reset();
    w.selection->addRow(u"/sd/20261211/record000/a.avi"_s);
    w.selection->addRow(u"/sd/20261211/record000/b.avi"_s);
    press(text(1), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{0, 1, 2})) << "every entry ticked: Select all too";
}

// Row i covers i:00 to i:10. A drag from 2:30 (9000 s) to 5:05 (18300 s) overlaps rows 3, 4 and 5
// but not row 2, which ended at 2:10.
TEST_F(SelectionListTest, ADragOverTheTimelineTicksTheRecordingsInItsSpanAndTheButtonsFollow)
{
    TimelineStrip& strip = control<TimelineStrip>(*w.form, "Timeline");
    const auto drag = [&](int fromSecond, int toSecond) {
        // Every press, move and release uses the vertical centre of the first block, so the drag
        // stays on the blocks' line.
        const int y = strip.blockRect(1).center().y();
        QTest::mousePress(&strip, Qt::LeftButton, {}, {strip.xOf(fromSecond), y});
        QTest::mouseMove(&strip, {strip.xOf(toSecond), y});
        QTest::mouseRelease(&strip, Qt::LeftButton, {}, {strip.xOf(toSecond), y});
    };
    // Rows 3, 4 and 5 are ticked and the buttons turn on.
    drag(2 * 3600 + 1800, 5 * 3600 + 300);
    EXPECT_EQ(ticked(), (QList<int>{3, 4, 5}));
    EXPECT_TRUE(buttons());
    // A second drag adds to the ticks, as clicks in the list would.
    drag(8 * 3600 + 300, 7 * 3600 + 1800);
    // The second drag runs backwards, from 8:05 to 7:30. It overlaps row 8 but not row 7, which
    // ended at 7:10.
    EXPECT_EQ(ticked(), (QList<int>{3, 4, 5, 8}));
    // A press on the list's tick unticks it; the strip shows the list's ticks.
    press(tick(4));
    EXPECT_EQ(ticked(), (QList<int>{3, 5, 8}));
    // The grab renders the strip as it is now, so its block colours show which rows it takes as
    // ticked.
    const QImage shown = strip.grab().toImage();
    const QColor highlight = strip.palette().color(QPalette::Highlight);
    EXPECT_EQ(shown.pixelColor(strip.blockRect(3).center()), highlight);
    EXPECT_NE(shown.pixelColor(strip.blockRect(4).center()), highlight);
}

// Select all shows what the rows hold, after a click on it, a row's untick and a drag over the day.
TEST_F(SelectionListTest, SelectAllFollowsTheRowsAndTheTimeline)
{
    // Row 0's check state, read through the selection model itself.
    const auto selectAll = [&] {
        return w.selection->data(w.selection->index(0), Qt::CheckStateRole).value<Qt::CheckState>();
    };
    press(tick(0));
    EXPECT_EQ(selectAll(), Qt::Checked);
    press(tick(4));
    EXPECT_EQ(selectAll(), Qt::PartiallyChecked);
    EXPECT_EQ(w.recordingList->model()->index(0, 0).data(Qt::CheckStateRole), QVariant(Qt::PartiallyChecked))
        << "what the list and screen readers show";
    // A press on a partly checked Select all ticks all nine rows rather than clearing them.
    press(tick(0));
    EXPECT_EQ(ticked().size(), 9) << "from the third state Select all ticks every row";
    press(tick(0));
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_FALSE(buttons());

    TimelineStrip& strip = control<TimelineStrip>(*w.form, "Timeline");
    const int y = strip.blockRect(1).center().y();
    QTest::mousePress(&strip, Qt::LeftButton, {}, {strip.xOf(0), y});
    // 24 * 3600 - 1 is the day's last second, so the drag spans every recording.
    QTest::mouseMove(&strip, {strip.xOf(24 * 3600 - 1), y});
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, {strip.xOf(24 * 3600 - 1), y});
    EXPECT_EQ(selectAll(), Qt::Checked) << "a drag that ticks every row";
    EXPECT_TRUE(buttons());
}

// The strip lies over the list's lower part, clear of its rows and of every other control,
// at the design size and when the window grows.
TEST_F(SelectionListTest, TheTimelineCoversNeitherARowNorAnotherControl)
{
    // Checks that the strip overlaps no row and no other control, at two window sizes.
    const TimelineStrip& strip = control<TimelineStrip>(*w.form, "Timeline");
    // Enough rows for the scroll bar.
    for (int i = 0; i < 100; ++i) {
        // A hundred more rows, all at 12:00, are enough to make the list scroll.
        w.selection->addRow(u"/sd/20261211/record000/P261211_120000_121000.avi"_s);
    }
    for (const QSize size : {QSize(984, 712), QSize(1400, 1000)}) {
        w->resize(size);
        // Lets the layout apply the new size before any geometry is read.
        QCoreApplication::processEvents();
        SCOPED_TRACE(size.width());
        const QRect list = w.recordingList->geometry();
        // The viewport's rectangle mapped to the form's coordinates, so it can be compared with
        // the strip's geometry.
        const QRect rows(w.recordingList->viewport()->mapTo(w.form.get(), QPoint(0, 0)),
                         w.recordingList->viewport()->size());
        EXPECT_TRUE(list.contains(strip.geometry())) << "over the list";
        // Strictly less than: the last pixel row of the viewport must lie above the strip's first.
        EXPECT_LT(rows.bottom(), strip.geometry().top()) << "above the strip";
        const QScrollBar* bar = w.recordingList->verticalScrollBar();
        // Without a visible scroll bar the overlap check below would prove nothing, so the loop
        // stops here.
        ASSERT_TRUE(bar->isVisible());
        EXPECT_FALSE(QRect(bar->mapTo(w.form.get(), QPoint(0, 0)), bar->size()).intersects(strip.geometry()));
        for (const QWidget* other : std::initializer_list<const QWidget*>{
                 w.listingFrame, w.autoSaveBox, w.autoClearBox, w.clearDaysField, w.autoCloseBox,
                 w.creditFrame, w.folderField, w.addressField, w.userField, w.passwordField,
                 w.snapshotModeBox, w.downloadButton, w.previewButton, w.showCardButton,
                 w.showCameraButton}) {
            EXPECT_FALSE(other->geometry().intersects(strip.geometry())) << other->objectName().toStdString();
        }
        // Looked up by object name, as it has no field in the window's record.
        EXPECT_FALSE(control<QWidget>(*w.form, "ListNote").geometry().intersects(strip.geometry()));
    }
}

} // namespace
