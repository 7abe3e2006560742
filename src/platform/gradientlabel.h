#pragma once
// A label on a horizontal gradient (white to grey unless told otherwise) that reports clicks, and
// Space or Return while it has the focus (the credit line).
#include <QColor>
#include <QLabel>

namespace camsd {

class GradientLabel : public QLabel
{
    Q_OBJECT
public:
    explicit GradientLabel(QWidget* parent = nullptr);

    void setGradient(const QColor& left, const QColor& right);
    QColor gradientLeft() const { return m_left; }
    QColor gradientRight() const { return m_right; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor m_left = Qt::white;
    QColor m_right = Qt::gray;
};

} // namespace camsd
