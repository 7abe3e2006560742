/*
 * Sizes the main window from its design layout: minimumWindowSize finds how far the window may
 * shrink before a control leaves the left or top edge or a growing control drops below the pane
 * size, and startGeometry and fitInto then set a first size and place inside the screen's
 * available area less the frame.
 */
#include "app/windowsize.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace camsd {

namespace {

// Room kept between a control and the window's left or top edge.
constexpr int EdgeRoom = 8;

} // namespace

QSize minimumWindowSize(const QSize& design, const std::vector<LaidOut>& controls, const QSize& pane)
{
    // How far the window may shrink (negative) in each direction.
    int dw = std::numeric_limits<int>::min();
    int dh = std::numeric_limits<int>::min();
    for (const LaidOut& c : controls) {
        // A control that keeps its distance to the right edge moves left as the window shrinks;
        // for example, one at left 20 allows EdgeRoom - 20 = -12, while a growing one 300 wide
        // with a pane of 200 allows -100, and the larger value, -12, wins.
        dw = std::max(dw, c.growsWide ? pane.width() - c.design.width() : EdgeRoom - c.design.left());
        dh = std::max(dh, c.growsTall ? pane.height() - c.design.height() : EdgeRoom - c.design.top());
    }
    if (controls.empty()) {
        return design;
    }
    // dw may come out positive, but the minimum never exceeds the design size.
    return {std::min(design.width(), design.width() + dw), std::min(design.height(), design.height() + dh)};
}

QRect startGeometry(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& frame)
{
    const QRect room = available.marginsRemoved(frame);
    const QSize size = wanted.expandedTo(minimum).boundedTo(room.size());
    QRect r(QPoint(), size);
    r.moveCenter(room.center());
    // Keeps the top-left, and with it the title bar, inside the room.
    r.moveTopLeft({std::max(r.left(), room.left()), std::max(r.top(), room.top())});
    return r;
}

void fitInto(QWidget& window, const QRect& available)
{
    const QRect r = startGeometry(window.size(), window.minimumSize(), available);
    // Qt would stretch the geometry back up to the minimum size, so the minimum is lowered first.
    window.setMinimumSize(window.minimumSize().boundedTo(r.size()));
    window.setGeometry(r);
}

void fitToScreen(QWidget& window)
{
    if (const QScreen* screen = window.screen()) {
        fitInto(window, screen->availableGeometry());
    }
}

} // namespace camsd
