#pragma once
// The picture view of the snapshot preview: shows one JPG, shrunk to fit when it is larger than
// the view, never enlarged. It may carry child widgets (the window's "next" button).
#include <QImage>
#include <QString>
#include <QWidget>

namespace camsd {

class PictureView : public QWidget
{
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // A file that cannot be decoded leaves the view empty, without a message.
    void loadFromFileJpeg(const QString& path);
    // A line shown over the picture's top left corner (its name, its place among the shown ones).
    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawPicture();

    QImage m_picture;
    QString m_caption;
};

} // namespace camsd
