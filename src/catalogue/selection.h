#pragma once
// The selection list: row 0 is "Select all", the rows from 1 on are the entries (server paths),
// each with a tick; the rules for "Select all", Shift ranges and the Download/Play buttons.
#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace camsd {

inline const QString SelectAllRow = QStringLiteral("<b><u>Select all</u></b>");

class SelectionModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole: the row's text (light markup included); Qt::CheckStateRole: its tick, for
    // row 0 Qt::PartiallyChecked while some entries but not all are ticked.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void clear();
    void addRow(const QString& text); // appended, unticked
    void reset();                     // clear() and the "Select all" row
    // The folder filter: rows from the last down to row 1 whose text does not contain
    // folderPath are removed; row 0 is never examined. An empty path is contained nowhere.
    void removeRowsNotContaining(const QString& folderPath);

    QString text(int row) const;
    // Row 0 is ticked while every entry is (as the user left it while there are none).
    bool isChecked(int row) const;
    // Sets a tick from code: views repaint, but it is no check notification (checkClick is not
    // run). Rows that do not exist are left alone.
    void setChecked(int row, bool checked);
    // The user's toggle of a tick; the caller then runs checkClick for that row.
    void toggle(int row);
    // The check rule after the tick of row index changed: index 0 copies row 0's tick to every
    // entry. Returns whether Download and Play are enabled: at least one entry is ticked.
    bool checkClick(int index);
    // The press rule, after the list made itemIndex its current row (-1: none). With shift, the
    // rows between the anchor and itemIndex are ticked (cut at the last row); a press on an
    // entry makes it the anchor.
    void mouseDown(int itemIndex, bool shift);
    int clickIndex() const { return m_clickIndex; }
    void setClickIndex(int index) { m_clickIndex = index; }
    int anchorIndex() const { return m_anchorIndex; }
    QList<int> checkedRows() const; // ticked rows from 1 on, ascending

private:
    struct Row
    {
        QString text;
        bool checked = false;
    };
    bool exists(int row) const { return row >= 0 && row < m_rows.size(); }
    void setRange(int from, int to, bool checked); // cut to the rows that exist
    // Row 0 shows what the entries hold, however their ticks changed.
    void followEntries();

    QList<Row> m_rows;
    int m_clickIndex = 0;
    int m_anchorIndex = 0;
    bool m_someChecked = false; // row 0's third state: some entries ticked, not all
};

} // namespace camsd
