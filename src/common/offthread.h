#pragma once
// Blocking work (a clear, a remux) on a thread of its own, so that the thread that started it keeps
// answering; its end comes back on the starting thread. Gone with its owner, which then waits for
// the work: whatever the work touches must outlive the owner or be the work's own.
#include <QObject>

#include <functional>

class QThread;

namespace camsd {

class OffThread : public QObject
{
public:
    // Starts work at once; done runs on owner's thread once work has returned, unless the owner
    // went first.
    OffThread(std::function<void()> work, std::function<void()> done, QObject* owner);
    ~OffThread() override;
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    // Blocks until work has returned; done still comes, later.
    void wait();

private:
    QThread* m_thread;
};

} // namespace camsd
