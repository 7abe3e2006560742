#include "common/offthread.h"

#include <QThread>

#include <utility>

namespace camsd {

OffThread::OffThread(std::function<void()> work, std::function<void()> done, QObject* owner)
    : QObject(owner), m_thread(QThread::create(std::move(work)))
{
    m_thread->setParent(this);
    // Queued to this object's thread: the worker's finished comes from the worker.
    connect(m_thread, &QThread::finished, this, std::move(done));
    m_thread->start();
}

OffThread::~OffThread()
{
    wait();
}

void OffThread::wait()
{
    m_thread->wait();
}

} // namespace camsd
