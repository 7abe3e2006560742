#pragma once
// The window's message boxes, behind an interface so that tests can read and answer them. None
// waits: a box is shown and the program goes on; a question's answer comes later, through its
// continuation.
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace camsd {

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // The error report of a handler that failed; the program goes on after it.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // A plain message.
    virtual void info(QWidget* parent, const QString& text) = 0;
    enum class Answer { Yes, No, TimedOut };
    // A question with Yes and No, Yes the default; answer gets the reply once it is given. With
    // answerYesAfter above zero the question shows the time left and takes its default by itself
    // when it runs out (TimedOut).
    virtual void question(QWidget* parent, const QString& text, std::chrono::seconds answerYesAfter,
                          std::function<void(Answer)> answer) = 0;
    // Whether to trust a camera's certificate: "Trust this camera" or Cancel, Cancel the default;
    // answer gets true when trusted.
    virtual void trust(QWidget* parent, const QString& text, std::function<void(bool)> answer) = 0;
};

// Where a box for parent goes: in front of the topmost of parent's own windows that are shown (the
// progress dialog stays above the main window, and a modal box under it could be neither seen
// nor answered, and would block the dialog's buttons).
QWidget* frontWindow(QWidget* parent);

class DialogMessageBoxes final : public MessageBoxes
{
public:
    void error(QWidget* parent, const QString& text) override;
    void info(QWidget* parent, const QString& text) override;
    void question(QWidget* parent, const QString& text, std::chrono::seconds answerYesAfter,
                  std::function<void(Answer)> answer) override;
    void trust(QWidget* parent, const QString& text, std::function<void(bool)> answer) override;
};

} // namespace camsd
