/*
 * Paints tick boxes from a TickBoxColours set: drawTickBox draws a rounded box in the edge and
 * fill colours, then a tick or a bar in the mark colour, scaled to the box's size. TickBoxStyle
 * sends only the check-box indicator and the check-box label through this, with colours from
 * tickBoxColours over its own surface or, if none was given, the palette's Window colour; every
 * other element is left to the base style.
 */
#include "platform/tickbox.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace camsd {

void drawTickBox(QPainter& painter, const QRect& box, Qt::CheckState state, const TickBoxColours& colours)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel antialiased edge falls on pixel centres and stays
    // sharp.
    const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colours.edge, 1));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(r, 2, 2);
    const qreal w = r.width();
    const qreal h = r.height();
    if (state == Qt::PartiallyChecked) {
        // The stroke grows with the box, never below 1.5: a 13-pixel box gives r 12 wide, and 12 /
        // 7 is about 1.71.
        painter.setPen(QPen(colours.mark, std::max<qreal>(1.5, w / 7), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(r.left() + w * 0.25, r.center().y()),
                         QPointF(r.right() - w * 0.25, r.center().y()));
    } else if (state == Qt::Checked) {
        QPainterPath tick;
        // The tick's three points are fractions of the box, so it scales with any size.
        tick.moveTo(r.left() + w * 0.22, r.top() + h * 0.52);
        tick.lineTo(r.left() + w * 0.42, r.top() + h * 0.72);
        tick.lineTo(r.left() + w * 0.78, r.top() + h * 0.28);
        painter.setPen(
            QPen(colours.mark, std::max<qreal>(1.5, w / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without a brush the open path would be filled as well as stroked.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    painter.restore();
}

TickBoxColours TickBoxStyle::colours(const QPalette& palette) const
{
    return tickBoxColours(palette, m_surface.isValid() ? m_surface : palette.color(QPalette::Window),
                          QPalette::WindowText);
}

void TickBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox || painter == nullptr) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // State_On is tested first, so it wins should both flags be set.
    const Qt::CheckState state = (option->state & State_On) != 0         ? Qt::Checked
                                 : (option->state & State_NoChange) != 0 ? Qt::PartiallyChecked
                                                                         : Qt::Unchecked;
    drawTickBox(*painter, option->rect, state, colours(option->palette));
}

void TickBoxStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element != CE_CheckBoxLabel) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A copy with WindowText swapped for the colour readable on the same surface as the box; the
    // caller's option is left untouched.
    QStyleOptionButton readable = *button;
    readable.palette.setColor(QPalette::WindowText, colours(option->palette).text);
    QProxyStyle::drawControl(element, &readable, painter, widget);
}

} // namespace camsd
