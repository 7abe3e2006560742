#pragma once
// Ctrl-C, or a stop from the service manager, cancels the transfer in progress (the engine then
// drops the partial file) and ends the command at its next step, instead of killing the process
// with a partial file left beside the target.
#include "automation/camerasession.h"

#include <QList>
#include <QObject>

#include <mutex>

class QSocketNotifier;

namespace camsd::cli {

class Interruption : public QObject
{
public:
    // Catches SIGINT, SIGTERM and SIGHUP while it lives, from no interruption on. One at a time.
    Interruption();
    ~Interruption() override;

    // Whether an interruption came. The signal handler sets it itself, so a wait that runs no
    // event loop sees it too.
    static bool requested();
    // Throws Failure(ExitFailed) once an interruption came.
    static void stopIfRequested();
    // A session whose runs an interruption cancels, from any thread, until unwatch. Cameras that
    // run at once each have their own, on a thread of their own.
    void watch(CameraSession* session);
    // Before the session goes.
    void unwatch(CameraSession* session);

private:
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
    std::mutex m_mutex;
    QList<CameraSession*> m_sessions;
};

} // namespace camsd::cli
