#pragma once
// The window's described fonts have fixed point sizes; a desktop set to a larger font for
// legibility must still get larger text.
#include <QFont>

namespace camsd {

// GNOME's default font size, the largest of the common desktops' defaults (KDE uses 10 pt,
// Qt's own fallback 9 pt): at or below it the described sizes stay as they are.
inline constexpr double UsualDesktopPointSize = 11;

// A described point size under the desktop's font: as described up to UsualDesktopPointSize,
// in proportion above it.
double scaledPointSize(double described, const QFont& desktop);

} // namespace camsd
