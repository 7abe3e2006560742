#include "platform/gradientlabel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace camsd {

GradientLabel::GradientLabel(QWidget* parent) : QLabel(parent) {}

void GradientLabel::setGradient(const QColor& left, const QColor& right)
{
    m_left = left;
    m_right = right;
    update();
}

void GradientLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, m_left);
        gradient.setColorAt(1, m_right);
        painter.fillRect(rect(), gradient);
    }
    QLabel::paintEvent(event);
}

void GradientLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace camsd
