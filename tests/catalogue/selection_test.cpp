/*
 * Tests SelectionModel, a list model whose row 0 is a "Select all" row and whose later rows are
 * file entries with ticks. While there are entries, row 0's shown state follows them: Checked when
 * all are ticked, PartiallyChecked when some are, Unchecked when none are. checkClick(0) copies
 * row 0's tick to every entry, and checkClick reports whether any entry is ticked. mouseDown
 * records a click index and an anchor, and a Shift press ticks the rows between them. The tests
 * also check the ranges sent in dataChanged and rowsAboutToBeRemoved, and that the folder filter
 * keeps ticks.
 */
#include "catalogue/selection.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// "Select all" and entries 1..count.
void fill(SelectionModel& model, int count, const QString& day = u"20261211"_s)
{
    // reset empties the list down to row 0 alone, so each fill starts a fresh listing.
    model.reset();
    for (int i = 1; i <= count; ++i) {
        // Entries are named P1.avi, P2.avi and so on under the day folder. With the default day, a
        // filter on "/sd/20261211/" keeps every filled entry.
        model.addRow(u"/sd/%1/record000/P%2.avi"_s.arg(day).arg(i));
    }
}

// Inclusive on both ends: range(3, 7) gives 3, 4, 5, 6, 7, and from > to gives an empty list.
QList<int> range(int from, int to)
{
    QList<int> rows;
    for (int r = from; r <= to; ++r) {
        rows.append(r);
    }
    return rows;
}

} // namespace

TEST(SelectionModel, ResetLeavesTheSelectAllRowAndEntriesFollowItUnticked)
{
    SelectionModel model;
    // A new model has no rows at all, not even row 0, until reset or fill.
    EXPECT_EQ(model.rowCount(), 0);
    fill(model, 2);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.text(0), u"<b><u>Select all</u></b>"_s);
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), u"/sd/20261211/record000/P2.avi"_s);
    EXPECT_EQ(model.data(model.index(2), Qt::CheckStateRole), QVariant(Qt::Unchecked));
    model.setChecked(2, true);
    EXPECT_EQ(model.data(model.index(2), Qt::CheckStateRole), QVariant(Qt::Checked));
    // Rows that do not exist read as empty and unticked and cannot be ticked.
    model.setChecked(3, true);
    EXPECT_EQ(model.text(3), QString());
    EXPECT_FALSE(model.isChecked(-1));
    EXPECT_EQ(model.checkedRows(), QList<int>{2});
    // Unlike reset, clear also removes row 0.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(SelectionModel, SelectAllCopiesRowZerosTickToEveryEntry)
{
    SelectionModel model;
    fill(model, 5);
    // Ticking row 0 alone changes no entry; checkClick(0) does the copying and returns true
    // because entries are now ticked.
    model.setChecked(0, true);
    EXPECT_TRUE(model.checkClick(0));
    EXPECT_EQ(model.checkedRows(), range(1, 5));

    model.setChecked(0, false);
    EXPECT_FALSE(model.checkClick(0));
    EXPECT_TRUE(model.checkedRows().isEmpty());

    // Without entries there is nothing to enable.
    fill(model, 0);
    model.setChecked(0, true);
    EXPECT_FALSE(model.checkClick(0));
}

TEST(SelectionModel, ButtonsFollowTheEntriesTicksNotRowZeros)
{
    SelectionModel model;
    fill(model, 5);
    // Row 5 is the last of rows 0..5, which checks that the scan for ticked entries includes the
    // end of the list.
    model.toggle(5);
    EXPECT_TRUE(model.checkClick(5)) << "the last row counts";
    model.toggle(5);
    EXPECT_FALSE(model.checkClick(5));
    EXPECT_FALSE(model.isChecked(5));

    // Row 0's tick outside a "Select all" enables nothing; only index 0 copies it.
    model.setChecked(0, true);
    // checkClick on an entry row does not copy row 0's tick.
    EXPECT_FALSE(model.checkClick(3));
    EXPECT_TRUE(model.checkedRows().isEmpty());
}

TEST(SelectionModel, ShiftPressesTickRangesFromTheAnchor)
{
    SelectionModel model;
    fill(model, 10);
    // A plain press only moves the anchor.
    model.mouseDown(3, false);
    EXPECT_EQ(model.anchorIndex(), 3);
    EXPECT_TRUE(model.checkedRows().isEmpty()) << "a plain press ticks nothing";

    // A Shift press ticks every row from the anchor to the pressed row inclusive, here 3..7, and
    // then moves the anchor to the pressed row.
    model.mouseDown(7, true);
    EXPECT_EQ(model.checkedRows(), range(3, 7));
    EXPECT_EQ(model.anchorIndex(), 7);

    // Unticked in between: the next range ticks it again, and never unticks anything.
    model.setChecked(6, false);
    // The range 5..7 ticks row 6 again; the rows outside it keep their ticks.
    model.mouseDown(5, true);
    EXPECT_EQ(model.checkedRows(), range(3, 7));
    EXPECT_EQ(model.anchorIndex(), 5);

    // Here the pressed row is above the anchor, so the range runs 2..5; its direction does not
    // matter.
    model.mouseDown(2, true);
    EXPECT_EQ(model.checkedRows(), range(2, 7));
    EXPECT_EQ(model.anchorIndex(), 2);
    EXPECT_EQ(model.clickIndex(), 2);
    EXPECT_FALSE(model.isChecked(0));

    // On the anchor row itself only that row.
    model.mouseDown(9, false);
    model.mouseDown(9, true);
    EXPECT_EQ(model.checkedRows(), range(2, 7) << 9);
}

TEST(SelectionModel, TheAnchorStartsAtZeroSoAFirstShiftPressTicksRowZeroToo)
{
    SelectionModel model;
    EXPECT_EQ(model.anchorIndex(), 0);
    fill(model, 10);
    model.setChecked(8, true);
    // With the anchor still at 0 the range is 0..4. Entries 1..4 get ticked and 8 stays ticked, so
    // 5 of 10 entries are ticked.
    model.mouseDown(4, true);
    EXPECT_EQ(model.checkedRows(), range(1, 4) << 8);
    // Row 0 then shows what the entries hold: some ticked, not all.
    EXPECT_FALSE(model.isChecked(0));
    EXPECT_EQ(model.data(model.index(0), Qt::CheckStateRole), QVariant(Qt::PartiallyChecked));
    EXPECT_EQ(model.anchorIndex(), 4);
}

TEST(SelectionModel, APressOnRowZeroOrNoRowMovesNoAnchorAndTicksNothing)
{
    SelectionModel model;
    fill(model, 5);
    model.mouseDown(3, false);
    // All four pairs of row 0 or -1, with and without Shift: each press records the click index
    // but leaves anchor 3 and every tick unchanged.
    for (const int row : {0, -1}) {
        for (const bool shift : {false, true}) {
            model.mouseDown(row, shift);
            EXPECT_EQ(model.clickIndex(), row);
            EXPECT_EQ(model.anchorIndex(), 3);
            EXPECT_FALSE(model.isChecked(0));
            EXPECT_TRUE(model.checkedRows().isEmpty());
        }
    }
}

TEST(SelectionModel, AnAnchorPastTheEndAfterARefillIsCutAtTheLastRow)
{
    SelectionModel model;
    fill(model, 12);
    model.mouseDown(10, false);
    // The refill leaves rows 0..4 while the anchor stays at 10.
    fill(model, 4);
    EXPECT_EQ(model.anchorIndex(), 10) << "kept across the refill";

    // Collects every dataChanged range so that, after the press, each one can be checked to lie
    // inside the rows that exist.
    QList<std::pair<int, int>> changed;
    QObject::connect(&model, &SelectionModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         changed.append({first.row(), last.row()});
                     });
    // The range 2..10 is cut to 2..4.
    model.mouseDown(2, true);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.checkedRows(), range(2, 4));
    EXPECT_EQ(model.anchorIndex(), 2);
    for (const auto& [first, last] : changed) {
        EXPECT_TRUE(first >= 0 && first <= last && last < model.rowCount()) << first << ".." << last;
    }
}

// "Select all" follows the entries however their ticks change: the user's clicks, a Shift range,
// ticks set from code (a drag over the timeline), the folder filter, rows added to a full list.
TEST(SelectionModel, SelectAllFollowsTheEntriesTicks)
{
    using Step = std::function<void(SelectionModel&)>;
    // All cases run in order on one model, so each step starts from the state the previous one
    // left.
    struct Case
    {
        const char* name;
        Step step;
        Qt::CheckState shown;
    };
    // Stands for a user click on row 0: toggle flips its tick, then checkClick(0) copies it to the
    // entries.
    const auto selectAll = [](SelectionModel& m) {
        m.toggle(0);
        m.checkClick(0);
    };
    // Toggles an entry and calls checkClick as a click would; depending on its state, it ticks or
    // unticks that entry.
    const auto untick = [](int row) {
        return [row](SelectionModel& m) {
            m.toggle(row);
            m.checkClick(row);
        };
    };
    const auto tickRows = [](int from, int to) {
        return [from, to](SelectionModel& m) {
            for (int r = from; r <= to; ++r) {
                m.setChecked(r, true);
            }
        };
    };
    // Trace from five unticked entries: Select all ticks 5 of 5; toggling 3 leaves 4; Select all
    // from the partial state ticks 5; Select all again clears all; toggling 2 twice goes to 1 and
    // then 0. The drag ticks 5 of 5; an added unticked entry makes 5 of 6; the filter removes it
    // (its folder is /sd/x/), leaving 5 of 5. A Shift press on row 3 of a six-entry refill, anchor
    // 0, ticks 3 of 6.
    const Case cases[] = {
        {"Select all", selectAll, Qt::Checked},
        {"an entry unticked after Select all", untick(3), Qt::PartiallyChecked},
        {"Select all again from the third state", selectAll, Qt::Checked},
        {"Select all when all are ticked", selectAll, Qt::Unchecked},
        {"one entry ticked", untick(2), Qt::PartiallyChecked},
        {"the last entry unticked", untick(2), Qt::Unchecked},
        {"a drag ticking every entry", tickRows(1, 5), Qt::Checked},
        {"an entry added to a full list", [](SelectionModel& m) { m.addRow(u"/sd/x/P6.avi"_s); },
         Qt::PartiallyChecked},
        {"the unticked entries filtered away",
         [](SelectionModel& m) { m.removeRowsNotContaining(u"/sd/20261211/"_s); }, Qt::Checked},
        {"a Shift range from row 0 over part of the list",
         [](SelectionModel& m) {
             fill(m, 6);
             m.mouseDown(3, true);
         },
         Qt::PartiallyChecked},
        {"a new listing", [](SelectionModel& m) { fill(m, 2); }, Qt::Unchecked},
    };
    SelectionModel model;
    fill(model, 5);
    // Counts notifications whose range starts at row 0, so every step that leaves row 0 ticked or
    // partial must repaint it.
    int rowZeroChanges = 0;
    QObject::connect(&model, &SelectionModel::dataChanged, [&](const QModelIndex& first, const QModelIndex&) {
        rowZeroChanges += first.row() == 0 ? 1 : 0;
    });
    for (const Case& c : cases) {
        const int before = rowZeroChanges;
        c.step(model);
        EXPECT_EQ(model.data(model.index(0), Qt::CheckStateRole), QVariant(c.shown)) << c.name;
        EXPECT_EQ(model.isChecked(0), c.shown == Qt::Checked) << c.name;
        EXPECT_EQ(model.checkedRows().isEmpty(), c.shown == Qt::Unchecked) << c.name;
        if (c.shown != Qt::Unchecked) {
            EXPECT_GT(rowZeroChanges, before) << c.name << ": the view repaints row 0";
        }
    }
}

TEST(SelectionModel, SelectAllOnAListWithoutEntriesKeepsTheUsersTick)
{
    SelectionModel model;
    // With no entries, row 0's shown state cannot follow any entries.
    fill(model, 0);
    model.toggle(0);
    EXPECT_FALSE(model.checkClick(0));
    // The user's own tick on row 0 stays even though checkClick found nothing to enable.
    EXPECT_TRUE(model.isChecked(0));
}

TEST(SelectionModel, TickChangesReachViewsWithoutACheckNotification)
{
    SelectionModel model;
    fill(model, 3);
    int changes = 0;
    QObject::connect(&model, &SelectionModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex&, const QList<int>& roles) {
                         EXPECT_TRUE(roles.contains(Qt::CheckStateRole));
                         // Row 0 follows in a notification of its own.
                         changes += first.row() == 2 ? 1 : 0;
                     });
    model.setChecked(2, true);
    EXPECT_EQ(changes, 1);
    model.setChecked(2, true);
    // Writing an unchanged tick sends no notification.
    EXPECT_EQ(changes, 1) << "writing the tick a row has changes nothing";
    model.toggle(2);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(model.isChecked(2));
}

TEST(SelectionModel, TheFolderFilterKeepsRowZeroAndTheRowsOfTheFolder)
{
    struct Case
    {
        const char* name;
        QStringList entries;
        QString folder;
        QStringList kept;
    };
    // a1 and a2 are in the 20261211 folder, b1 and b2 in 20261212; the cases mix their order so
    // kept rows must keep their relative order.
    const QString a1 = u"/sd/20261211/record000/P261211_080000_081000.avi"_s;
    const QString a2 = u"/sd/20261211/record000/P261211_081000_082000.avi"_s;
    const QString b1 = u"/sd/20261212/record000/P261212_080000_081000.avi"_s;
    const QString b2 = u"/sd/20261212/record000/P261212_081000_082000.avi"_s;
    const Case cases[] = {
        {"narrows to the folder", {a1, b1, a2, b2}, u"/sd/20261211/record000/"_s, {a1, a2}},
        {"a day folder keeps its recordings", {b1, a1, b2}, u"/sd/20261212/"_s, {b1, b2}},
        {"no row in the folder", {a1, a2}, u"/sd/20261212/record000/"_s, {}},
        {"only row 0", {}, u"/sd/20261211/"_s, {}},
        {"case-sensitive", {a1}, u"/SD/20261211/"_s, {}},
    };
    for (const auto& c : cases) {
        SelectionModel model;
        model.reset();
        for (const QString& entry : c.entries) {
            model.addRow(entry);
        }
        // Every row, row 0 included, is ticked first, so the test can check afterwards that kept
        // rows did not lose their ticks.
        model.setChecked(0, true);
        for (int r = 1; r < model.rowCount(); ++r) {
            model.setChecked(r, true);
        }
        // Runs before each removal while the rows can still be read: row 0 is never in a removed
        // range, and no removed row contains the folder.
        QObject::connect(&model, &SelectionModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             ASSERT_GE(first, 1) << c.name;
                             for (int r = first; r <= last; ++r) {
                                 EXPECT_FALSE(model.text(r).contains(c.folder)) << c.name;
                             }
                         });
        model.removeRowsNotContaining(c.folder);
        // Row 0 is always kept, hence the count plus one; in "case-sensitive", "/SD/" matches no
        // "/sd/" path.
        ASSERT_EQ(model.rowCount(), c.kept.size() + 1) << c.name;
        EXPECT_EQ(model.text(0), SelectAllRow) << c.name;
        // Row 0 stays ticked even where no entries remain, as in "only row 0".
        EXPECT_TRUE(model.isChecked(0)) << c.name;
        for (int r = 1; r < model.rowCount(); ++r) {
            EXPECT_EQ(model.text(r), c.kept[r - 1]) << c.name;
            EXPECT_TRUE(model.isChecked(r)) << c.name << ": kept rows keep their ticks";
        }
    }
}
