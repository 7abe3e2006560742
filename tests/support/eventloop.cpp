#include "support/eventloop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace camsd {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer wake; // so that the bound is seen while no event comes
    wake.start(std::chrono::milliseconds(20));
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace camsd
