/*
 * Draws one decoded JPEG centred on a palette-filled background, shrunk to fit but never enlarged,
 * with an optional caption plate over the top left corner. loadFromFileJpeg and setCaption store
 * their state and ask for a repaint; paintEvent draws the picture first and the caption over it.
 */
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
        // A null image makes paintEvent skip the picture, so a failed load shows no earlier one.
        m_picture = QImage();
    }
    update();
}

void PictureView::setCaption(const QString& caption)
{
    m_caption = caption;
    setAccessibleDescription(caption);
    update();
}

void PictureView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_picture.isNull()) {
        drawPicture();
    }
    if (m_caption.isEmpty()) {
        return;
    }
    // On a plate of the palette's colours, so that it reads on any picture.
    QPainter painter(this);
    // The plate is the text's bounds grown 4 px at each side and 2 px above and below, placed at
    // (4,4).
    const QRect text = fontMetrics().boundingRect(m_caption).adjusted(-4, -2, 4, 2);
    const QRect plate(QPoint(4, 4), text.size());
    painter.fillRect(plate, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(plate, Qt::AlignCenter, m_caption);
}

void PictureView::drawPicture()
{
    QSize size = m_picture.size();
    // A 1920x1080 picture in a 960x720 view scales to 960x540.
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
