#pragma once
// The hourglass over the whole program while a step runs, taken back once on every way out of
// the step, exceptions included.
#include <QGuiApplication>

namespace camsd {

class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { restore(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // The arrow while the user looks at a result; still taken back at the end of the step.
    void arrow()
    {
        if (shown_) {
            QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
        }
    }
    // Taken back before the step ends, as before a question to the user.
    void restore()
    {
        if (shown_) {
            shown_ = false;
            QGuiApplication::restoreOverrideCursor();
        }
    }

private:
    bool shown_ = true;
};

} // namespace camsd
