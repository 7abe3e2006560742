// Colours drawn from the theme's palette: the strip's hour ticks and disabled captions stand out
// (3:1) on light and dark palettes, and stay fainter than what is enabled.
#include "platform/palettecolours.h"
#include "support/palettes.h"

#include <gtest/gtest.h>

#include <string>

using namespace camsd;

namespace {

// A light and a dark theme are both checked, since a colour that stands out on one may not on the
// other.
const std::pair<const char*, QPalette> Themes[] = {{"light", plainLightPalette()},
                                                   {"dark", adwaitaDarkPalette()}};

TEST(PaletteColours, DisabledTextsStandOutFromWhatTheyLieOnButLessThanEnabledOnes)
{
    struct Place
    {
        const char* what;
        QPalette::ColorRole text;
        QPalette::ColorRole surface;
    };
    const Place places[] = {
        {"a button's caption", QPalette::ButtonText, QPalette::Button},
        {"a caption on the window", QPalette::WindowText, QPalette::Window},
        {"a field's text", QPalette::Text, QPalette::Base},
    };
    for (const auto& [theme, palette] : Themes) {
        // Each place is judged against the adjusted palette's own disabled surface. A change the
        // adjustment made to the surface would therefore be measured as well.
        const QPalette shown = withReadableDisabledText(palette, palette);
        for (const Place& p : places) {
            const std::string where = std::string(theme) + ", " + p.what;
            const QColor surface = shown.color(QPalette::Disabled, p.surface);
            const double before = contrastRatio(palette.color(QPalette::Disabled, p.text), surface);
            const double after = contrastRatio(shown.color(QPalette::Disabled, p.text), surface);
            const double enabled = contrastRatio(shown.color(QPalette::Active, p.text), surface);
            // This proves the theme's own disabled colour starts below 3:1. The adjustment is then
            // really exercised, and does not pass merely because the theme already reads.
            EXPECT_LT(before, MinimumEdgeContrast) << where << ": the theme's own";
            EXPECT_GE(after, MinimumEdgeContrast) << where;
            // Staying below the enabled text's contrast keeps disabled text looking disabled after
            // it was made readable.
            EXPECT_LT(after, enabled) << where << ": still reads as disabled";
        }
    }
}

TEST(PaletteColours, ADisabledTextThatReadsKeepsTheThemesColour)
{
    QPalette palette = adwaitaDarkPalette();
    // The test expects this grey to be kept exactly as given. That requires it to already reach
    // the edge contrast on the dark theme's button.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x99, 0x99, 0x99));
    EXPECT_EQ(withReadableDisabledText(palette, palette).color(QPalette::Disabled, QPalette::ButtonText),
              QColor(0x99, 0x99, 0x99));
    // Where even the enabled text falls short, the disabled one takes it: the nearest there is.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0x50, 0x50, 0x50));
    EXPECT_EQ(withReadableDisabledText(palette, palette).color(QPalette::Disabled, QPalette::ButtonText),
              QColor(0x50, 0x50, 0x50));
}

TEST(PaletteColours, TheFaintestLineThatStandsOut)
{
    struct Case
    {
        const char* what;
        QColor surface;
        QColor ink;
    };
    const Case cases[] = {
        {"dark strip", QColor(0x2d, 0x2d, 0x2d), QColor(0xee, 0xee, 0xec)},
        {"light strip", Qt::white, Qt::black},
        {"the described grey", QColor(218, 218, 218), Qt::black},
    };
    for (const Case& c : cases) {
        // The line must land in a band: at least MinimumEdgeContrast against the surface, yet
        // below MinimumContrast. It is tested on a dark, a white and a mid-grey surface.
        const QColor line = faintestOn(c.surface, c.ink);
        EXPECT_GE(contrastRatio(line, c.surface), MinimumEdgeContrast) << c.what;
        EXPECT_LT(contrastRatio(line, c.surface), MinimumContrast) << c.what << ": fainter than text";
    }
}

} // namespace
