// Tick boxes and their captions drawn from the palette: in a light and a dark theme every box's
// edge stands out from what it lies on (3:1) and every tick and caption reads (4.5:1).
#include "platform/palettecolours.h"
#include "platform/tickbox.h"
#include "support/palettes.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace camsd;

namespace {

// The described light colours over the desktop's light theme.
QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, QColor(218, 218, 218));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

struct Place
{
    const char* what;
    QPalette::ColorRole surface; // NoRole: the camera's white page
    QPalette::ColorRole textRole;
};

const Place Places[] = {
    {"a list row", QPalette::Base, QPalette::Text},
    {"the selected list row", QPalette::Highlight, QPalette::HighlightedText},
    {"an option under the list", QPalette::Window, QPalette::WindowText},
    {"the mode box over the camera's page", QPalette::NoRole, QPalette::WindowText},
};

QColor surfaceOf(const QPalette& palette, const Place& place)
{
    return place.surface == QPalette::NoRole ? QColor(Qt::white) : palette.color(place.surface);
}

TEST(TickBoxColours, EveryEdgeStandsOutAndEveryTextReadsInLightAndDark)
{
    const std::pair<const char*, QPalette> palettes[] = {{"light", lightPalette()},
                                                         {"dark", adwaitaDarkPalette()}};
    for (const auto& [theme, palette] : palettes) {
        for (const Place& place : Places) {
            const QColor surface = surfaceOf(palette, place);
            const TickBoxColours c = tickBoxColours(palette, surface, place.textRole);
            const std::string where = std::string(theme) + ", " + place.what;
            EXPECT_GE(contrastRatio(c.edge, surface), MinimumEdgeContrast) << where;
            EXPECT_GE(contrastRatio(c.mark, c.fill), MinimumContrast) << where;
            EXPECT_GE(contrastRatio(c.text, surface), MinimumContrast) << where;
        }
    }
}

TEST(TickBoxColours, TheThemesOwnColoursStayWhereTheyRead)
{
    // An option's caption keeps the theme's text colour, the box its base.
    const QPalette dark = adwaitaDarkPalette();
    const TickBoxColours c = tickBoxColours(dark, dark.color(QPalette::Window), QPalette::WindowText);
    EXPECT_EQ(c.text, dark.color(QPalette::WindowText));
    EXPECT_EQ(c.fill, dark.color(QPalette::Base));
    EXPECT_EQ(c.mark, dark.color(QPalette::Text));
    // The edge is softer than the text where that still stands out.
    EXPECT_LT(contrastRatio(c.edge, dark.color(QPalette::Window)),
              contrastRatio(c.text, dark.color(QPalette::Window)));
}

// What drawTickBox puts on the screen is what the colours promise: the middle of each side of
// the box is its edge colour; a partly ticked box shows its bar in the tick's colour.
TEST(DrawTickBox, DrawsTheEdgeAndTheTickInTheirColours)
{
    for (const QPalette& palette : {lightPalette(), adwaitaDarkPalette()}) {
        const QColor surface = palette.color(QPalette::Window);
        const TickBoxColours c = tickBoxColours(palette, surface, QPalette::WindowText);
        for (const Qt::CheckState state : {Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked}) {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(surface);
            const QRect box(10, 10, 16, 16);
            {
                QPainter painter(&image);
                drawTickBox(painter, box, state, c);
            }
            const QPoint c0 = box.center();
            for (const QPoint side : {QPoint(box.left(), c0.y()), QPoint(box.right(), c0.y()),
                                      QPoint(c0.x(), box.top()), QPoint(c0.x(), box.bottom())}) {
                EXPECT_EQ(image.pixelColor(side), c.edge) << side.x() << "," << side.y();
            }
            EXPECT_EQ(image.pixelColor(box.left() + 3, box.top() + 3), c.fill);
            bool markShown = false;
            for (int y = box.top() + 2; y < box.bottom() - 1; ++y) {
                for (int x = box.left() + 2; x < box.right() - 1; ++x) {
                    markShown = markShown || image.pixelColor(x, y) == c.mark;
                }
            }
            EXPECT_EQ(markShown, state != Qt::Unchecked);
            // The third state is a bar through the middle, which the tick misses.
            EXPECT_EQ(image.pixelColor(box.center()) == c.mark, state == Qt::PartiallyChecked);
        }
    }
}

} // namespace
