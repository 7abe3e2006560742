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
    if (!picture_.load(path, "JPG")) {
        picture_ = QImage();
    }
    update();
}

void PictureView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (picture_.isNull()) {
        return;
    }
    QSize size = picture_.size();
    if (size.width() > width() || size.height() > height()) {
        size.scale(this->size(), Qt::KeepAspectRatio);
    }
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
}

} // namespace camsd
