// The window's described colours under a light and a dark palette: every text keeps its contrast.
#include "app/fakes.h"

#include "platform/checklist.h"
#include "platform/gradientlabel.h"
#include "platform/palettecolours.h"
#include "settings/folders.h"
#include "support/palettes.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// The light theme's colours as a desktop hands them to Qt.
QPalette lightPalette()
{
    QPalette p;
    // Only the window and input roles are set here; every other role keeps the colour a default
    // QPalette gives it.
    p.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    return p;
}

// Sets the application's palette for one test and puts the one before back.
class PaletteScope
{
public:
    // The palette in force is taken before the new one is set, so the destructor restores what the
    // test found rather than the one it installed.
    explicit PaletteScope(const QPalette& p) : m_before(QApplication::palette())
    {
        QApplication::setPalette(p);
    }
    ~PaletteScope() { QApplication::setPalette(m_before); }
    // Copying is refused so that exactly one destructor puts the earlier palette back.
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;

private:
    QPalette m_before;
};

// One text colour paired with the colour it is drawn over, plus a label that names the pair when a
// check fails.
struct TextOn
{
    const char* what;
    QColor text;
    QColor background;
};

// Each text of the window on what it is drawn on.
QList<TextOn> textsOf(const fake::Window& w)
{
    QList<TextOn> texts;
    // Input widgets draw Text on Base; the widget named HTMLCheckList1 is reported as the list and
    // the others as fields.
    for (QWidget* field : std::initializer_list<QWidget*>{w.recordingList, w.folderField, w.addressField,
                                                          w.userField, w.passwordField}) {
        texts.append({field->objectName() == u"HTMLCheckList1"_s ? "the list" : "a field",
                      field->palette().color(QPalette::Text), field->palette().color(QPalette::Base)});
    }
    const QPalette window = w->palette();
    texts.append({"captions", window.color(QPalette::WindowText), window.color(QPalette::Window)});
    // The note is a label drawn straight on the window, so its own WindowText is measured against
    // the window's Window colour.
    const auto* note = w->findChild<QLabel*>(u"ListNote"_s);
    texts.append(
        {"the list note", note->palette().color(QPalette::WindowText), window.color(QPalette::Window)});
    // The mode box is judged against plain white because it sits over the camera's page, not over
    // the window.
    texts.append({"the mode box over the camera's white page",
                  w.snapshotModeBox->palette().color(QPalette::WindowText), QColor(Qt::white)});
    // The credit line is drawn on a gradient, so the midpoint of its two end colours stands in as
    // its background.
    texts.append({"the credit line", w.creditLabel->palette().color(QPalette::WindowText),
                  midpoint(w.creditLabel->gradientLeft(), w.creditLabel->gradientRight())});
    return texts;
}

TEST(Contrast, FollowsTheWcagRatio)
{
    // The ratio does not depend on argument order: black and white give 21 either way, and two
    // equal colours give 1.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(218, 218, 218), QColor(218, 218, 218)), 1.0, 0.001);
    // The case: white text on the described field grey.
    EXPECT_LT(contrastRatio(Qt::white, QColor(218, 218, 218)), 1.5);
    // On white, yellow falls short of the bound and blue reaches it, so blue is returned even
    // though black would score higher; the first candidate that reaches the bound wins, not the
    // strongest.
    EXPECT_EQ(readableOn(Qt::white, {Qt::yellow, Qt::blue, Qt::black}), QColor(Qt::blue));
    // Nothing reaches the bound: the nearest.
    EXPECT_EQ(readableOn(Qt::gray, {Qt::white, Qt::black}), QColor(Qt::black));
}

class ColoursTest : public ::testing::Test
{
protected:
    // Each test gets its own temporary program folder, so settings and the log written by one
    // window never reach another.
    QTemporaryDir home;
    fake::Window open() { return fake::openWindow(home.path() + u'/'); }
};

TEST_F(ColoursTest, UnderALightPaletteTheDescribedColoursStay)
{
    // The scope is made before the window opens, so the window is built under the light palette.
    const PaletteScope scope(lightPalette());
    auto w = open();
    EXPECT_EQ(w.addressField->palette().color(QPalette::Base), QColor(218, 218, 218));
    EXPECT_EQ(w.recordingList->palette().color(QPalette::Base), QColor(218, 218, 218));
    // Under a light palette, the fields, the list and the window keep the exact greys given for
    // them.
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(w.creditLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
    for (const TextOn& t : textsOf(w)) {
        EXPECT_GE(contrastRatio(t.text, t.background), MinimumContrast) << t.what;
    }
}

TEST_F(ColoursTest, UnderADarkPaletteEveryTextKeepsItsContrast)
{
    const PaletteScope scope(adwaitaDarkPalette());
    auto w = open();
    for (const TextOn& t : textsOf(w)) {
        EXPECT_GE(contrastRatio(t.text, t.background), MinimumContrast)
            << t.what << ": " << t.text.name().toStdString() << " on " << t.background.name().toStdString();
    }
    // Under a dark palette, the fields take the palette's own Base instead of the light grey,
    // which keeps light text readable.
    EXPECT_EQ(w.addressField->palette().color(QPalette::Base), adwaitaDarkPalette().color(QPalette::Base));
}

TEST_F(ColoursTest, AThemeSwitchedWhileOpenIsFollowed)
{
    // Here the window opens first and the palette changes afterwards, so the checks pass only if
    // the window reacts to a palette change while open.
    auto w = open();
    const PaletteScope scope(adwaitaDarkPalette());
    for (const TextOn& t : textsOf(w)) {
        EXPECT_GE(contrastRatio(t.text, t.background), MinimumContrast) << t.what;
    }
}

// A disabled Download or Play stays readable (the themes drew it at 1.58:1 and 2.4:1) while
// reading fainter than an enabled button.
TEST_F(ColoursTest, DisabledButtonsReadOnLightAndDark)
{
    for (const auto& [theme, palette] :
         {std::pair{"light", plainLightPalette()}, std::pair{"dark", adwaitaDarkPalette()}}) {
        // Each pass sets its theme and restores the previous palette when the iteration ends,
        // before the next theme is applied.
        const PaletteScope scope(palette);
        auto w = open();
        ASSERT_FALSE(w.downloadButton->isEnabled());
        const QPalette shown = w.downloadButton->palette();
        const QColor button = shown.color(QPalette::Disabled, QPalette::Button);
        // Disabled text is measured on the disabled button colour; it must reach the edge bound
        // yet stay below the active text's ratio on that same colour.
        const double disabled = contrastRatio(shown.color(QPalette::Disabled, QPalette::ButtonText), button);
        EXPECT_GE(disabled, MinimumEdgeContrast) << theme;
        EXPECT_LT(disabled, contrastRatio(shown.color(QPalette::Active, QPalette::ButtonText), button))
            << theme;
    }
}

// The lowest contrast of the middles of a box's four sides against the surface it lies on, as
// drawn on the screen.
double edgeContrast(const QImage& image, const QRect& box, const QColor& surface)
{
    const QPoint c = box.center();
    // Starting at 21, the highest ratio possible, means any sampled side lowers the result; a box
    // whose sides measure 3, 4, 2.5 and 5 returns 2.5.
    double lowest = 21;
    for (const QPoint side : {QPoint(box.left(), c.y()), QPoint(box.right(), c.y()), QPoint(c.x(), box.top()),
                              QPoint(c.x(), box.bottom())}) {
        lowest = std::min(lowest, contrastRatio(image.pixelColor(side), surface));
    }
    return lowest;
}

// The case: unticked boxes whose edge all but vanished (1.04:1 on the list in a dark
// theme, 1.21:1 for the options, 1.9:1 on the list in a light one).
TEST_F(ColoursTest, UntickedBoxesStandOutFromWhatTheyLieOnInLightAndDark)
{
    for (const auto& [theme, palette] :
         {std::pair{"light", lightPalette()}, std::pair{"dark", adwaitaDarkPalette()}}) {
        const PaletteScope scope(palette);
        auto w = open();
        // The window must be exposed before grabbing, so the grabbed image holds painted pixels.
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));

        // The viewport is grabbed because the tick box rectangle of row 0 is measured against the
        // list's Base inside it.
        QWidget* rows = w.recordingList->viewport();
        const QImage list = rows->grab().toImage();
        const QColor base = rows->palette().color(QPalette::Base);
        EXPECT_GE(edgeContrast(list, w.recordingList->tickBoxRect(0), base), MinimumEdgeContrast)
            << theme << ", the list";

        const std::pair<QCheckBox*, QColor> boxes[] = {
            {w.autoSaveBox, w->palette().color(QPalette::Window)},
            {w.autoClearBox, w->palette().color(QPalette::Window)},
            {w.autoCloseBox, w->palette().color(QPalette::Window)},
            {w.snapshotModeBox, QColor(Qt::white)}, // over the camera's page
        };
        for (const auto& [box, surface] : boxes) {
            ASSERT_FALSE(box->isChecked());
            // The image is first filled with the surface the box lies on, so after rendering,
            // pixels outside the indicator show that surface.
            QImage image(box->size(), QImage::Format_RGB32);
            image.fill(surface);
            box->render(&image, {}, {}, QWidget::DrawChildren);
            QStyleOptionButton option;
            option.initFrom(box);
            // The style supplies where the indicator sits inside the box, and edgeContrast samples
            // its four sides there.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            EXPECT_GE(edgeContrast(image, indicator, surface), MinimumEdgeContrast)
                << theme << ", " << box->objectName().toStdString();
        }
    }
}

} // namespace
