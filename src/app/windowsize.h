#pragma once
// The window's size limits: the smallest size at which every control stays whole and usable, and
// a first size and place that fit the screen's available area at any display scale.
#include <QMargins>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace camsd {

// A control's place at the design size, and whether it grows with the window.
struct LaidOut
{
    QRect design;
    bool growsWide = false; // else it keeps its distance to the right edge
    bool growsTall = false; // else it keeps its distance to the bottom edge
};

// The smallest size at which no control leaves the window on the left or top, and every
// control that grows keeps at least `pane` of width and height.
QSize minimumWindowSize(const QSize& design, const std::vector<LaidOut>& controls, const QSize& pane);

// The window manager's frame, a generous guess before the window is shown: the title bar must
// stay on screen.
inline constexpr QMargins FrameAllowance{8, 40, 8, 8};

// The wanted size, shrunk to the available area less the frame (the minimum yields to it), and
// centred there.
QRect startGeometry(const QSize& wanted, const QSize& minimum, const QRect& available,
                    const QMargins& frame = FrameAllowance);

// Gives the window its start geometry in `available`, lowering its minimum size if the area is
// smaller still.
void fitInto(QWidget& window, const QRect& available);

// fitInto the available area of the window's screen.
void fitToScreen(QWidget& window);

} // namespace camsd
