#include "cli/interruption.h"

#include "cli/invocation.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace camsd::cli {

namespace {

int wakeFds[2] = {-1, -1};
std::atomic<bool> interrupted = false;
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int)
{
    interrupted = true;
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);
}

} // namespace

Interruption::Interruption()
{
    // A run in the same process as one that was stopped starts unstopped.
    interrupted = false;
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // without the pipe, a signal ends the process as it would by default
    }
    m_notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Interruption::onSignal);
    struct sigaction action = {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int s : Signals) {
        sigaction(s, &action, nullptr);
    }
}

Interruption::~Interruption()
{
    if (!m_notifier) {
        return;
    }
    for (const int s : Signals) {
        std::signal(s, SIG_DFL);
    }
    delete m_notifier;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

bool Interruption::requested()
{
    return interrupted;
}

void Interruption::stopIfRequested()
{
    if (requested()) {
        throw Failure(ExitFailed, QStringLiteral("interrupted"));
    }
}

void Interruption::watch(CameraSession* session)
{
    const std::lock_guard lock(m_mutex);
    m_sessions.append(session);
}

void Interruption::unwatch(CameraSession* session)
{
    const std::lock_guard lock(m_mutex);
    m_sessions.removeAll(session);
}

void Interruption::onSignal()
{
    char buffer[16];
    while (::read(wakeFds[0], buffer, sizeof buffer) > 0) {
    }
    // Also when no run is busy: a size check in progress ends too, and a save about to start its
    // run. A session is used on its own thread only; the lock keeps it there until the cancel is
    // on its way.
    const std::lock_guard lock(m_mutex);
    for (CameraSession* session : std::as_const(m_sessions)) {
        QMetaObject::invokeMethod(session, [session] { session->cancelAll(); });
    }
}

} // namespace camsd::cli
