// The check list widget: a press makes the row current, reports the press, then toggles the tick
// when the tick box was hit and reports the check; the space bar toggles the current row. Screen
// readers get each row's words, and the keyboard's focus shows a current row.
#include "catalogue/selection.h"
#include "platform/checklist.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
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

    QPoint onText(int row) const
    {
        return list.visualRect(list.model()->index(row, 0)).center() + QPoint(60, 0);
    }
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

TEST_F(CheckListTest, ScreenReadersGetEachRowsWordsWithoutMarkup)
{
    rows.addRow(u"<i>from the camera</i> &amp; more"_s);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(view, nullptr);
    const QString expected[] = {u"Select all"_s, u"/sd/20261211/record000/1.avi"_s,
                                u"/sd/20261211/record000/2.avi"_s, u"/sd/20261211/record000/3.avi"_s,
                                u"from the camera & more"_s};
    ASSERT_EQ(view->childCount(), std::size(expected));
    for (int row = 0; row < view->childCount(); ++row) {
        EXPECT_EQ(view->child(row)->text(QAccessible::Name), expected[row]) << row;
    }
    // The screen still shows the markup.
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), SelectAllRow);
}

// A row's name from the camera holding control characters shows them escaped: no ESC reaches the
// screen, and a line break starts no line that passes for another row.
TEST_F(CheckListTest, ControlCharactersOfARowShowEscaped)
{
    rows.addRow(u"/sd/20261211/record000/x\x1b[2J\nsaved 99.avi"_s);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->childCount(), 5);
    EXPECT_EQ(view->child(4)->text(QAccessible::Name),
              u"/sd/20261211/record000/x\\x1b[2J\\x0asaved 99.avi"_s);
    // The row keeps the name itself: it is what a download asks for.
    EXPECT_EQ(rows.text(4), u"/sd/20261211/record000/x\x1b[2J\nsaved 99.avi"_s);
}

TEST_F(CheckListTest, FocusFromTheKeyboardShowsACurrentRow)
{
    struct Case
    {
        const char* what;
        Qt::FocusReason reason;
        int currentBefore;
        int currentAfter;
    };
    const Case cases[] = {
        {"Tab", Qt::TabFocusReason, -1, 0},
        {"Shift+Tab", Qt::BacktabFocusReason, -1, 0},
        {"a shortcut", Qt::ShortcutFocusReason, -1, 0},
        {"Tab, a row already current", Qt::TabFocusReason, 2, 2},
        // A press makes its own row current.
        {"a press", Qt::MouseFocusReason, -1, -1},
    };
    for (const Case& c : cases) {
        rows.reset();
        for (int i = 1; i <= 3; ++i) {
            rows.addRow(u"/sd/20261211/record000/%1.avi"_s.arg(i));
        }
        if (c.currentBefore >= 0) {
            list.setCurrentIndex(list.model()->index(c.currentBefore, 0));
        }
        QFocusEvent focus(QEvent::FocusIn, c.reason);
        QApplication::sendEvent(&list, &focus);
        EXPECT_EQ(list.itemIndex(), c.currentAfter) << c.what;
    }
    // Space then ticks the row the focus showed.
    rows.reset();
    rows.addRow(u"/sd/20261211/record000/1.avi"_s);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&list, &focus);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(events, QStringList{u"check 0 ticked=1"_s});
}

// Screen readers are told a row is focused only while the list has the focus; when it comes back
// from the keyboard, the row the user left is current again.
TEST_F(CheckListTest, ARowIsFocusedForScreenReadersOnlyWhileTheListIs)
{
    const auto focusedRows = [this] {
        QList<int> found;
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
        for (int i = 0; i < view->childCount(); ++i) {
            if (view->child(i)->state().focused) {
                found << i;
            }
        }
        return found;
    };
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onText(2));
    EXPECT_EQ(focusedRows(), QList<int>{2});
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&list, &out);
    EXPECT_TRUE(focusedRows().isEmpty()) << "no stale focus on a row";
    EXPECT_TRUE(list.selectionModel()->isSelected(list.model()->index(2, 0))) << "the selection stays";
    QFocusEvent in(QEvent::FocusIn, Qt::BacktabFocusReason);
    QApplication::sendEvent(&list, &in);
    EXPECT_EQ(list.itemIndex(), 2);
    EXPECT_EQ(focusedRows(), QList<int>{2});
}

} // namespace
