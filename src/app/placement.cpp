/*
 * Computes where an anchored control goes from its design rectangle and the difference between the
 * current and design client sizes. Placement sets each widget at its design place and records it,
 * and layOut later moves every recorded widget.
 */
#include "app/placement.h"

#include <QWidget>

namespace camsd {

QRect anchoredRect(Anchor anchor, const QRect& design, const QSize& designSize, const QSize& client)
{
    // Example: design 984x712 and client 1084x762 give dw 100 and dh 50, so an AllSides rect
    // {8,8,595,690} becomes 695x740.
    const int dw = client.width() - designSize.width();
    const int dh = client.height() - designSize.height();
    QRect r = design;
    switch (anchor) {
    case Anchor::AllSides:
        r.setSize({qMax(0, r.width() + dw), qMax(0, r.height() + dh)});
        break;
    case Anchor::TopRightBottom:
        r.moveLeft(r.left() + dw);
        r.setHeight(qMax(0, r.height() + dh));
        break;
    case Anchor::RightBottom:
        r.translate(dw, dh);
        break;
    }
    return r;
}

void Placement::place(QWidget* widget, const QRect& design, Anchor anchor)
{
    widget->setGeometry(design);
    m_entries.push_back({widget, design, anchor});
}

void Placement::layOut(const QSize& client) const
{
    for (const Entry& e : m_entries) {
        e.widget->setGeometry(anchoredRect(e.anchor, e.design, m_designSize, client));
    }
}

std::vector<LaidOut> Placement::shownControls() const
{
    std::vector<LaidOut> shown;
    for (const Entry& e : m_entries) {
        if (!e.widget->isHidden()) {
            shown.push_back({e.design, e.anchor == Anchor::AllSides, e.anchor != Anchor::RightBottom});
        }
    }
    return shown;
}

} // namespace camsd
