#include "platform/palettecolours.h"

#include <algorithm>
#include <cmath>

namespace camsd {

namespace {

double channel(float value)
{
    const double c = value;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, std::initializer_list<QColor> candidates)
{
    QColor best;
    double bestContrast = 0;
    for (const QColor& c : candidates) {
        const double contrast = contrastRatio(c, background);
        if (contrast >= MinimumContrast) {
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
    return QColor((x.red() + y.red()) / 2, (x.green() + y.green()) / 2, (x.blue() + y.blue()) / 2);
}

} // namespace camsd
