/*
 * Draws a day as a strip of 24 hours with a block for each row of a SelectionModel whose text
 * yields a RecordingSpan. Blocks are built from row text on model resets, removals and insertions,
 * and are repainted on data changes, coloured by whether their row is checked. xOf and secondAt
 * map between seconds of the day and x across the lane, which is the strip's area below the hour
 * labels. A left-button press starts a drag band; the release turns the band into a span of
 * seconds and emits the rows whose blocks it meets.
 */
#include "platform/timelinestrip.h"

#include "catalogue/recordingspan.h"
#include "catalogue/selection.h"
#include "platform/palettecolours.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

constexpr int DaySeconds = 24 * 60 * 60;
constexpr int Margin = 4;       // left and right of the hours, so that 0 and 24 stay visible
constexpr int LabelHeight = 12; // of the hour figures above the blocks

} // namespace

// paintEvent fills the whole rect with Base, so Qt need not clear it first.
TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

QSize TimelineStrip::sizeHint() const
{
    // Sixteen pixels an hour plus both margins: 392 by 32.
    return {24 * 16 + 2 * Margin, 32};
}

void TimelineStrip::setRows(SelectionModel* rows)
{
    // Only the old model's connections to this strip are dropped.
    if (m_rows != nullptr) {
        disconnect(m_rows, nullptr, this, nullptr);
    }
    m_rows = rows;
    if (rows != nullptr) {
        // Resets and removals renumber rows, so all blocks are rebuilt; insertions only append the
        // blocks of the new rows.
        connect(rows, &SelectionModel::modelReset, this, &TimelineStrip::rebuild);
        connect(rows, &SelectionModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { addBlocks(first, last); });
        connect(rows, &SelectionModel::rowsRemoved, this, &TimelineStrip::rebuild);
        // Ticks change only the colours.
        connect(rows, &SelectionModel::dataChanged, this, qOverload<>(&QWidget::update));
    }
    rebuild();
}

void TimelineStrip::rebuild()
{
    m_blocks.clear();
    if (m_rows != nullptr) {
        // Rows are read from 1; with fewer than two rows the loop does not run.
        addBlocks(1, m_rows->rowCount() - 1);
    }
}

// A day's list is filled a row at a time: only the new rows are read.
void TimelineStrip::addBlocks(int first, int last)
{
    // Row 0 is skipped here too, whatever an insertion reports.
    for (int row = std::max(first, 1); row <= last; ++row) {
        const QString text = m_rows->text(row);
        const std::optional<RecordingSpan> span = recordingSpan(text);
        if (!span) {
            continue;
        }
        Block b;
        b.row = row;
        // End is start plus duration, so one past midnight ends beyond 86400: 23:30:00 to 00:15:00
        // gives 84600 to 87300, and xOf stops its block at the right edge.
        b.start = span->start.time().msecsSinceStartOfDay() / 1000;
        b.end = b.start + static_cast<int>(span->start.secsTo(span->end));
        // The text after the last slash, or all of it when there is no slash.
        b.name = text.mid(text.lastIndexOf(u'/') + 1);
        const QString end = span->end.time().toString(u"HH:mm:ss"_s);
        b.times = tr("%1 to %2")
                      .arg(span->start.time().toString(u"HH:mm:ss"_s),
                           span->end.date() == span->start.date() ? end : tr("%1 the next day").arg(end));
        m_blocks.append(b);
    }
    update();
}

QRect TimelineStrip::lane() const
{
    return rect().adjusted(Margin, LabelHeight + 1, -Margin, -2);
}

int TimelineStrip::xOf(int second) const
{
    const QRect l = lane();
    // Computed in 64 bits so that seconds times width cannot overflow; with a 384-pixel lane, 3600
    // s lies 3600 × 384 / 86400 = 16 pixels in.
    return l.left() +
           static_cast<int>(static_cast<qint64>(std::clamp(second, 0, DaySeconds)) * l.width() / DaySeconds);
}

int TimelineStrip::secondAt(int x) const
{
    const QRect l = lane();
    const qint64 offset = std::clamp(x - l.left(), 0, l.width());
    // The inverse of xOf, clamped to the lane: 16 pixels in gives 3600 again; the max avoids
    // dividing by zero on a collapsed strip.
    return static_cast<int>(offset * DaySeconds / std::max(l.width(), 1));
}

QRect TimelineStrip::blockRect(int row) const
{
    // Gives the first block of the row found by a linear search.
    const auto it =
        std::find_if(m_blocks.begin(), m_blocks.end(), [row](const Block& b) { return b.row == row; });
    return it == m_blocks.end() ? QRect() : rectOf(*it);
}

QRect TimelineStrip::rectOf(const Block& block) const
{
    const QRect l = lane();
    const int left = xOf(block.start);
    // A short recording still shows, and takes a click.
    const int right = std::max(xOf(block.end), left + 3);
    return {left, l.top(), right - left, l.height()};
}

const TimelineStrip::Block* TimelineStrip::blockAt(const QPoint& pos) const
{
    // The last drawn lies in front.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
        if (rectOf(*it).contains(pos)) {
            return &*it;
        }
    }
    return nullptr;
}

void TimelineStrip::paintHours(QPainter& painter) const
{
    const QColor text = readableOn(palette().color(QPalette::Base), {palette().color(QPalette::Text)});
    const QRect l = lane();
    QFont small = font();
    // One point smaller than the widget's font, but never below 6 points.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    painter.setFont(small);
    // The hours stay fainter than the blocks and mostly below their middle, so that a short
    // recording is not taken for an hour, yet they stand out from the strip in any theme.
    const QColor hours = faintestOn(palette().color(QPalette::Base), palette().color(QPalette::Text));
    painter.setPen(hours);
    painter.drawLine(l.left(), l.bottom(), xOf(DaySeconds), l.bottom());
    for (int hour = 0; hour <= 24; ++hour) {
        const int x = xOf(hour * 3600);
        painter.setPen(hours);
        // Every third hour gets a tick the full lane height, the others only the lowest third.
        painter.drawLine(x, l.top() + (hour % 3 == 0 ? 0 : l.height() * 2 / 3), x, l.bottom());
        // Labels at 0, 3 … 21; 24 would fall past the right edge.
        if (hour % 3 == 0 && hour < 24) {
            painter.setPen(text);
            painter.drawText(QRect(x + 2, 0, 40, LabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(hour));
        }
    }
}

void TimelineStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor base = palette().color(QPalette::Base);
    painter.fillRect(rect(), base);
    paintHours(painter);
    // Unticked blocks stand out from the strip as text would; ticked ones as a selection does.
    const QColor plain = readableOn(base, {palette().color(QPalette::Dark), palette().color(QPalette::Text)});
    const QColor ticked = palette().color(QPalette::Highlight);
    for (const Block& b : m_blocks) {
        const bool on = m_rows != nullptr && m_rows->isChecked(b.row);
        // Recordings back to back keep a gap between them where there is room for one.
        const QRect r = rectOf(b);
        // Leaves a 1-pixel gap on the right only when the block is wider than its 3-pixel minimum.
        painter.fillRect(r.width() > 3 ? r.adjusted(0, 0, -1, 0) : r, on ? ticked : plain);
    }
    if (m_dragFrom) {
        QColor band = ticked;
        band.setAlpha(80);
        const QRect l = lane();
        // A translucent band between the press and the current x.
        painter.fillRect(QRect(QPoint(std::min(*m_dragFrom, m_dragTo), l.top()),
                               QPoint(std::max(*m_dragFrom, m_dragTo), l.bottom())),
                         band);
    }
}

void TimelineStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Both ends start at the press, so a click without a move is a drag of one pixel.
    m_dragFrom = m_dragTo = event->position().toPoint().x();
    update();
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom) {
        m_dragTo = event->position().toPoint().x();
        update();
    }
}

void TimelineStrip::mouseReleaseEvent(QMouseEvent* event)
{
    // A release of another button, or with no drag begun, changes nothing.
    if (!m_dragFrom || event->button() != Qt::LeftButton) {
        return;
    }
    m_dragTo = event->position().toPoint().x();
    const int left = std::min(*m_dragFrom, m_dragTo);
    const int right = std::max(*m_dragFrom, m_dragTo);
    m_dragFrom.reset();
    update();
    // A click is a drag over its pixel: it picks the block under it.
    const int from = secondAt(left);
    // Right + 1 takes in the last pixel's seconds, and to stays past from, so a click covers at
    // least one second.
    const int to = std::max(secondAt(right + 1), from + 1);
    QList<int> rows;
    for (const Block& b : m_blocks) {
        const QRect r = rectOf(b);
        // Either the seconds overlap, or the drawn rects do; the second test catches short blocks
        // widened to 3 pixels.
        if ((b.start < to && from < b.end) || (r.left() <= right && left <= r.right())) {
            rows.append(b.row);
        }
    }
    // Blocks are kept in insertion order, and the signal promises ascending rows.
    std::sort(rows.begin(), rows.end());
    if (!rows.isEmpty()) {
        Q_EMIT spanChosen(rows);
    }
}

bool TimelineStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const Block* b = blockAt(help->pos())) {
            // Passing the block's rect hides the tip once the cursor leaves it.
            QToolTip::showText(help->globalPos(), u"%1\n%2"_s.arg(b->name, b->times), this, rectOf(*b));
        } else {
            QToolTip::hideText();
            // Ignored but handled: tells Qt no tip is shown for this point.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace camsd
