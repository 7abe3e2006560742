#include "platform/pictureview.h"

#include <QPaintEvent>
#include <QPainter>

namespace camsd {

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void PictureView::loadFromFileJpeg(const QString& path)
{
    if (!m_picture.load(path, "JPG")) {
        m_picture = QImage();
    }
    update();
}

void PictureView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_picture.isNull()) {
        return;
    }
    QSize size = m_picture.size();
    if (size.width() > width() || size.height() > height()) {
        size.scale(this->size(), Qt::KeepAspectRatio);
    }
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

} // namespace camsd
