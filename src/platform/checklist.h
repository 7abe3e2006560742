#pragma once
// The selection list on screen: rows of light markup (bold, underline), a tick box per row.
#include <QListView>
#include <QRect>

class QAbstractProxyModel;

namespace camsd {

class SelectionModel;

class HtmlCheckList : public QListView
{
    Q_OBJECT
public:
    explicit HtmlCheckList(QWidget* parent = nullptr);

    // Shows rows; the view's model() is a stand-in with the same row numbers.
    void setRows(SelectionModel* rows);
    SelectionModel* rows() const { return m_rows; }
    // The current row, -1 when there is none.
    int itemIndex() const;
    // Where the tick box of a row lies, in viewport coordinates.
    QRect tickBoxRect(int row) const;
    // Keeps the rows clear of a band of height at the list's bottom, where something lies over it.
    void setBottomMargin(int height) { setViewportMargins(0, 0, 0, height); }

Q_SIGNALS:
    // A left press on a row, after it became the current row and before its tick may toggle.
    void mouseDown(Qt::KeyboardModifiers modifiers);
    // The user changed the tick of a row; the tick has already changed.
    void checkClick(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void press(QMouseEvent* event);

    SelectionModel* m_rows = nullptr;
    // The rows as the view shows them: the same rows, with the plain words for screen readers.
    QAbstractProxyModel* m_shownRows = nullptr;
    // The current row while the list has no focus, which it takes back with the focus.
    int m_restRow = -1;
};

} // namespace camsd
