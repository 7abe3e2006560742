#include "platform/messageboxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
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

MessageBoxes::Answer DialogMessageBoxes::question(QWidget* parent, const QString& text,
                                                  std::chrono::seconds answerYesAfter)
{
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, frontWindow(parent));
    box.setDefaultButton(QMessageBox::Yes);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QTimer countdown;
    auto left = answerYesAfter;
    bool timedOut = false;
    const auto showLeft = [&] {
        box.setInformativeText(
            QMessageBox::tr("Yes in %n second(s) unless answered.", nullptr, int(left.count())));
    };
    if (answerYesAfter.count() > 0) {
        showLeft();
        QObject::connect(&countdown, &QTimer::timeout, &box, [&] {
            --left;
            if (left.count() > 0) {
                showLeft();
                return;
            }
            timedOut = true;
            box.done(QMessageBox::Yes);
        });
        countdown.start(std::chrono::seconds(1));
    }
    const int answer = box.exec();
    if (timedOut) {
        return Answer::TimedOut;
    }
    return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace camsd
