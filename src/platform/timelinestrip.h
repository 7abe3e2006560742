#pragma once
// The 24 hours of a day as a strip, each listed recording a block over the time its name gives:
// a drag over the strip picks the recordings in the span dragged over, a hover names one, and a
// ticked recording's block is highlighted.
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace camsd {

class SelectionModel;

class TimelineStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineStrip(QWidget* parent = nullptr);

    void setRows(SelectionModel* rows);
    // Where the block of a row lies; empty when the row has none (no span in its name).
    QRect blockRect(int row) const;
    // Where a time of day (seconds from midnight, 0 to 86400) lies across the strip.
    int xOf(int second) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A drag over the strip, or a click, met the blocks of these rows (ascending; none: no signal).
    void spanChosen(const QList<int>& rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Block
    {
        int row = 0;
        int start = 0; // seconds from midnight
        int end = 0;   // the same; past 86400 when the recording ends on the next day
        QString name;
        QString times; // as the hover says them
    };

    void rebuild();
    void addBlocks(int first, int last);
    QRect lane() const;
    QRect rectOf(const Block& block) const;
    int secondAt(int x) const;
    const Block* blockAt(const QPoint& pos) const;
    void paintHours(QPainter& painter) const;

    SelectionModel* m_rows = nullptr;
    QList<Block> m_blocks;
    std::optional<int> m_dragFrom; // x of the press, while the button is down
    int m_dragTo = 0;
};

} // namespace camsd
