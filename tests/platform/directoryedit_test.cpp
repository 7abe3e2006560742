// The folder field's picker: it asks without a loop of its own, so that the window's timers and
// runs go on while it is open, and only a chosen folder changes the field.
#include "platform/directoryedit.h"

#include "platform/palettecolours.h"
#include "support/eventloop.h"
#include "support/printers.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

class DirectoryEditTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    DirectoryEdit field;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        field.setText(home.path());
        field.show();
    }
    // The browse button's click, as the user gives it; the picker is open once it returns.
    QFileDialog* browse()
    {
        field.findChild<QAction*>(u"browse"_s)->trigger();
        return field.picker();
    }
};

TEST_F(DirectoryEditTest, AChosenFolderSetsTheFieldAndTheWindowGoesOnMeanwhile)
{
    ASSERT_TRUE(QDir(home.path()).mkdir(u"videos"_s));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);

    QFileDialog* picker = browse();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QDir(picker->directory()).canonicalPath(), QDir(home.path()).canonicalPath());
    // Events run while the picker is open: the timer of an auto-save would tick.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(field.text(), home.path());

    // A second click shows the picker already open.
    EXPECT_EQ(browse(), picker);

    const QString chosen = home.filePath(u"videos"_s);
    picker->setDirectory(chosen);
    // As its Choose button does; QFileDialog hides accept() behind QDialog's.
    static_cast<QDialog*>(picker)->accept();
    EXPECT_EQ(QDir(field.text()).canonicalPath(), QDir(chosen).canonicalPath());
    ASSERT_TRUE(waitUntil([&] { return field.picker() == nullptr; }));
}

TEST_F(DirectoryEditTest, CancelledKeepsTheField)
{
    QFileDialog* picker = browse();
    ASSERT_NE(picker, nullptr);
    picker->reject();
    EXPECT_EQ(field.text(), home.path());
    // Closed, it goes; the next click opens a new one.
    ASSERT_TRUE(waitUntil([&] { return field.picker() == nullptr; }));
    QFileDialog* next = browse();
    ASSERT_NE(next, nullptr);
    next->reject();
}

// Tab onto the folder button draws a ring round it that stands out from the field (3:1); it goes
// when the focus moves on.
TEST_F(DirectoryEditTest, TheFolderButtonShowsWhenItHasTheFocus)
{
    auto* button = field.findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    field.setFocus(Qt::TabFocusReason);
    const QColor base = field.palette().color(QPalette::Base);
    // The pixels just outside the button that stand out from the field.
    const auto ring = [&] {
        const QImage shown = field.grab().toImage();
        const QRect inner = button->geometry();
        const QRect outer = inner.adjusted(-2, -2, 2, 2) & field.rect();
        int standing = 0;
        for (int y = outer.top(); y <= outer.bottom(); ++y) {
            for (int x = outer.left(); x <= outer.right(); ++x) {
                if (!inner.contains(x, y) &&
                    contrastRatio(shown.pixelColor(x, y), base) >= MinimumEdgeContrast) {
                    ++standing;
                }
            }
        }
        return standing;
    };
    const int unfocused = ring();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_GE(ring() - unfocused, button->width() + button->height()) << "a ring round the button";
    field.setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(ring(), unfocused);
}

} // namespace
