#include "platform/messageboxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

namespace camsd {

namespace {

QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, frontWindow(parent));
    box.setDefaultButton(defaultButton);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QWidget* frontWindow(QWidget* parent)
{
    if (parent == nullptr) {
        return nullptr;
    }
    QWidget* front = parent->window();
    for (;;) {
        QWidget* above = nullptr;
        for (QObject* child : front->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && widget->isWindow() && widget->isVisible()) {
                above = widget;
            }
        }
        if (above == nullptr) {
            return front;
        }
        front = above;
    }
}

void DialogMessageBoxes::error(QWidget* parent, const QString& text)
{
    ask(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogMessageBoxes::info(QWidget* parent, const QString& text)
{
    ask(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool DialogMessageBoxes::question(QWidget* parent, const QString& text)
{
    return ask(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

} // namespace camsd
