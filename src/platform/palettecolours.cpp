/*
 * Computes WCAG relative luminance and contrast ratios, and uses them to pick, blend or keep
 * colours so that text and edges stay readable on a given surface. channel and luminance turn a
 * colour into luminance, and contrastRatio compares two colours. readableOn, backgroundFor and
 * faintestOn choose among candidates or along a blend. withReadableDisabledText and tickBoxColours
 * apply these choices to palette roles. Nothing is cached; every result comes from the colours
 * passed in.
 */
#include "platform/palettecolours.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace camsd {

namespace {

double channel(float value)
{
    const double c = value;
    // Linearises one sRGB channel given in 0..1. Values at or below 0.03928 are scaled linearly
    // and the rest follow the 2.4 power curve; for example, 0.5 gives about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // The weights sum to 1, so white gives 1 and black gives 0.
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 offsets keep the ratio finite against black: white on black is (1+0.05)/(0+0.05) =
    // 21, and equal luminances give 1. The order of a and b does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, std::initializer_list<QColor> candidates, double minimum)
{
    // Every ratio is at least 1 and so beats the starting 0. The result is therefore an invalid
    // default QColor only for an empty list.
    QColor best;
    double bestContrast = 0;
    for (const QColor& c : candidates) {
        const double contrast = contrastRatio(c, background);
        if (contrast >= minimum) {
            return c;
        }
        if (contrast > bestContrast) {
            best = c;
            bestContrast = contrast;
        }
    }
    return best;
}

QColor backgroundFor(const QColor& described, const QColor& text, const QColor& paletteBackground)
{
    return contrastRatio(described, text) >= MinimumContrast ? described : paletteBackground;
}

QColor midpoint(const QColor& a, const QColor& b)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    // Integer division rounds each channel down, so halfway between 255 and 0 is 127.
    return QColor((x.red() + y.red()) / 2, (x.green() + y.green()) / 2, (x.blue() + y.blue()) / 2);
}

QColor faintestOn(const QColor& surface, const QColor& ink, double minimum)
{
    const QColor s = surface.toRgb();
    const QColor x = ink.toRgb();
    constexpr int Steps = 40;
    for (int step = 1; step < Steps; ++step) {
        // Steps 1 to 39 run from surface toward ink, so neither end is tried inside the loop; step
        // 10 lies a quarter of the way. Each channel's offset truncates toward zero.
        const auto mix = [step](int from, int to) { return from + (to - from) * step / Steps; };
        const QColor c(mix(s.red(), x.red()), mix(s.green(), x.green()), mix(s.blue(), x.blue()));
        if (contrastRatio(c, surface) >= minimum) {
            return c;
        }
    }
    return ink;
}

QPalette withReadableDisabledText(QPalette palette, const QPalette& theme)
{
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> textOn[] = {
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
    };
    for (const auto& [text, surface] : textOn) {
        const QColor under = palette.color(QPalette::Disabled, surface);
        const QColor themed = theme.color(QPalette::Disabled, text);
        // The theme's disabled colour stays when it keeps MinimumEdgeContrast against the disabled
        // surface. Otherwise the faintest blend toward the active text colour that does is used.
        palette.setColor(QPalette::Disabled, text,
                         contrastRatio(themed, under) >= MinimumEdgeContrast
                             ? themed
                             : faintestOn(under, palette.color(QPalette::Active, text)));
    }
    return palette;
}

TickBoxColours tickBoxColours(const QPalette& palette, const QColor& surface, QPalette::ColorRole textRole)
{
    const QColor text = palette.color(textRole);
    const QColor ink = palette.color(QPalette::Text);
    const QColor fill = palette.color(QPalette::Base);
    // A softer edge than the text where it still stands out, as themes draw it.
    const QColor x = ink.toRgb();
    const QColor s = surface.toRgb();
    // blend lands 11/20 of the way from surface to ink: ink 255 over surface 0 gives 2805/20,
    // truncated to 140.
    const auto blend = [](int a, int b) { return b + (a - b) * 11 / 20; };
    const QColor softEdge(blend(x.red(), s.red()), blend(x.green(), s.green()), blend(x.blue(), s.blue()));
    // edge is held to MinimumEdgeContrast, while mark and text use the default MinimumContrast.
    // mark is judged against fill, edge and text against surface. Black and white come last in
    // each list, as fallbacks when the palette's own colours fall short.
    return {
        .edge = readableOn(surface, {softEdge, ink, text, Qt::black, Qt::white}, MinimumEdgeContrast),
        .fill = fill,
        .mark = readableOn(fill, {ink, Qt::black, Qt::white}),
        .text = readableOn(surface, {text, ink, Qt::black, Qt::white}),
    };
}

} // namespace camsd
