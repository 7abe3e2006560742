#pragma once
// The download folder field: an entry field with a browse button that opens a folder picker.
#include <QFileDialog>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPointer>

namespace camsd {

class DirectoryEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DirectoryEdit(QWidget* parent = nullptr);

    // The folder picker while it is open; null otherwise. Its answer sets the field.
    QFileDialog* picker() const { return m_picker.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browse();

    QPointer<QFileDialog> m_picker;
    QFocusFrame* m_focusRing = nullptr; // round the folder button while it has the focus
};

} // namespace camsd
