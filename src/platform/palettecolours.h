#pragma once
// Colours the layout describes give way to the palette where they would lose contrast: a dark
// desktop theme turns the text white, and a fixed light background would then hide it.
#include <QColor>

#include <initializer_list>

namespace camsd {

// The contrast that readable text keeps against its background (WCAG, normal text).
inline constexpr double MinimumContrast = 4.5;

// The WCAG contrast ratio of two colours, from 1 (same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The first candidate that keeps MinimumContrast against background; when none does, the one
// that comes nearest.
QColor readableOn(const QColor& background, std::initializer_list<QColor> candidates);

// A described background stays when the text on it keeps MinimumContrast; else the palette's.
QColor backgroundFor(const QColor& described, const QColor& text, const QColor& paletteBackground);

// The colour halfway between a and b, where a centred text sits on a gradient from a to b.
QColor midpoint(const QColor& a, const QColor& b);

} // namespace camsd
