/*
 * Shows a list of rows carrying light markup, each with a tick box painted beside it, over a
 * selection model whose ticks change only through this view. setRows wraps the model in a proxy
 * that keeps the row numbers but gives screen readers the markup's plain words. The delegate
 * paints the style's row background, then the tick box, then the markup through a document that
 * loads no resources. Left presses, double clicks and unmodified Space toggle ticks here and emit
 * checkClick, while focus changes park and restore the current row.
 */
#include "platform/checklist.h"

#include "catalogue/selection.h"
#include "common/filenames.h"
#include "platform/palettecolours.h"
#include "platform/tickbox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <utility>

namespace camsd {

namespace {

// Row texts come from the camera: markup is rendered, but nothing it names is ever loaded.
class InertDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // Returning an empty value for every resource keeps images or style sheets named in row markup
    // from being fetched.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The model keeps the row's described text; the screen shows it in the window's language.
QString shownMarkup(const QString& row)
{
    // The select-all row is recognised by its stored text and replaced by a translated caption;
    // every other row goes through printableText first.
    return row == SelectAllRow ? HtmlCheckList::tr("<b><u>Select all</u></b>") : printableText(row);
}

// Screen readers read a row's words, not its markup.
class AccessibleRows final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::AccessibleTextRole) {
            return QIdentityProxyModel::data(index, role);
        }
        // Laying the markup out as a document and taking its plain text drops the tags, so
        // "<b>x</b>" is read as "x".
        InertDocument document;
        document.setHtml(shownMarkup(QIdentityProxyModel::data(index, Qt::DisplayRole).toString()));
        return document.toPlainText();
    }
};

QRect tickBoxIn(const QWidget* widget, const QRect& row)
{
    QStyle* style = widget->style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
    // The box sits 3 px in from the row's left edge and is centred vertically: with a 24 px row
    // and a 13 px indicator, its top is 5 px below the row's.
    return {row.left() + 3, row.top() + (row.height() - h) / 2, w, h};
}

class RowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The style draws only the row's background and highlight, since the text and the tick box
        // are drawn below by hand.
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        // On a selected row the box lies on the highlight.
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const TickBoxColours colours = tickBoxColours(
            option.palette, option.palette.color(selected ? QPalette::Highlight : QPalette::Base),
            selected ? QPalette::HighlightedText : QPalette::Text);
        const QRect box = tickBoxIn(widget, option.rect);
        drawTickBox(*painter, box, index.data(Qt::CheckStateRole).value<Qt::CheckState>(), colours);

        InertDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(0);
        document.setHtml(shownMarkup(index.data(Qt::DisplayRole).toString()));
        // The text starts 6 px past the box's right edge: for a row at x 0 and a 13 px box at x 3
        // (right edge 15), it starts at x 21.
        const QRect text = option.rect.adjusted(box.right() + 6 - option.rect.left(), 0, 0, 0);
        painter->save();
        // The document is centred vertically in the row and clipped to the text's area, so tall
        // markup cannot spill into the next row.
        painter->translate(text.left(), text.top() + (text.height() - int(document.size().height())) / 2);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        // The text takes its colour from the same set as the box, so it stays readable on the
        // highlight.
        context.palette.setColor(QPalette::Text, colours.text);
        context.clip = QRectF(0, 0, text.width(), text.height());
        painter->setClipRect(context.clip);
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int tick =
            option.widget != nullptr
                ? option.widget->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget)
                : 13;
        // A row is as tall as the larger of the font's line and the tick indicator, plus 4 px;
        // with no widget the indicator is taken as 13 px.
        return {option.rect.width(), qMax(option.fontMetrics.height(), tick) + 4};
    }

    // Ticks change only through the list's own press and key handling.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }
};

} // namespace

HtmlCheckList::HtmlCheckList(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform sizes suit sizeHint, which gives every row the same height.
    setUniformItemSizes(true);
}

void HtmlCheckList::setRows(SelectionModel* rows)
{
    m_rows = rows;
    // The proxy is made once and reused with only its source swapped, so calling setRows again
    // leaves no earlier proxy behind.
    if (m_shownRows == nullptr) {
        m_shownRows = new AccessibleRows(this);
    }
    m_shownRows->setSourceModel(rows);
    setModel(m_shownRows);
}

int HtmlCheckList::itemIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

QRect HtmlCheckList::tickBoxRect(int row) const
{
    if (m_rows == nullptr) {
        return {};
    }
    // visualRect is asked of the proxy's index; the proxy keeps m_rows' row numbers, so row means
    // the same in both.
    return tickBoxIn(this, visualRect(model()->index(row, 0)));
}

void HtmlCheckList::press(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || m_rows == nullptr) {
        return; // below the last row
    }
    setFocus(Qt::MouseFocusReason);
    setCurrentIndex(index);
    const int row = index.row();
    // A press elsewhere on the row only makes it current; the tick changes only when the press
    // lands inside the box's rectangle.
    const bool onTick = tickBoxRect(row).contains(event->position().toPoint());
    Q_EMIT mouseDown(event->modifiers());
    if (onTick) {
        m_rows->toggle(row);
        Q_EMIT checkClick(row);
    }
}

void HtmlCheckList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    press(event);
}

void HtmlCheckList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a quick double click is a press like the first.
    if (event->button() != Qt::LeftButton) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    // A quick double click on the box therefore toggles its tick twice, ending where it began.
    press(event);
}

void HtmlCheckList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Left releases are not passed on, so the base view runs none of its release handling for
        // them; press has already done the work.
        QListView::mouseReleaseEvent(event);
    }
}

// Every focus-in takes and clears the parked row, so it is used at most once; only focus that does
// not come from a mouse press, arriving with no current row, sets one.
void HtmlCheckList::focusInEvent(QFocusEvent* event)
{
    // A keyboard user sees at once which row Space would tick; a press picks its own row.
    const int rest = std::exchange(m_restRow, -1);
    if (event->reason() != Qt::MouseFocusReason && !currentIndex().isValid() && model() != nullptr &&
        model()->rowCount() > 0) {
        // A parked row that is no longer within the row count falls back to row 0.
        const int row = rest >= 0 && rest < model()->rowCount() ? rest : 0;
        setCurrentIndex(model()->index(row, 0));
    }
    QListView::focusInEvent(event);
}

void HtmlCheckList::focusOutEvent(QFocusEvent* event)
{
    // Screen readers take the current row for the focused one: it would stay "focused" while the
    // focus is elsewhere. The row is kept for the focus's return; the ticks and selection stay.
    if (selectionModel() != nullptr && currentIndex().isValid()) {
        m_restRow = currentIndex().row();
        // NoUpdate clears only the current index and leaves the selection as it was.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    QListView::focusOutEvent(event);
}

void HtmlCheckList::keyPressEvent(QKeyEvent* event)
{
    // Space with any modifier goes to the base view; unmodified Space is consumed even when there
    // is no current row.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && m_rows != nullptr) {
        const int row = itemIndex();
        if (row >= 0) {
            m_rows->toggle(row);
            Q_EMIT checkClick(row);
        }
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace camsd
