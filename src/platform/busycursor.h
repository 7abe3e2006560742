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
        if (m_shown) {
            QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
        }
    }
    // Taken back before the step ends, as before a question to the user.
    void restore()
    {
        if (m_shown) {
            m_shown = false;
            QGuiApplication::restoreOverrideCursor();
        }
    }

private:
    bool m_shown = true;
};

} // namespace camsd
