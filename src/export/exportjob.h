#pragma once
// A video export as a job of the one contract (common/job.h), for the window and the command
// line alike: the remuxer reads and writes synchronously, so it runs on a thread of its own while
// its progress and its end come back on the thread that started it.
#include "automation/folderlock.h"
#include "common/error.h"
#include "common/job.h"
#include "export/videoexport.h"

#include <QString>

#include <atomic>
#include <optional>

namespace camsd {

class OffThread;

// An export as far as it went. error: Cancelled, ExportRefused (it would need re-encoding) or
// ExportFailed, with the remuxer's sentence; on any of them nothing is left under the target.
struct ExportOutcome
{
    ExportResult totals;
    Error error;
};

// Thousandths of the whole export that p has reached.
int exportPermille(const ExportProgress& p);

class ExportJob final : public SessionJob
{
    Q_OBJECT
public:
    // Starts on the next turn. lock, when given, is held until the job finishes: a clear must not
    // take a recording being read.
    static ExportJob* start(const ExportPlan& plan, const QString& target, QObject* owner,
                            std::optional<FolderLock> lock = std::nullopt);

    // Ends the export soon after, with nothing written; finished still comes, Cancelled.
    void cancel() override;
    // Cancels and blocks until the export's thread has ended, for a caller that goes now (the
    // window closing): nothing is left under the target once it returns. finished still comes.
    void cancelAndWait();
    const ExportOutcome& result() const { return m_result; }

Q_SIGNALS:
    // As the recording being read moves on, thinned to what a bar or a line can show.
    void progress(const camsd::ExportProgress& p);
    // A recording of the plan that is left out, as it is found, before anything is written.
    void leftOut(const camsd::LeftOutPart& part);
    void finished(const camsd::ExportOutcome& outcome);

private:
    ExportJob(const ExportPlan& plan, const QString& target, QObject* owner, std::optional<FolderLock> lock);
    // Stops the export and waits for its thread: nothing is left under the target.
    ~ExportJob() override;
    void run();

    ExportPlan m_plan;
    QString m_target;
    std::optional<FolderLock> m_lock;
    std::atomic<bool> m_stop{false}; // read by the thread, which the job outlives
    OffThread* m_worker = nullptr;
    ExportOutcome m_result;
};

} // namespace camsd
