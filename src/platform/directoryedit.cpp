#include "platform/directoryedit.h"

#include "platform/returnkey.h"

#include <QAction>
#include <QFileDialog>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace camsd {

DirectoryEdit::DirectoryEdit(QWidget* parent) : QLineEdit(parent)
{
    QAction* action = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    action->setObjectName(u"browse"_s);
    connect(action, &QAction::triggered, this, &DirectoryEdit::browse);
    // The folder button is reached with Tab and pressed with Space or Return, as any button.
    if (auto* button = findChild<QToolButton*>()) {
        button->setFocusPolicy(Qt::TabFocus);
        button->setToolTip(tr("Choose the folder"));
        button->setAccessibleName(tr("Choose the folder"));
        button->setCursor(Qt::PointingHandCursor);
        clickOnReturn(button);
    }
}

void DirectoryEdit::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Select Directory"), text());
    if (!chosen.isEmpty()) {
        setText(chosen);
    }
}

} // namespace camsd
