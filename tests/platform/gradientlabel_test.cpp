// The credit line's label: a click or, once the keyboard has brought the focus there, Space or
// Return follows it; other keys do not.
#include "platform/gradientlabel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace camsd;

namespace {

TEST(GradientLabel, TabReachesItAndSpaceOrReturnFollowIt)
{
    GradientLabel label;
    // Only the Tab bit of the policy is tested; other focus bits may be set as well.
    EXPECT_TRUE(label.focusPolicy() & Qt::TabFocus);
    struct Case
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    // Only plain Space, plain Return and the keypad's Enter count. Return with Control held does
    // nothing.
    const Case cases[] = {
        {"Space", Qt::Key_Space, {}, 1},
        {"Return", Qt::Key_Return, {}, 1},
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Tab", Qt::Key_Tab, {}, 0},
        {"a letter", Qt::Key_A, {}, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0},
    };
    for (const Case& c : cases) {
        // A new spy for each key, so a click from one case never counts in the next.
        QSignalSpy clicked(&label, &GradientLabel::clicked);
        QTest::keyClick(&label, c.key, c.modifiers);
        EXPECT_EQ(clicked.count(), c.clicks) << c.what;
    }
}

TEST(GradientLabel, AClickFollowsIt)
{
    GradientLabel label;
    label.resize(100, 20);
    QSignalSpy clicked(&label, &GradientLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(50, 10));
    // The right click adds nothing, so the count stays at the left click's one.
    QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(50, 10));
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
