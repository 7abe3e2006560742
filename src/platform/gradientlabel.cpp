/*
 * Paints a left-to-right gradient under an ordinary label and a focus rectangle over it while it
 * has focus. A left release inside it, or Space, Return or Enter, becomes clicked.
 */
#include "platform/gradientlabel.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace camsd {

// A link that only a mouse could follow would shut keyboard users out.
GradientLabel::GradientLabel(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void GradientLabel::setGradient(const QColor& left, const QColor& right)
{
    m_left = left;
    m_right = right;
    update();
}

void GradientLabel::paintEvent(QPaintEvent* event)
{
    {
        // This painter is closed in its own block before QLabel paints, because a widget allows
        // only one active painter at a time.
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, m_left);
        gradient.setColorAt(1, m_right);
        painter.fillRect(rect(), gradient);
    }
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void GradientLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Keypad Enter arrives with KeypadModifier, so that modifier is allowed alongside none;
        // any other modified key falls through to the label.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            Q_EMIT clicked();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void GradientLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the label, after the pointer moved off it, emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace camsd
