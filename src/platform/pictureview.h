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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

} // namespace camsd
