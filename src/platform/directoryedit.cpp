#include "platform/directoryedit.h"

#include <QAction>
#include <QFileDialog>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace camsd {

DirectoryEdit::DirectoryEdit(QWidget* parent) : QLineEdit(parent)
{
    QAction* action = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    action->setObjectName(u"browse"_s);
    connect(action, &QAction::triggered, this, &DirectoryEdit::browse);
}

void DirectoryEdit::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, u"Select Directory"_s, text());
    if (!chosen.isEmpty()) {
        setText(chosen);
    }
}

} // namespace camsd
