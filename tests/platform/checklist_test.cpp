// The check list widget: a press makes the row current, reports the press, then toggles the tick
// when the tick box was hit and reports the check; the space bar toggles the current row.
#include "catalogue/selection.h"
#include "platform/checklist.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

class CheckListTest : public ::testing::Test
{
protected:
    SelectionModel rows;
    HtmlCheckList list;
    QStringList events;

    void SetUp() override
    {
        rows.reset();
        for (int i = 1; i <= 3; ++i) {
            rows.addRow(u"/sd/20261211/record000/%1.avi"_s.arg(i));
        }
        list.setRows(&rows);
        list.resize(380, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QObject::connect(&list, &HtmlCheckList::mouseDown, [this](Qt::KeyboardModifiers m) {
            events << u"down current=%1 ticked=%2 shift=%3"_s.arg(list.itemIndex())
                          .arg(rows.isChecked(list.itemIndex()))
                          .arg(m.testFlag(Qt::ShiftModifier));
        });
        QObject::connect(&list, &HtmlCheckList::checkClick, [this](int index) {
            events << u"check %1 ticked=%2"_s.arg(index).arg(rows.isChecked(index));
        });
    }

    QPoint onText(int row) const { return list.visualRect(rows.index(row)).center() + QPoint(60, 0); }
    QPoint onTick(int row) const { return list.tickBoxRect(row).center(); }
};

TEST_F(CheckListTest, APressOnTheTickBoxReportsThePressBeforeTheToggleAndTheCheck)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, onTick(2));
    EXPECT_EQ(events, (QStringList{u"down current=2 ticked=0 shift=1"_s, u"check 2 ticked=1"_s}));
    EXPECT_TRUE(rows.isChecked(2));
}

TEST_F(CheckListTest, APressOnTheTextMakesTheRowCurrentWithoutTouchingTheTick)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onText(3));
    EXPECT_EQ(events, QStringList{u"down current=3 ticked=0 shift=0"_s});
    EXPECT_FALSE(rows.isChecked(3));
}

TEST_F(CheckListTest, APressBelowTheLastRowDoesNothing)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onText(1));
    events.clear();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(list.itemIndex(), 1);
}

TEST_F(CheckListTest, TheSpaceBarTogglesTheCurrentRow)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onText(1));
    events.clear();
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(events, (QStringList{u"check 1 ticked=1"_s, u"check 1 ticked=0"_s}));
}

TEST_F(CheckListTest, AQuickSecondPressOnTheTickBoxTogglesAgain)
{
    // A double click arrives as a press, a release and a double-click event.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onTick(1));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onTick(1));
    EXPECT_FALSE(rows.isChecked(1));
    EXPECT_EQ(events.filter(u"check"_s).size(), 2);
}

TEST_F(CheckListTest, ARefilledListHasNoCurrentRow)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onText(2));
    rows.reset();
    EXPECT_EQ(list.itemIndex(), -1);
}

} // namespace
