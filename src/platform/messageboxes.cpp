#include "platform/messageboxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

namespace camsd {

void DialogMessageBoxes::error(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), text);
}

void DialogMessageBoxes::info(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QGuiApplication::applicationDisplayName(), text);
}

MessageBoxes::Answer DialogMessageBoxes::question(QWidget* parent, const QString& text,
                                                  std::chrono::seconds answerYesAfter)
{
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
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
