/*
 * Opens window-modal message boxes that delete themselves on close and answer through callbacks
 * instead of blocking. Each box is parented to the frontmost visible window above the caller's, so
 * it lands over a dialog that is already open. question can count down to Yes and tells that apart
 * from a user's Yes; trust adds a button that alone answers true.
 */
#include "platform/messageboxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace camsd {

namespace {

QMessageBox* box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    auto* b =
        new QMessageBox(icon, QGuiApplication::applicationDisplayName(), text, buttons, frontWindow(parent));
    b->setAttribute(Qt::WA_DeleteOnClose);
    b->setDefaultButton(defaultButton);
    // Mouse selection lets the user copy a message's text, such as a fingerprint or a path.
    b->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return b;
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
        // At each level the last visible top-level child in children order is taken; the walk ends
        // at a window that has none.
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
    box(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok)->open();
}

void DialogMessageBoxes::info(QWidget* parent, const QString& text)
{
    box(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok)->open();
}

void DialogMessageBoxes::question(QWidget* parent, const QString& text, std::chrono::seconds answerYesAfter,
                                  std::function<void(Answer)> answer)
{
    QMessageBox* q =
        box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Shared with the finished handler, which runs after the countdown's done(Yes) and must then
    // report TimedOut rather than Yes.
    auto timedOut = std::make_shared<bool>(false);
    if (answerYesAfter.count() > 0) {
        auto left = std::make_shared<std::chrono::seconds>(answerYesAfter);
        const auto showLeft = [q, left] {
            q->setInformativeText(
                QMessageBox::tr("Yes in %n second(s) unless answered.", nullptr, int(left->count())));
        };
        showLeft();
        // Parented to the box, the timer is deleted along with it.
        auto* countdown = new QTimer(q);
        QObject::connect(countdown, &QTimer::timeout, q, [q, left, timedOut, showLeft] {
            // With answerYesAfter at 3, the text reads 3, then 2 and 1 at the first two ticks; the
            // third tick reaches 0 and closes the box.
            --*left;
            if (left->count() > 0) {
                showLeft();
                return;
            }
            *timedOut = true;
            q->done(QMessageBox::Yes);
        });
        countdown->start(std::chrono::seconds(1));
    }
    QObject::connect(q, &QMessageBox::finished, q, [timedOut, answer = std::move(answer)](int result) {
        if (*timedOut) {
            answer(Answer::TimedOut);
        } else {
            answer(result == QMessageBox::Yes ? Answer::Yes : Answer::No);
        }
    });
    q->open();
}

void DialogMessageBoxes::trust(QWidget* parent, const QString& text, std::function<void(bool)> answer)
{
    QMessageBox* q = box(parent, QMessageBox::Warning, text, QMessageBox::Cancel, QMessageBox::Cancel);
    QPushButton* trustButton = q->addButton(QMessageBox::tr("Trust this camera"), QMessageBox::AcceptRole);
    QObject::connect(q, &QMessageBox::finished, q, [q, trustButton, answer = std::move(answer)](int) {
        // Closing the box any other way, Cancel included, answers false.
        answer(q->clickedButton() == trustButton);
    });
    q->open();
}

} // namespace camsd
