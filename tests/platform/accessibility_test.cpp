// What screen readers need before anything is shown: the browser engine started with its pages
// in the accessibility tree, and windows made of a plain widget read as frames.
#include "platform/accessibility.h"

#include <QAccessible>
#include <QDialog>

#include <gtest/gtest.h>

using namespace camsd;

namespace {

// Runs first in its own program, before any browser object exists, as main does: the engine
// reads the switch once, as its first profile starts, and leaves pages out of the tree without it.
TEST(Accessibility, TheBrowserEngineIsToldToExposeItsPagesBeforeItStarts)
{
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "0");
    enableAccessibility();
    EXPECT_EQ(qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), "0") << "the user's own value stays";
    qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
    enableAccessibility();
    EXPECT_EQ(qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), "1");
}

TEST(Accessibility, AWindowOfAPlainWidgetIsAFrame)
{
    enableAccessibility();
    QWidget window;
    QWidget inside(&window);
    QDialog dialog;
    struct Case
    {
        const char* what;
        QObject* object;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"the window", &window, QAccessible::Window},
        {"a widget inside it", &inside, QAccessible::Client},
        {"a dialog keeps its own role", &dialog, QAccessible::Dialog},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(c.object);
        ASSERT_NE(shown, nullptr) << c.what;
        EXPECT_EQ(shown->role(), c.role) << c.what;
    }
}

} // namespace
