#pragma once
// The download engine: items fetched over HTTP one at a time on one worker thread, with one
// reused connection; events reach the thread that owns the engine.
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class QEventLoop;

namespace camsd {

class CurlHandle;

struct WebCopyItem
{
    QString URL;
    QString TargetDir;
    QString TargetFilename; // empty: the URL's text after its last "/"
};

struct TransferProgress
{
    int itemNumber = 0; // 1-based
    int itemCount = 0;
    QString fileName; // the URL's last segment
    qint64 received = 0;
    qint64 size = -1;          // -1: unknown
    double bytesPerSecond = 0; // of the current item
    double secondsLeft = -1;   // of the current item; -1: unknown
    double elapsedSeconds = 0; // since the run started
};

// How one item of a run ended: what its fileDone said.
struct WebCopyFileResult
{
    bool ok = false;
    int httpStatus = 0; // 0: no response (no connection, time-out, refused locally)
    QString error;      // why it failed; empty when ok
};

class WebCopy : public QObject
{
    Q_OBJECT
public:
    explicit WebCopy(QObject* parent = nullptr);
    ~WebCopy() override;

    QList<WebCopyItem> Items;
    QString ProxyUserID, ProxyPassword; // sent only when both are non-empty, for http:// URLs
    QString Agent = QStringLiteral("WebCopy");
    bool ShowDialog = false;

    // Runs a copy of Items; returns when that run has ended, the calling thread's event loop
    // running meanwhile. Returns how that run's own items ended, in item order (fewer than the
    // items when it was cancelled), whatever other runs' events came meanwhile. Call it on the
    // thread that owns the engine.
    QList<WebCopyFileResult> Execute();
    // Queues a run of a copy of Items (and of the login, agent and limits) and returns at once.
    void ThreadExecute();
    // The dialog's Cancel: copyCancel, then the run in progress is cancelled. No run, no effect.
    void Cancel();
    // A run is queued, in progress, or has events not yet delivered.
    bool isBusy() const;
    void setConnectTimeout(std::chrono::milliseconds limit);
    void setStallTimeout(std::chrono::milliseconds limit);

Q_SIGNALS: // all on the thread that owns the engine
    void runStarted(int itemCount, bool showDialog);
    void progress(const camsd::TransferProgress& p);
    void fileDone(int index, bool ok, int httpStatus, const QString& error);
    void copyCancel();
    void runFinished(bool cancelled);

private:
    struct Run;
    struct Outcome;

    std::shared_ptr<Run> enqueue();
    void work();
    void carryOut(const std::shared_ptr<Run>& run, CurlHandle& curl);
    Outcome copyItem(const Run& run, int index, CurlHandle& curl);
    bool stopRequested(const Run& run) const;
    void post(std::function<void()> event);

    std::chrono::milliseconds connectTimeout_{20000};
    std::chrono::milliseconds stallTimeout_{60000};

    // Owner thread only.
    quint64 nextRunId_ = 1;
    int undelivered_ = 0;                    // runs whose runFinished has not been delivered
    std::shared_ptr<Run> shown_;             // the run between its delivered start and finish
    std::map<quint64, QEventLoop*> waiters_; // Execute calls waiting for their run

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Run>> queue_;
    std::atomic<bool> stopping_ = false;
    std::thread worker_;
};

} // namespace camsd
