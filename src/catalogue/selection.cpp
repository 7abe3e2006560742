/*
 * A list model whose row 0 is "Select all" and whose rows from 1 on are entries, each with a tick
 * kept in m_rows. Every change to the entries' ticks ends in followEntries, which derives row 0's
 * tick and its partial state (m_someChecked) from the entries. The one flow the other way is
 * checkClick(0), which copies row 0's tick onto every entry through setRange. mouseDown keeps the
 * Shift anchor between presses.
 */
#include "catalogue/selection.h"

#include "common/textrules.h"

namespace camsd {

int SelectionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SelectionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !exists(index.row())) {
        return {};
    }
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case Qt::CheckStateRole:
        // The partial state outranks row 0's stored tick, which followEntries leaves false while
        // only some entries are ticked.
        if (index.row() == 0 && m_someChecked) {
            return Qt::PartiallyChecked;
        }
        return row.checked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags SelectionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void SelectionModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_someChecked = false;
    endResetModel();
}

void SelectionModel::addRow(const QString& text)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(Row{text, false});
    endInsertRows();
    // A new unticked entry can turn a fully ticked "Select all" into a partial one.
    followEntries();
}

void SelectionModel::reset()
{
    beginResetModel();
    m_rows.clear();
    m_rows.append(Row{SelectAllRow, false});
    m_someChecked = false;
    endResetModel();
}

void SelectionModel::removeRowsNotContaining(const QString& folderPath)
{
    // From the last row down, each run of neighbouring rows to remove goes in one step.
    int row = int(m_rows.size()) - 1;
    while (row >= 1) {
        if (text::contains(m_rows[row].text, folderPath)) {
            --row;
            continue;
        }
        const int last = row;
        // Example: rows 0..5 where only 3 and 4 lack the path. Row 5 stays and row becomes 4. This
        // loop stops at row 2, and rows 3..4 go, a count of 4 - 2 = 2. The row >= 1 test keeps row
        // 0 out of every run.
        while (row >= 1 && !text::contains(m_rows[row].text, folderPath)) {
            --row;
        }
        beginRemoveRows({}, row + 1, last);
        m_rows.remove(row + 1, last - row);
        endRemoveRows();
    }
    followEntries();
}

QString SelectionModel::text(int row) const
{
    return exists(row) ? m_rows[row].text : QString();
}

bool SelectionModel::isChecked(int row) const
{
    return exists(row) && m_rows[row].checked;
}

void SelectionModel::setChecked(int row, bool checked)
{
    // An unchanged tick sends no notification and leaves row 0 untouched.
    if (!exists(row) || m_rows[row].checked == checked) {
        return;
    }
    m_rows[row].checked = checked;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::CheckStateRole});
    // Row 0 set from code is the user's "Select all"; checkClick hands it on to the entries.
    if (row > 0) {
        followEntries();
    }
}

void SelectionModel::toggle(int row)
{
    setChecked(row, !isChecked(row));
}

void SelectionModel::setRange(int from, int to, bool checked)
{
    from = qMax(from, 0);
    // With no entries, to is 0 or less, so the loop can tick at most row 0. followEntries then
    // rewrites row 0 from the entries anyway.
    to = qMin(to, int(m_rows.size()) - 1);
    bool changed = false;
    for (int r = from; r <= to; ++r) {
        // The check is made before the assignment, so changed records whether any row really
        // flipped.
        changed = changed || m_rows[r].checked != checked;
        m_rows[r].checked = checked;
    }
    // One notification for the range: a "Select all" over thousands of rows repaints once.
    if (changed) {
        Q_EMIT dataChanged(index(from), index(to), {Qt::CheckStateRole});
    }
    followEntries();
}

void SelectionModel::followEntries()
{
    if (m_rows.size() < 2) {
        m_someChecked = false;
        return;
    }
    const qsizetype ticked = checkedRows().size();
    // Example: with 4 rows there are 3 entries. 3 ticked gives all; 1 or 2 ticked gives some; 0
    // ticked gives neither.
    const bool all = ticked == m_rows.size() - 1;
    const bool some = ticked > 0 && !all;
    // Nothing to repaint when row 0 already shows this state.
    if (m_rows[0].checked == all && m_someChecked == some) {
        return;
    }
    m_rows[0].checked = all;
    m_someChecked = some;
    const QModelIndex selectAll = index(0);
    Q_EMIT dataChanged(selectAll, selectAll, {Qt::CheckStateRole});
}

bool SelectionModel::checkClick(int index)
{
    if (index == 0) {
        // setRange ends in followEntries, so row 0 is recomputed from the ticks it has just
        // copied.
        setRange(1, int(m_rows.size()) - 1, isChecked(0));
    }
    return !checkedRows().isEmpty();
}

void SelectionModel::mouseDown(int itemIndex, bool shift)
{
    m_clickIndex = itemIndex;
    // A press on no row (-1) or on "Select all" is recorded as the click but never becomes the
    // anchor.
    if (m_clickIndex < 1) {
        return;
    }
    if (shift) {
        // A range that reaches past the last row (the anchor outlives a refill) stops there.
        setRange(qMin(m_clickIndex, m_anchorIndex), qMax(m_clickIndex, m_anchorIndex), true);
        setChecked(m_clickIndex, true);
    }
    m_anchorIndex = m_clickIndex;
}

QList<int> SelectionModel::checkedRows() const
{
    QList<int> rows;
    // Starts at 1: row 0 is never counted as an entry.
    for (int r = 1; r < m_rows.size(); ++r) {
        if (m_rows[r].checked) {
            rows.append(r);
        }
    }
    return rows;
}

} // namespace camsd
