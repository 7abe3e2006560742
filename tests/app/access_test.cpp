// The window without a mouse and with assistive technology: names for screen readers, the
// keyboard's way to every clickable thing, a pointing hand only where a click acts, and text
// that grows with the desktop's font.
#include "app/fakes.h"

#include "platform/accessibility.h"
#include "platform/checklist.h"
#include "platform/directoryedit.h"
#include "platform/gradientlabel.h"
#include "support/eventloop.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Sets the application's font for one test and puts the one before back.
class FontScope
{
public:
    // The font in force is saved before the new one is set, so the destructor puts it back even
    // when an assertion ends the test early.
    explicit FontScope(const QFont& font) : m_before(QApplication::font()) { QApplication::setFont(font); }
    ~FontScope() { QApplication::setFont(m_before); }
    // Not copyable, so only one object restores the saved font.
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    QFont m_before;
};

// A plain family at the given size stands in for the desktop's font; setPointSizeF keeps
// fractional sizes such as 16.5.
QFont desktopFont(double points)
{
    QFont font(u"Sans Serif"_s);
    font.setPointSizeF(points);
    return font;
}

class AccessTest : public ::testing::Test
{
protected:
    // Each test gets its own temporary home, removed with the fixture; open passes its path with a
    // trailing slash.
    QTemporaryDir home;
    fake::Window open() { return fake::openWindow(home.path() + u'/'); }
};

TEST_F(AccessTest, ScreenReadersGetPlainNamesForTheListAndTheFolderButton)
{
    auto w = open();
    // The list must have at least one accessible child before child(0) is read; that first child
    // is expected to be the "Select all" entry.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.recordingList);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), u"Select all"_s);
    auto* folderButton = w.folderField->findChild<QToolButton*>();
    ASSERT_NE(folderButton, nullptr);
    EXPECT_EQ(folderButton->accessibleName(), u"Choose the folder"_s);
}

// A screen reader announces the application's window as a frame, and the credit line by what it
// does rather than by the file it opens.
TEST_F(AccessTest, TheWindowIsAFrameAndTheCreditLineSaysWhatItDoes)
{
    enableAccessibility(); // as main does
    auto w = open();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    auto& credit = control<GradientLabel>(*w.form, "GradientLabel1");
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(&credit);
    const QString description = line->text(QAccessible::Description);
    // No slash means the description names no path or URL; the final full stop means it reads as a
    // sentence.
    EXPECT_FALSE(description.contains(u'/')) << qPrintable(description);
    EXPECT_TRUE(description.endsWith(u'.')) << qPrintable(description);
}

TEST_F(AccessTest, TheCreditLineIsReachedWithTabAndFollowedWithReturn)
{
    auto w = open();
    // In the window's Tab order.
    bool inChain = false;
    // Walks the focus chain once round, from the window back to itself; the label counts only if
    // Tab, not just a click, can give it focus.
    for (QWidget* next = w->nextInFocusChain(); next != w.form.get(); next = next->nextInFocusChain()) {
        inChain = inChain || (next == w.creditLabel && (next->focusPolicy() & Qt::TabFocus) != 0);
    }
    EXPECT_TRUE(inChain);
    // Earlier navigations are cleared, so only the one that Return triggers is compared.
    w.listing->navigations.clear();
    QTest::keyClick(w.creditLabel, Qt::Key_Return);
    EXPECT_EQ(w.listing->navigations, QStringList{u"file:///camsd/README.md"_s});
}

TEST_F(AccessTest, APointingHandOnlyWhereAClickActs)
{
    auto w = open();
    const auto* spinText = w.clearDaysField->findChild<QLineEdit*>();
    const auto* folderButton = w.folderField->findChild<QToolButton*>();
    ASSERT_NE(spinText, nullptr);
    ASSERT_NE(folderButton, nullptr);
    // Text fields show an I-beam and every control a click acts on shows a pointing hand; the spin
    // box's inner line edit, the folder field's tool button and the list's viewport are checked
    // because the mouse rests on them rather than on their containers.
    const std::pair<const QWidget*, Qt::CursorShape> cases[] = {
        {w.folderField, Qt::IBeamCursor},
        {w.addressField, Qt::IBeamCursor},
        {w.userField, Qt::IBeamCursor},
        {w.passwordField, Qt::IBeamCursor},
        {spinText, Qt::IBeamCursor},
        {folderButton, Qt::PointingHandCursor},
        {w.recordingList->viewport(), Qt::PointingHandCursor},
        {w.autoSaveBox, Qt::PointingHandCursor},
        {w.autoClearBox, Qt::PointingHandCursor},
        {w.autoCloseBox, Qt::PointingHandCursor},
        {w.snapshotModeBox, Qt::PointingHandCursor},
        {w.creditLabel, Qt::PointingHandCursor},
        {w.downloadButton, Qt::PointingHandCursor},
        {w.previewButton, Qt::PointingHandCursor},
        {w.showCardButton, Qt::PointingHandCursor},
        {w.showCameraButton, Qt::PointingHandCursor},
        {w.nextPictureButton, Qt::PointingHandCursor},
    };
    for (const auto& [control, shape] : cases) {
        EXPECT_EQ(control->cursor().shape(), shape) << control->objectName().toStdString();
    }
}

TEST_F(AccessTest, TheTextKeepsItsSizeAtTheUsualDesktopFontAndGrowsWithALargerOne)
{
    struct Case
    {
        double desktop;
        double text;
        double credit;
    };
    // Desktop size, then the expected text and credit sizes. 9 and 11 both give 8 and 10, so the
    // usual sizes keep the designed text; above that the sizes scale by desktop/11: 16.5/11 = 1.5
    // gives 12 and 15, and 22/11 = 2 gives 16 and 20.
    const Case cases[] = {{9, 8, 10}, {11, 8, 10}, {16.5, 12, 15}, {22, 16, 20}};
    for (const Case& c : cases) {
        // Set before the window opens and restored at the end of each pass, so each case starts
        // from the application's own font.
        const FontScope scope(desktopFont(c.desktop));
        auto w = open();
        // The family stays fixed whatever the desktop's family is; only the size follows it.
        EXPECT_EQ(w->font().family(), u"Arial"_s);
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), c.text) << c.desktop;
        EXPECT_DOUBLE_EQ(w.addressField->font().pointSizeF(), c.text) << c.desktop;
        EXPECT_EQ(w.creditLabel->font().family(), u"Tahoma"_s);
        EXPECT_DOUBLE_EQ(w.creditLabel->font().pointSizeF(), c.credit) << c.desktop;
        EXPECT_TRUE(w.creditLabel->font().italic());
        EXPECT_TRUE(w.creditLabel->font().underline());
    }
}

TEST_F(AccessTest, ADesktopFontChangedWhileOpenIsFollowed)
{
    auto w = open();
    // The font changes only after the window is open.
    const FontScope scope(desktopFont(22));
    // The change reaches the window through the event loop.
    EXPECT_TRUE(waitUntil([&w] { return w->font().pointSizeF() == 16; }));
    // The credit line has to follow as well, once the window has.
    EXPECT_DOUBLE_EQ(w.creditLabel->font().pointSizeF(), 20);
}

} // namespace
