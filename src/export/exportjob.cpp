#include "export/exportjob.h"

#include "common/offthread.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace camsd {

namespace {

ExportOutcome exportAsAsked(const ExportPlan& plan, const QString& target, const ExportHooks& hooks,
                            const std::atomic<bool>& stop)
{
    ExportOutcome outcome;
    try {
        outcome.totals = exportVideo(plan, target, hooks);
    } catch (const ExportError& e) {
        const Error::Kind kind = stop.load()                              ? Error::Kind::Cancelled
                                 : e.kind() == ExportError::Kind::Refused ? Error::Kind::ExportRefused
                                                                          : Error::Kind::ExportFailed;
        outcome.error = {kind, QString::fromStdString(e.what()), target};
    } catch (const std::exception& e) {
        outcome.error = {stop.load() ? Error::Kind::Cancelled : Error::Kind::ExportFailed,
                         QString::fromStdString(e.what()), target};
    }
    return outcome;
}

} // namespace

int exportPermille(const ExportProgress& p)
{
    if (p.pieces <= 0) {
        return 0;
    }
    const double piece = p.size > 0 ? double(p.done) / double(p.size) : 0.0;
    return int(1000.0 * (double(p.piece - 1) + std::min(piece, 1.0)) / double(p.pieces));
}

ExportJob* ExportJob::start(const ExportPlan& plan, const QString& target, QObject* owner,
                            std::optional<FolderLock> lock)
{
    auto* job = new ExportJob(plan, target, owner, std::move(lock));
    // Later, so that the caller has connected to everything the job may say.
    QTimer::singleShot(0, job, [job] { job->run(); });
    return job;
}

ExportJob::ExportJob(const ExportPlan& plan, const QString& target, QObject* owner,
                     std::optional<FolderLock> lock)
    : SessionJob(owner), m_plan(plan), m_target(target), m_lock(std::move(lock))
{
}

ExportJob::~ExportJob()
{
    m_stop = true;
    delete m_worker; // waits for the thread, which posts to this job until it ends
}

void ExportJob::cancel()
{
    m_stop = true;
}

void ExportJob::cancelAndWait()
{
    cancel();
    if (m_worker != nullptr) {
        m_worker->wait();
    }
}

void ExportJob::run()
{
    if (m_stop.load()) {
        m_result.error = {Error::Kind::Cancelled, {}, m_target};
        m_lock.reset();
        finish([this] { Q_EMIT finished(m_result); });
        return;
    }
    auto done = std::make_shared<ExportOutcome>();
    // The job outlives its thread (its destructor waits), so the thread may post to it; what is
    // posted after the job went is dropped with it.
    auto work = [this, done] {
        ExportHooks hooks;
        hooks.stop = [this] { return m_stop.load(); };
        std::pair<int, int> shown{-1, -1}; // piece, permille
        hooks.progress = [&](const ExportProgress& p) {
            // Only what can be shown: a post per packet would flood the receiving thread's queue.
            const std::pair<int, int> now{p.piece, exportPermille(p)};
            if (now != std::exchange(shown, now)) {
                QMetaObject::invokeMethod(
                    this, [this, p] { Q_EMIT progress(p); }, Qt::QueuedConnection);
            }
        };
        hooks.leftOut = [this](const LeftOutPart& part) {
            QMetaObject::invokeMethod(
                this, [this, part] { Q_EMIT leftOut(part); }, Qt::QueuedConnection);
        };
        *done = exportAsAsked(m_plan, m_target, hooks, m_stop);
    };
    m_worker = new OffThread(
        std::move(work),
        [this, done] {
            m_result = std::move(*done);
            m_lock.reset();
            finish([this] { Q_EMIT finished(m_result); });
        },
        this);
}

} // namespace camsd
