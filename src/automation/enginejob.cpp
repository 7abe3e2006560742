/*
 * Wraps one engine run as a session job. run starts the transfer on the session's engine, forwards
 * its events as the job's own signals, and at its end emits runEnded before calling the
 * continuation, which finishes the job. FetchJob is a one-item run whose continuation records the
 * fetch result.
 */
#include "automation/enginejob.h"

#include "automation/camerasession.h"
#include "transfer/batch.h"

namespace camsd {

EngineJob::EngineJob(CameraSession& session) : SessionJob(&session) {}

void EngineJob::cancel()
{
    // Remembered so that a cancel that comes before run reaches the run as soon as it exists.
    m_cancelled = true;
    if (m_run) {
        m_run->cancel();
    }
}

void EngineJob::run(const TransferRequest& request, std::function<void(const TransferJob&, bool)> ended)
{
    Q_EMIT launching();
    TransferJob* job = static_cast<CameraSession*>(parent())->engine().start(request);
    m_run = job;
    connect(job, &TransferJob::started, this, &EngineJob::started);
    connect(job, &TransferJob::progress, this, &EngineJob::progress);
    connect(job, &TransferJob::itemDone, this, &EngineJob::itemDone);
    connect(job, &TransferJob::connectionsReduced, this, &EngineJob::connectionsReduced);
    connect(job, &TransferJob::finished, this, [this, job, ended = std::move(ended)](bool cancelled) {
        Q_EMIT runEnded(cancelled);
        ended(*job, cancelled);
    });
    // The run may be cancelled here, before any of its events were seen.
    if (m_cancelled) {
        job->cancel();
    }
}

FetchJob::FetchJob(CameraSession& session, const WebCopyItem& item)
    : EngineJob(session), m_request(transferRequest(session.profile()))
{
    m_request.items = {item};
    m_result.refused = isRejected(item);
}

void FetchJob::start()
{
    run(m_request, [this](const TransferJob& job, bool cancelled) {
        m_result.fetch = fetchResultOf(job);
        m_result.cancelled = cancelled;
        finish([this] { Q_EMIT finished(m_result); });
    });
}

} // namespace camsd
