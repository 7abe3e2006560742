/*
 * Draws a check box whose caption is split at its first double blank. The part before the blank is
 * drawn as usual, and the words after it are drawn as a second label. That label starts no further
 * left than the sibling field's right edge plus 4 px.
 */
#include "platform/gapcheckbox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

using namespace Qt::StringLiterals;

namespace camsd {

GapCheckBox::GapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void GapCheckBox::paintEvent(QPaintEvent* event)
{
    const QString caption = text();
    const qsizetype gap = caption.indexOf(u"  "_s);
    if (m_field == nullptr || gap < 0) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = caption.left(gap);
    painter.drawControl(QStyle::CE_CheckBox, option);

    const QString tail = caption.mid(gap).trimmed();
    const QRect label = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    const int natural =
        label.left() + fontMetrics().horizontalAdvance(caption.left(caption.size() - tail.size()));
    // The field's geometry is in the parent's coordinates, hence mapFromParent; a field ending at
    // x 120 here puts the tail at x 124 or later.
    const int clear = mapFromParent(m_field->geometry().topRight()).x() + 4;
    // As a caption of its own, so that the style draws it in the caption's colour.
    QStyleOptionButton tailOption = option;
    tailOption.text = tail;
    tailOption.icon = {};
    tailOption.rect = QRect(qMax(natural, clear), label.top(), width(), label.height());
    painter.drawControl(QStyle::CE_CheckBoxLabel, tailOption);
}

} // namespace camsd
