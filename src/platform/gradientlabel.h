#pragma once
// A label on a horizontal gradient from white to grey that reports clicks (the credit line).
#include <QLabel>

namespace camsd {

class GradientLabel : public QLabel
{
    Q_OBJECT
public:
    explicit GradientLabel(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace camsd
