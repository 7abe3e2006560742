#include "platform/desktopfont.h"

#include <algorithm>

namespace camsd {

double scaledPointSize(double described, const QFont& desktop)
{
    // A font set in pixels has no point size (-1): nothing to go by.
    const double desktopSize = desktop.pointSizeF();
    return described * std::max(1.0, desktopSize / UsualDesktopPointSize);
}

} // namespace camsd
