#pragma once
// Tick boxes drawn from the palette (tickBoxColours), so that an unticked box stays visible in
// every theme: in the check list's rows and, through TickBoxStyle, on the window's check boxes.
#include "platform/palettecolours.h"

#include <QColor>
#include <QProxyStyle>
#include <QRect>

class QPainter;

namespace camsd {

// Draws a tick box into box: ticked, not, or partly (a bar, for a box that stands for others).
void drawTickBox(QPainter& painter, const QRect& box, Qt::CheckState state, const TickBoxColours& colours);

// A check box's box and caption in tickBoxColours, on the check box's Window colour or, where
// it lies over something else (the camera's white page), on that surface.
class TickBoxStyle final : public QProxyStyle
{
public:
    explicit TickBoxStyle(const QColor& surface = {}) : m_surface(surface) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    TickBoxColours colours(const QPalette& palette) const;

    QColor m_surface;
};

} // namespace camsd
