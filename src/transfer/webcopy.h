#pragma once
// The download engine: the items of a request fetched over HTTP on one worker thread, up to a few
// at once on reused connections, each resumed and retried on its own. Every run is a TransferJob
// whose events reach the thread that owns the engine.
#include "common/failurecause.h"
#include "common/fileops.h"
#include "transfer/freespace.h"

#include <QDateTime>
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
#include <set>
#include <thread>

namespace camsd {

class CurlPool;
struct SizeAnswer;
struct TransferRun;

struct WebCopyItem
{
    QString url;
    QString folder;
    QString fileName; // empty: the URL's text after its last "/"
    // 0: no bound. A larger file fails (permanently) once its length is announced or once more
    // than this arrived, so a file that is no such file costs neither the disk nor the link.
    qint64 maxBytes = 0;
    // Saved while its day may still be recorded: the record of saved files marks it provisional,
    // so that a later run asks about it again.
    bool provisional = false;
};

// When a request gives up. Tests set them small; the defaults are for real links.
struct TransferLimits
{
    std::chrono::milliseconds connect{20000};
    // An attempt that averages under this many bytes a second over lowSpeedTime fails (transient).
    qint64 lowSpeedBytesPerSecond = 1024;
    std::chrono::milliseconds lowSpeedTime{60000};
    // An attempt that receives no byte for this long ends (transient) and is tried again: a
    // camera that stops sending is not waited for until the speed rule sees it.
    std::chrono::milliseconds stall{30000};
    std::chrono::milliseconds sizeCheckTotal{60000}; // the whole of a size check
    std::chrono::milliseconds firstPause{1000};      // before the first retry; doubles after each
    std::chrono::milliseconds longestRetryAfter{60000};
};

// How far an HTTPS camera's certificate is trusted beyond the system's authorities.
struct TlsTrust
{
    QString caFile;    // certificates (PEM) that vouch for it as well; empty: none
    QString pinnedKey; // "sha256//BASE64": the one public key taken, whoever vouches; empty: none

    friend bool operator==(const TlsTrust&, const TlsTrust&) = default;
};

struct TransferRequest
{
    QList<WebCopyItem> items;
    QString user, password; // sent only when both are non-empty, for http:// and https:// URLs
    TlsTrust tls;
    TransferLimits limits;
    int retries = 3;          // further attempts after a transient failure
    int connections = 1;      // transfers at once, 1 to 4
    bool recordSaved = false; // note the files saved whole in their folder's manifest
    // How often the files saved so far are synced and recorded while the run goes on: a run killed
    // meanwhile loses at most this much of its record. Once more at the run's end.
    std::chrono::milliseconds recordEvery = std::chrono::seconds(1);
    // 0: no bound. A file that would leave less than this free on its folder's file system is not
    // written, and the run stops: it and every item after it fail with diskFullReason.
    qint64 keepFree = 0;
    FreeSpaceProbe freeSpace;         // empty: freeSpaceOf
    std::shared_ptr<FileOps> fileOps; // empty: FileOps::system()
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
    // Of this item: retries used so far (an attempt that moved it on uses none). Between two
    // attempts, the one to come when it is a retry; 0 when it resumes without using one.
    int retry = 0;
    int maxRetries = 0; // of this run
    // Body bytes that came over the network in this run, all items together: what a rate is made
    // of. A part resumed from an earlier attempt or run is not in it, nor counted again.
    qint64 arrived = 0;
    double retryInSeconds = -1; // between two attempts of the item: the time to the next; -1: none due
    // No byte for this long: of the attempt in progress, or, before a retry, of the attempt the
    // stall bound ended (0 when another failure ended it).
    double silentSeconds = 0;
};

// How one item of a run ended: what its fileDone said.
struct WebCopyFileResult
{
    bool ok = false;
    int httpStatus = 0;      // 0: no response (no connection, time-out, refused locally)
    QString error;           // why it failed; empty when ok
    QDateTime serverDate;    // the camera's clock, from the last response's Date; invalid when not given
    FailureCause cause = {}; // why it failed, as a value; the error's words are the transport's
    // ok: the version saved, the camera's ETag, else its Last-Modified; empty when it gave neither
    QByteArray validator = {};
};

// The size of a file on the server, from a HEAD request, or from a GET of its first byte where
// the camera's HEAD tells nothing.
struct SizeResult
{
    qint64 size = -1; // -1: not known (failed, cancelled, or no length given)
    int httpStatus = 0;
    QString error;
    bool sizeUnknown = false;  // the camera answered but gives no size
    QByteArray validator = {}; // the file's version, as WebCopyFileResult's; empty when not given
};

// One run of the engine, a batch of items or a size check, as its starter sees it. Its signals
// come on the engine's thread, in order; once finished has been delivered the job deletes itself
// (later), so a caller keeps it no longer than its finished handler.
class TransferJob : public QObject
{
    Q_OBJECT
public:
    // A job no engine runs: its signals are emitted by hand (a dialog's tests).
    explicit TransferJob(QObject* parent = nullptr);
    ~TransferJob() override;

    // Ends the run as a stop would: what is not finished fails as cancelled, no partial file is
    // left. The one way to cancel a run, for its starter and for a stop of the whole engine.
    void cancel();
    // How the run's items ended, in item order: only those before the first unfinished one when
    // it was cancelled.
    QList<WebCopyFileResult> results() const;
    // Of a size check, once finished.
    SizeResult sizeResult() const;

Q_SIGNALS:
    void started(int itemCount);
    void progress(const camsd::TransferProgress& p);
    void itemDone(int index, const camsd::WebCopyFileResult& result);
    // The camera refused another connection, or took it and held it unanswered behind the others:
    // the run goes on with this many at once. Again only when the number falls further.
    void connectionsReduced(int connections);
    void finished(bool cancelled);

private:
    friend class WebCopy;
    TransferJob(std::shared_ptr<TransferRun> run, QObject* parent);
    void deliverEnd();

    std::shared_ptr<TransferRun> m_run;
};

class WebCopy : public QObject
{
    Q_OBJECT
public:
    explicit WebCopy(QObject* parent = nullptr);
    ~WebCopy() override;

    static QString agent() { return QStringLiteral("WebCopy"); }

    // Queues a run of the request and returns its job at once; runs take their turns on the
    // worker. Call it on the thread that owns the engine.
    TransferJob* start(const TransferRequest& request);
    // Queues a size check of url (HEAD) under the limits; its job's sizeResult tells the size.
    TransferJob* checkSize(const QString& url, const QString& user, const QString& password,
                           const TransferLimits& limits = {}, const TlsTrust& tls = {});
    // Cancels every job the engine holds, runs queued or in progress and size checks alike, each
    // as its own cancel would: for a stop of the whole program (an interruption, a window that
    // quits), whose jobs each have another starter.
    void cancelAll();
    // A run is queued, in progress, or has events not yet delivered.
    bool isBusy() const;

Q_SIGNALS: // all on the thread that owns the engine
    // A job's run begins: its started and every other event follow. For those who watch every
    // run (a log, a test); a size check has none.
    void jobStarting(camsd::TransferJob* job);
    // A run's job delivered its finished; isBusy may have turned false.
    void runFinished(bool cancelled);

private:
    using Run = TransferRun;
    struct Item;
    class Driver;

    // A size check of sizeUrl when it is given, else a run of the request's items.
    TransferJob* enqueue(const TransferRequest& request, const QString& sizeUrl);
    void work();
    void checkSize(Run& run, CurlPool& pool);
    SizeAnswer askSize(Run& run, CurlPool& pool, bool byRange);
    bool stopRequested(const Run& run) const;
    // Runs event on the owner thread, with the run's job when it is still there.
    void post(const std::shared_ptr<Run>& run, std::function<void(TransferJob&)> event);

    // Owner thread only.
    quint64 m_nextRunId = 1;
    int m_undelivered = 0;                  // jobs whose finished has not been delivered
    std::map<quint64, TransferJob*> m_jobs; // jobs not yet finished

    // Shared with the worker.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Run>> m_queue;
    std::atomic<bool> m_stopping = false;
    std::thread m_worker;
    // Worker only: the cameras (host:port) whose HEAD went unanswered; their size checks ask
    // with a GET of the first byte, for the engine's life.
    std::set<QString> m_headUnanswered;
};

} // namespace camsd
