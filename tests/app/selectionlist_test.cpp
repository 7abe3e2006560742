// The selection list of the window, driven through its widget: "Select all", Shift ranges and
// the Download and Play buttons that follow the ticks.
#include "app/fakes.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

class SelectionListTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    fake::Window w = fake::openWindow(home.path());

    void SetUp() override
    {
        for (int i = 1; i <= 8; ++i) {
            w.selection->addRow(u"/sd/20261211/record000/P261211_0%10000_0%11000.avi"_s.arg(i));
        }
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    }

    QWidget* viewport() const { return w.recordingList->viewport(); }
    QPoint text(int row) const
    {
        return w.recordingList->visualRect(w.selection->index(row)).center() + QPoint(60, 0);
    }
    QPoint tick(int row) const { return w.recordingList->tickBoxRect(row).center(); }
    void press(QPoint at, Qt::KeyboardModifiers m = {})
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, m, at);
    }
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
    bool buttons() const
    {
        EXPECT_EQ(w.downloadButton->isEnabled(), w.previewButton->isEnabled());
        return w.downloadButton->isEnabled();
    }
};

TEST_F(SelectionListTest, SelectAllTicksAndUnticksEveryEntryAndTheButtonsFollow)
{
    press(tick(0));
    EXPECT_EQ(ticked(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(buttons());
    press(tick(0));
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_FALSE(buttons());
}

TEST_F(SelectionListTest, TheButtonsAreEnabledExactlyWhileAnEntryIsTicked)
{
    press(tick(8));
    EXPECT_TRUE(buttons());
    press(tick(8));
    EXPECT_FALSE(buttons());
}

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

TEST_F(SelectionListTest, AShiftPressOnATickBoxTicksTheRangeThenTogglesThatRowOff)
{
    press(text(2));
    press(tick(4), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{2, 3}));
    EXPECT_TRUE(buttons()); // the toggle ran the check rule
}

TEST_F(SelectionListTest, AShiftPressBeforeAnyPressRangesFromRowZero)
{
    press(text(3), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{0, 1, 2, 3}));
}

TEST_F(SelectionListTest, APressOnRowZeroNeitherTicksNorMovesTheAnchor)
{
    press(text(4));
    press(text(0), Qt::ShiftModifier);
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(w.selection->anchorIndex(), 4);
    EXPECT_EQ(w.selection->clickIndex(), 0);
}

TEST_F(SelectionListTest, TheSpaceBarOnRowZeroSelectsAll)
{
    press(text(0));
    QTest::keyClick(w.recordingList, Qt::Key_Space);
    EXPECT_EQ(ticked().size(), 9);
    EXPECT_TRUE(buttons());
}

TEST_F(SelectionListTest, AnAnchorBeyondARefilledListIsCutAtTheLastRow)
{
    press(text(8));
    w.selection->reset();
    w.selection->addRow(u"/sd/20261211/record000/a.avi"_s);
    w.selection->addRow(u"/sd/20261211/record000/b.avi"_s);
    press(text(1), Qt::ShiftModifier);
    EXPECT_EQ(ticked(), (QList<int>{1, 2}));
}

} // namespace
