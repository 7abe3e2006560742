#pragma once
// A video export on a thread of its own: the remuxer reads and writes synchronously, and the
// window must keep answering meanwhile. Its progress and its end come back on the thread of the
// object given as context.
#include "export/videoexport.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace camsd {

struct ExportOutcome
{
    bool cancelled = false;
    QString error; // empty: the file was written
    ExportResult totals;
};

class ExportRun
{
public:
    // progress gets thousandths of the whole and the name of the recording being read.
    ExportRun(QObject* context, ExportPlan plan, QString target,
              std::function<void(int permille, const QString& name)> progress,
              std::function<void(const ExportOutcome&)> finished);
    // Stops the export and waits for its thread: nothing is left under the target, nothing more
    // reaches the context.
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    // The export ends soon after, with nothing written; finished still comes, cancelled.
    void cancel() { m_stop = true; }

private:
    void run(const ExportPlan& plan, const QString& target);
    // Runs what on the context's thread, unless the run is being torn down.
    void post(std::function<void()> what);

    QObject* m_context; // outlives the run: it owns it
    std::function<void(int, const QString&)> m_progress;
    std::function<void(const ExportOutcome&)> m_finished;
    std::atomic<bool> m_stop{false};
    // Cleared by the teardown: calls already queued then do nothing. Shared: they outlive the run.
    std::shared_ptr<std::atomic<bool>> m_live = std::make_shared<std::atomic<bool>>(true);
    std::thread m_thread;
};

} // namespace camsd
