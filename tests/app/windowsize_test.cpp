// The window's comfort: its first size fits the screen, its minimum keeps every control whole,
// Return works in the login fields and on buttons, and the credit page is readable.
#include "app/fakes.h"

#include "app/creditpage.h"
#include "app/windowsize.h"
#include "camera/address.h"
#include "platform/directoryedit.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

TEST(StartGeometry, ShrinksToTheAvailableAreaLessTheFrameAndCentres)
{
    // Margins run left, top, right, bottom: a 40-pixel title bar and 8-pixel edges, so a 1000x800
    // area leaves 984x752 for the client area, starting at 8,40.
    const QMargins frame{8, 40, 8, 8};
    struct Case
    {
        const char* name;
        QSize wanted, minimum;
        QRect available, expected;
    };
    // In the first case the client area is centred in the 984x752 space: 8 + (984 − 400) / 2 = 300
    // and 40 + (752 − 300) / 2 = 266. In the last case 549x289 gives 8 + 435 / 2 = 225 and 40 +
    // 463 / 2 = 271, with halves rounded down. In the fourth case the available area wins over the
    // minimum, giving 384x252.
    const Case cases[] = {
        {"fits: centred", {400, 300}, {200, 100}, {0, 0, 1000, 800}, {300, 266, 400, 300}},
        // 1000 pixels at 150 %: 667 logical pixels, less a task bar.
        {"too tall at 150 %", {984, 712}, {549, 289}, {0, 0, 1280, 627}, {148, 40, 984, 579}},
        {"second screen", {984, 712}, {549, 289}, {1920, 100, 800, 560}, {1928, 140, 784, 512}},
        {"smaller than the minimum", {984, 712}, {549, 289}, {0, 0, 400, 300}, {8, 40, 384, 252}},
        {"grows to the minimum", {100, 100}, {549, 289}, {0, 0, 1000, 800}, {225, 271, 549, 289}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = startGeometry(c.wanted, c.minimum, c.available, frame);
        EXPECT_EQ(r, c.expected);
        // The containment check must hold in every case, also the one that shrinks below the
        // minimum.
        EXPECT_TRUE(c.available.marginsRemoved(frame).contains(r)) << "title bar and edges on screen";
    }
}

class ComfortTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // Declared after home because members initialise in declaration order, so the folder exists
    // and its path is ready when the window is opened.
    fake::Window w = fake::openWindow(home.path() + u'/');

    // Every control the user works with lies wholly inside the window.
    void expectControlsInside() const
    {
        const QRect window = w->rect();
        // The credit label is checked through its parent, so the whole frame holding the page must
        // fit, not only the label.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 w.downloadButton, w.previewButton, w.showCardButton, w.showCameraButton, w.addressField,
                 w.userField, w.passwordField, w.folderField, w.autoSaveBox, w.autoClearBox, w.autoCloseBox,
                 w.snapshotModeBox, w.creditLabel->parentWidget()}) {
            EXPECT_TRUE(window.contains(control->geometry()))
                << control->objectName().toStdString() << " at " << control->geometry().x() << ','
                << control->geometry().y() << " in " << window.width() << 'x' << window.height();
        }
        // Containment alone would let the list collapse to nothing, so its height is held to at
        // least 120 pixels.
        EXPECT_GE(w.recordingList->height(), 120) << "the list keeps some rows";
    }
};

TEST_F(ComfortTest, TheStartSizeIsClampedToASmallAvailableArea)
{
    const QRect available(0, 0, 800, 500);
    // fitInto is given the area directly, so the test does not depend on the screen it runs on.
    fitInto(*w.form, available);
    w->show();
    // The bounds 800 − 16 and 500 − 48 match the 8+8 and 40+8 frame margins used for startGeometry
    // above.
    EXPECT_LE(w->width(), 800 - 16);
    EXPECT_LE(w->height(), 500 - 48);
    EXPECT_TRUE(available.contains(w->geometry()));
    EXPECT_LE(w->minimumWidth(), w->width());
    EXPECT_LE(w->minimumHeight(), w->height());
    expectControlsInside();
}

TEST_F(ComfortTest, AtItsMinimumSizeEveryControlIsWholeAndTheMinimumIsSmallerThanTheDesign)
{
    const QSize minimum = w->minimumSize();
    // 984x712 is the wanted size used above; the minimum must be below it in both directions or
    // the window could not shrink at all.
    EXPECT_LT(minimum.width(), 984);
    EXPECT_LT(minimum.height(), 712);
    w->show();
    w->resize(minimum);
    EXPECT_EQ(w->size(), minimum);
    expectControlsInside();
    // Qt clamps resize to the minimum size, so asking for less leaves the window at its minimum.
    w->resize(minimum - QSize(100, 100));
    EXPECT_EQ(w->size(), minimum) << "the window cannot be made smaller";
}

TEST_F(ComfortTest, ReturnInTheAddressUserAndPasswordFieldsShowsTheCard)
{
    // In each field, Return must start one navigation of the listing to the card address built
    // from the address text. Keypad Enter, which carries the keypad modifier, must start a second.
    for (QLineEdit* field : {w.addressField, w.userField, w.passwordField}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const qsizetype before = w.listing->navigations.size();
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_EQ(w.listing->navigations.size(), before + 1);
        EXPECT_EQ(w.listing->navigations.last(), showSdAddress(w.addressField->text()));
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(w.listing->navigations.size(), before + 2);
    }
}

TEST_F(ComfortTest, ReturnPressesAFocusedButtonButNotADisabledOne)
{
    // The key goes to the button itself: Show Cam navigates the live view and Show SD the listing.
    // The disabled Download must neither act nor post any message.
    QTest::keyClick(w.showCameraButton, Qt::Key_Return);
    EXPECT_EQ(w.live->navigations.size(), 1) << "Show Cam ran";
    const qsizetype before = w.listing->navigations.size(); // the page that tells how to begin
    QTest::keyClick(w.showCardButton, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.listing->navigations.size(), before + 1) << "Show SD ran";
    ASSERT_FALSE(w.downloadButton->isEnabled());
    QTest::keyClick(w.downloadButton, Qt::Key_Return);
    EXPECT_TRUE(w.messages->errors.isEmpty() && w.messages->infos.isEmpty());
}

TEST_F(ComfortTest, TheFolderButtonIsInTheTabOrderRightAfterItsField)
{
    auto* button = w.folderField->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    QWidget* next = w.folderField->nextInFocusChain();
    // The walk skips widgets that take no tab focus and stops at the button or when it comes back
    // round to the field, so a chain without the button ends instead of looping forever.
    while (next != button && next != w.folderField && !(next->focusPolicy() & Qt::TabFocus)) {
        next = next->nextInFocusChain();
    }
    EXPECT_EQ(next, button);
}

TEST(CreditPage, TheReadmeBecomesAnHtmlPageWhoseLinksResolveBesideIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString readme = dir.filePath(u"README.md"_s);
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A heading, emphasis and a relative image link let the test see that Markdown was converted
    // and that relative paths resolve beside the README.
    file.write("# camsd\n\nSaves *recordings*.\n\n![window](docs/window.png)\n");
    file.close();
    const QString program = dir.filePath(u"home/"_s);
    ASSERT_TRUE(QDir().mkpath(program));

    const QString address = creditPage(readme, program);
    const QUrl url(address);
    ASSERT_TRUE(url.isLocalFile()) << address.toStdString();
    QFile page(url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains(u"<h1"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"# camsd"_s)) << "no raw Markdown";
    EXPECT_FALSE(html.contains(u"*recordings*"_s));
    // The base element points at the README's folder with a trailing slash, so docs/window.png
    // loads from that folder rather than from the program folder.
    EXPECT_TRUE(html.contains(u"<base href=\"%1/\">"_s.arg(QUrl::fromLocalFile(dir.path()).toString())));

    // A missing README and an empty path both give the blank page instead of an error.
    EXPECT_EQ(creditPage(dir.filePath(u"none.md"_s), program), u"about:blank"_s);
    EXPECT_EQ(creditPage({}, program), u"about:blank"_s);
}

} // namespace
