#pragma once
// Where the window's controls go: each keeps its design place, and its anchors decide how it
// follows the window's client area as that changes size.
#include "app/windowsize.h"

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace camsd {

// The client size the window's controls were placed for.
inline constexpr QSize DesignClientSize{984, 712};

enum class Anchor {
    AllSides,       // grows with the window in both directions
    TopRightBottom, // keeps its width and its distance to the right edge; grows tall
    RightBottom,    // keeps its size and its distances to the right and bottom edges
};

// The rectangle of a control placed at design for a client of designSize, in a client of size
// client. A size that would turn negative stays 0.
QRect anchoredRect(Anchor anchor, const QRect& design, const QSize& designSize, const QSize& client);

class Placement
{
public:
    explicit Placement(QSize designSize = DesignClientSize) : m_designSize(designSize) {}

    QSize designSize() const { return m_designSize; }
    // Puts widget at design (in its parent) and records it for later lay-outs.
    void place(QWidget* widget, const QRect& design, Anchor anchor);
    // Moves every recorded widget to its place for a client of size client.
    void layOut(const QSize& client) const;
    // The recorded widgets that are not hidden, as the window's size limits see them.
    std::vector<LaidOut> shownControls() const;

private:
    struct Entry
    {
        QWidget* widget;
        QRect design;
        Anchor anchor;
    };
    QSize m_designSize;
    std::vector<Entry> m_entries;
};

} // namespace camsd
