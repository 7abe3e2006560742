#pragma once
// Colours the layout describes give way to the palette where they would lose contrast: a dark
// desktop theme turns the text white, and a fixed light background would then hide it.
#include <QColor>
#include <QPalette>

#include <initializer_list>

namespace camsd {

// The contrast that readable text keeps against its background (WCAG, normal text).
inline constexpr double MinimumContrast = 4.5;
// The contrast that a control's edge keeps against what surrounds it (WCAG, non-text).
inline constexpr double MinimumEdgeContrast = 3.0;

// The WCAG contrast ratio of two colours, from 1 (same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The first candidate that keeps minimum against background; when none does, the one that comes
// nearest.
QColor readableOn(const QColor& background, std::initializer_list<QColor> candidates,
                  double minimum = MinimumContrast);

// A described background stays when the text on it keeps MinimumContrast; else the palette's.
QColor backgroundFor(const QColor& described, const QColor& text, const QColor& paletteBackground);

// The colour halfway between a and b, where a centred text sits on a gradient from a to b.
QColor midpoint(const QColor& a, const QColor& b);

// The faintest colour on the way from surface to ink that keeps minimum against surface: a line
// that must be seen without competing with the text beside it. ink when even ink falls short.
QColor faintestOn(const QColor& surface, const QColor& ink, double minimum = MinimumEdgeContrast);

// The palette with the theme's disabled texts, raised to MinimumEdgeContrast against what they lie
// on where the theme draws them fainter: still fainter than enabled text, but readable.
QPalette withReadableDisabledText(QPalette palette, const QPalette& theme);

// What a tick box and its caption are drawn with. Themes draw an unticked box with an edge
// barely apart from its surroundings (1.04:1 in a dark theme), so it is drawn from these instead.
struct TickBoxColours
{
    QColor edge; // keeps MinimumEdgeContrast against the surface
    QColor fill; // inside the box
    QColor mark; // the tick, keeps MinimumContrast against fill
    QColor text; // the caption, keeps MinimumContrast against the surface
};

// The colours of a tick box lying on surface, from the palette of its widget; textRole is the
// role its caption would take by default.
TickBoxColours tickBoxColours(const QPalette& palette, const QColor& surface, QPalette::ColorRole textRole);

} // namespace camsd
