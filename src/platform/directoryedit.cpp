#include "platform/directoryedit.h"

#include "platform/returnkey.h"

#include <QAction>
#include <QEvent>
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
        // The field's button draws its icon only, never a focus: a keyboard user would not see
        // where Tab went.
        m_focusRing = new QFocusFrame(this);
        button->installEventFilter(this);
    }
}

bool DirectoryEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        m_focusRing->setWidget(static_cast<QWidget*>(watched));
    } else if (event->type() == QEvent::FocusOut) {
        m_focusRing->setWidget(nullptr);
    }
    return QLineEdit::eventFilter(watched, event);
}

void DirectoryEdit::browse()
{
    // Window modal, answered through its signal: the window's timers and runs go on meanwhile,
    // and a second click shows the picker already open.
    if (m_picker) {
        m_picker->raise();
        m_picker->activateWindow();
        return;
    }
    auto* picker = new QFileDialog(this, tr("Select Directory"), text());
    picker->setObjectName(u"SelectDirectory_Dialog"_s);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    connect(picker, &QFileDialog::fileSelected, this, [this](const QString& chosen) {
        if (!chosen.isEmpty()) {
            setText(chosen);
        }
    });
    m_picker = picker;
    picker->open();
}

} // namespace camsd
