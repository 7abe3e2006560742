#include "platform/messageboxes.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace camsd {

void DialogMessageBoxes::error(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), text);
}

void DialogMessageBoxes::info(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QGuiApplication::applicationDisplayName(), text);
}

bool DialogMessageBoxes::question(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QGuiApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

} // namespace camsd
