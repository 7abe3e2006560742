#pragma once
// A session job that is one run of the engine: the run's events are passed on as the job's own,
// so that a front end shows its progress (a dialog) without ever holding the engine. A file
// fetched alone (a preview, a listing page's index) is the plainest of them.
#include "automation/dayfetch.h"
#include "common/job.h"
#include "transfer/webcopy.h"

#include <QPointer>

#include <functional>

namespace camsd {

class CameraSession;

class EngineJob : public SessionJob
{
    Q_OBJECT
public:
    // Cancels the run; one that has not started yet is cancelled as it starts, so that its end
    // comes as any run's.
    void cancel() override;

Q_SIGNALS:
    // The run goes to the engine (a job may end without one); its events, from started on, follow.
    void launching();
    void started(int itemCount);
    void progress(const camsd::TransferProgress& p);
    void itemDone(int index, const camsd::WebCopyFileResult& result);
    void connectionsReduced(int connections);
    // The run is over and finished(result) follows at once: for whoever shows the run, not its result.
    void runEnded(bool cancelled);

protected:
    explicit EngineJob(CameraSession& session);
    ~EngineJob() override = default;

    // Starts request on the session's engine; ended(run, cancelled) follows its end and finishes
    // the job.
    void run(const TransferRequest& request, std::function<void(const TransferJob&, bool)> ended);

private:
    QPointer<TransferJob> m_run;
    bool m_cancelled = false;
};

// How a file fetched alone ended.
struct Fetched
{
    FetchResult fetch;
    bool cancelled = false;
    bool refused = false; // its address would leave the camera: nothing was requested
};

class FetchJob final : public EngineJob
{
    Q_OBJECT
public:
    const Fetched& result() const { return m_result; }

Q_SIGNALS:
    void finished(const camsd::Fetched& fetched);

private:
    friend class CameraSession;
    FetchJob(CameraSession& session, const WebCopyItem& item);
    ~FetchJob() override = default;
    void start();

    TransferRequest m_request; // with the profile as the job was made
    Fetched m_result;
};

} // namespace camsd
