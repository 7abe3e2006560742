#pragma once
// A check box whose caption has a run of blanks for a field that lies over it: the words after
// the blanks are drawn clear of that field, whatever the font's metrics.
#include <QCheckBox>
#include <QPointer>

namespace camsd {

class GapCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit GapCheckBox(const QString& text, QWidget* parent = nullptr);

    // A sibling widget lying over the caption's blanks.
    void setGapField(QWidget* field) { m_field = field; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_field;
};

} // namespace camsd
