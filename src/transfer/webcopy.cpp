#include "transfer/webcopy.h"

#include "common/filenames.h"
#include "transfer/curlhandle.h"
#include "transfer/httpstatus.h"
#include "transfer/manifest.h"
#include "transfer/partialfile.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <list>

namespace camsd {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

struct WebCopy::Run
{
    quint64 id = 0;
    TransferRequest request;
    QByteArray user;
    QByteArray password;
    bool sizeCheck = false;
    QString sizeUrl;
    std::atomic<bool> cancelled = false;
    SteadyClock::time_point started;
    SizeResult size;                            // of a size check, written before its end is posted
    std::map<int, WebCopyFileResult> delivered; // owner thread only: filled as file-done events arrive
};

namespace {

constexpr auto ProgressInterval = 100ms;
constexpr auto PollInterval = 100ms; // how soon a cancel or a pause's end is seen
constexpr qint64 ResumeAtOnceBytes = 1024 * 1024;
constexpr int MostConnections = 4;

double secondsOf(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

QString tooLargeError(qint64 maxBytes)
{
    const qint64 mib = qint64(1) << 20;
    const QString bound = maxBytes % mib == 0 ? QStringLiteral("%1 MiB").arg(maxBytes / mib)
                                              : QStringLiteral("%1 bytes").arg(maxBytes);
    return QStringLiteral("the file is larger than %1, the most taken for it").arg(bound);
}

bool isTransientStatus(long status)
{
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

QByteArray validatorOf(const CurlPool::Response& r)
{
    return !r.etag.isEmpty() ? r.etag : r.lastModified;
}

} // namespace

// One item of a run on its way, attempt after attempt. Worker thread only.
struct WebCopy::Item
{
    int index = 0;
    QString urlName;
    QString name;
    QString dir;
    QString target;
    qint64 maxBytes = 0;
    std::unique_ptr<PartialFile> partial;
    int retriesUsed = 0;
    SteadyClock::time_point notBefore;
    SteadyClock::time_point itemStarted;
    SteadyClock::time_point lastReport;

    // The attempt in progress (slot >= 0) or just ended.
    int slot = -1;
    qint64 rangeFrom = -1;  // asked for the rest from here
    bool judged = false;    // the response was looked at
    bool appending = false; // the response continues the partial
    bool restart = false;   // the response does not continue it: start over at once
    bool wrote = false;     // the partial was opened in this attempt
    qint64 startSize = 0;   // of the partial, when the attempt began
    qint64 total = -1;      // the whole file's size, as far as known
    QByteArray validator;   // of the response the partial began with
    QString localError;     // permanent: not worth another attempt
    CurlPool::Response response;
    SteadyClock::time_point windowStart;
    qint64 windowBytes = 0;
};

WebCopy::WebCopy(QObject* parent) : QObject(parent) {}

WebCopy::~WebCopy()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    for (const auto& [id, loop] : m_waiters) {
        loop->quit();
    }
}

QList<WebCopyFileResult> WebCopy::wait(const std::shared_ptr<Run>& run)
{
    QEventLoop loop;
    m_waiters.emplace(run->id, &loop);
    const QPointer<WebCopy> alive(this);
    loop.exec();
    if (alive) {
        m_waiters.erase(run->id);
    }
    QList<WebCopyFileResult> results;
    for (int i = 0; i < run->request.items.size(); ++i) {
        const auto it = run->delivered.find(i);
        if (it == run->delivered.end()) {
            break;
        }
        results.append(it->second);
    }
    return results;
}

QList<WebCopyFileResult> WebCopy::runAndWait(const TransferRequest& request)
{
    return wait(enqueue(request, {}));
}

quint64 WebCopy::start(const TransferRequest& request)
{
    return enqueue(request, {})->id;
}

SizeResult WebCopy::remoteSize(const QString& url, const QString& user, const QString& password,
                               const TransferLimits& limits)
{
    if (url.isEmpty()) {
        return {-1, 0, QStringLiteral("no address")};
    }
    TransferRequest request;
    request.user = user;
    request.password = password;
    request.limits = limits;
    const std::shared_ptr<Run> run = enqueue(request, url);
    const std::shared_ptr<Run> outer = m_sizing;
    m_sizing = run;
    const QPointer<WebCopy> alive(this);
    wait(run);
    if (alive) {
        m_sizing = outer;
    }
    return run->size;
}

void WebCopy::Cancel()
{
    if (m_sizing) {
        m_sizing->cancelled = true;
    }
    const std::shared_ptr<Run> run = m_shown;
    if (!run || run->cancelled) {
        return;
    }
    Q_EMIT copyCancel();
    run->cancelled = true;
}

bool WebCopy::isBusy() const
{
    return m_undelivered > 0;
}

std::shared_ptr<WebCopy::Run> WebCopy::enqueue(const TransferRequest& request, const QString& sizeUrl)
{
    const bool sizeCheck = !sizeUrl.isEmpty();
    auto run = std::make_shared<Run>();
    run->id = m_nextRunId++;
    run->request = request;
    run->request.connections = std::clamp(request.connections, 1, MostConnections);
    run->request.retries = std::max(request.retries, 0);
    run->user = request.user.toUtf8();
    run->password = request.password.toUtf8();
    run->sizeCheck = sizeCheck;
    run->sizeUrl = sizeUrl;
    if (!sizeCheck) {
        ++m_undelivered;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { work(); });
        }
        m_queue.push_back(run);
    }
    m_wake.notify_one();
    return run;
}

void WebCopy::post(std::function<void()> event)
{
    QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
}

bool WebCopy::stopRequested(const Run& run) const
{
    return run.cancelled || m_stopping || run.request.stop.stop_requested();
}

void WebCopy::work()
{
    CurlPool pool; // one pool for all runs: its connections stay open between items and runs
    for (;;) {
        std::shared_ptr<Run> run;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            run = m_queue.front();
            m_queue.pop_front();
        }
        if (run->sizeCheck) {
            checkSize(*run, pool);
            post([this, run] {
                if (const auto waiter = m_waiters.find(run->id); waiter != m_waiters.end()) {
                    waiter->second->quit();
                }
            });
            continue;
        }
        carryOut(run, pool);
        post([this, run] {
            if (const auto waiter = m_waiters.find(run->id); waiter != m_waiters.end()) {
                waiter->second->quit();
            }
            if (m_shown == run) {
                m_shown.reset();
            }
            --m_undelivered;
            Q_EMIT runFinished(run->cancelled);
        });
    }
}

void WebCopy::checkSize(Run& run, CurlPool& pool)
{
    const TransferLimits& limits = run.request.limits;
    CurlPool::Request request = CurlPool::requestFor(run.sizeUrl, run.user, run.password);
    request.userAgent = agent().toUtf8();
    request.headOnly = true;
    request.connectTimeout = limits.connect;
    request.totalTimeout = limits.sizeCheckTotal;
    const int slot = pool.start(request, {});
    SteadyClock::time_point windowStart = SteadyClock::now();
    qint64 windowBytes = 0;
    for (;;) {
        if (stopRequested(run)) {
            pool.abort(slot);
            run.size = {-1, 0, QStringLiteral("cancelled")};
            return;
        }
        for (const CurlPool::Finished& f : pool.drive(PollInterval)) {
            run.size.httpStatus = static_cast<int>(f.response.status);
            if (f.ending != CurlPool::Ending::Completed) {
                run.size.error = f.error;
            } else if (f.response.status < 200 || f.response.status >= 300) {
                run.size.error = httpStatusReason(static_cast<int>(f.response.status));
            } else {
                run.size.size = f.response.contentLength;
            }
            return;
        }
        const SteadyClock::time_point now = SteadyClock::now();
        if (now - windowStart >= limits.lowSpeedTime) {
            const qint64 bytes = pool.bytesReceived(slot) - windowBytes;
            if (static_cast<double>(bytes) <
                static_cast<double>(limits.lowSpeedBytesPerSecond) * secondsOf(limits.lowSpeedTime)) {
                pool.abort(slot);
                run.size.error = QStringLiteral("too slow: under %1 bytes/s for %2 s")
                                     .arg(limits.lowSpeedBytesPerSecond)
                                     .arg(secondsOf(limits.lowSpeedTime));
                return;
            }
            windowStart = now;
            windowBytes += bytes;
        }
    }
}

void WebCopy::report(const Run& run, Item& item, bool always)
{
    const SteadyClock::time_point now = SteadyClock::now();
    if (!always && now - item.lastReport < ProgressInterval) {
        return;
    }
    item.lastReport = now;
    TransferProgress p;
    p.itemNumber = item.index + 1;
    p.itemCount = static_cast<int>(run.request.items.size());
    p.fileName = item.urlName;
    const qint64 here = item.wrote ? item.partial->size() : 0;
    p.received = here;
    p.size = item.judged && item.response.status < 300 ? item.total : -1;
    const qint64 moved = item.wrote ? here - (item.appending ? item.startSize : 0) : 0;
    const double seconds = secondsOf(now - item.itemStarted);
    p.bytesPerSecond = seconds > 0 ? static_cast<double>(moved) / seconds : 0;
    if (p.size >= 0 && p.bytesPerSecond > 0) {
        p.secondsLeft = static_cast<double>(p.size - here) / p.bytesPerSecond;
    }
    p.elapsedSeconds = secondsOf(now - run.started);
    p.retry = item.retriesUsed;
    p.maxRetries = run.request.retries;
    post([this, p] { Q_EMIT progress(p); });
}

// Starts an attempt of item: the rest of its partial when one can be resumed, else all of it.
bool WebCopy::begin(const Run& run, Item& item, CurlPool& pool)
{
    const TransferLimits& limits = run.request.limits;
    const WebCopyItem& source = run.request.items[item.index];
    CurlPool::Request request = CurlPool::requestFor(source.URL, run.user, run.password);
    request.userAgent = agent().toUtf8();
    request.connectTimeout = limits.connect;
    item.startSize = item.partial->resumableSize();
    item.rangeFrom = item.startSize > 0 ? item.startSize : -1;
    if (item.rangeFrom > 0) {
        request.rangeFrom = item.rangeFrom;
        request.ifRange = item.partial->validator();
    }
    item.judged = false;
    item.appending = false;
    item.restart = false;
    item.wrote = false;
    item.localError.clear();
    item.response = {};
    item.windowStart = SteadyClock::now();
    item.windowBytes = 0;
    Item* self = &item;
    item.slot = pool.start(request, [self](const CurlPool::Response& r, const char* data, size_t size) {
        Item& it = *self;
        if (!it.judged) {
            it.judged = true;
            it.response = r;
            if (r.status >= 300) {
                return true; // an error page is read to its end and dropped: the connection stays usable
            }
            if (!r.contentEncoding.isEmpty() && r.contentEncoding != "identity") {
                it.localError =
                    QStringLiteral("the camera sent the file encoded (%1), which was not asked for")
                        .arg(QString::fromLatin1(r.contentEncoding));
                return false;
            }
            if (r.status == 206 && it.rangeFrom <= 0) {
                it.localError = QStringLiteral("the camera sent part of the file, which was not asked for");
                return false;
            }
            if (it.rangeFrom > 0 && r.status == 206) {
                if (r.rangeStart != it.rangeFrom || r.rangeTotal != it.partial->total()) {
                    it.restart = true;
                    return false;
                }
                it.appending = true;
                it.total = it.partial->total();
                it.validator = it.partial->validator();
            } else {
                it.total = r.contentLength;
                it.validator = validatorOf(r);
            }
            if (it.maxBytes > 0 && it.total > it.maxBytes) {
                it.localError = tooLargeError(it.maxBytes);
                return false;
            }
            it.wrote = true;
            if (!it.partial->open(it.appending, it.localError)) {
                return false;
            }
        }
        if (it.response.status >= 300) {
            return true;
        }
        if (it.maxBytes > 0 && it.partial->size() + static_cast<qint64>(size) > it.maxBytes) {
            it.localError = tooLargeError(it.maxBytes);
            return false;
        }
        return it.partial->write(data, size, it.localError);
    });
    report(run, item, true);
    return true;
}

void WebCopy::carryOut(const std::shared_ptr<Run>& run, CurlPool& pool)
{
    run->started = SteadyClock::now();
    post([this, run] {
        m_shown = run;
        Q_EMIT runStarted(static_cast<int>(run->request.items.size()), run->request.showDialog);
    });
    const TransferRequest& rq = run->request;
    const TransferLimits& limits = rq.limits;
    int limit = rq.connections;
    bool reduced = false;
    int next = 0; // the first item not yet begun
    std::list<std::unique_ptr<Item>> live;
    std::map<int, Item*> bySlot;
    ManifestWriter manifest;

    const auto done = [&](Item& item, bool ok, int status, const QString& error) {
        const int index = item.index;
        post([this, run, index, ok, status, error] {
            run->delivered[index] = {ok, status, error};
            Q_EMIT fileDone(index, ok, status, error);
        });
        live.remove_if([&](const std::unique_ptr<Item>& p) { return p.get() == &item; });
    };
    const auto active = [&] { return static_cast<int>(bySlot.size()); };
    const auto launch = [&](Item& item) {
        begin(*run, item, pool);
        bySlot[item.slot] = &item;
    };
    // A transient failure: again after a pause, resuming; an attempt that moved the file on
    // uses up no retry, unless it was too slow (a trickle would never end).
    const auto again = [&](Item& item, int status, const QString& error, int retryAfter, bool tooSlow) {
        // Forward: more than the attempt began with (a restart that is cut again is no progress).
        const bool moved = !tooSlow && item.wrote && item.partial->size() > item.startSize;
        if (item.wrote) {
            item.partial->keep(item.validator, item.total);
        }
        if (!moved || rq.retries == 0) {
            if (item.retriesUsed >= rq.retries) {
                done(item, false, status, error);
                return;
            }
            ++item.retriesUsed;
        }
        // A link that dropped after bringing a good piece is taken up again at once; a camera that
        // cuts after a few bytes still gets the pause, so that it is not hammered.
        const bool resumeAtOnce = moved && item.partial->size() - item.startSize >= ResumeAtOnceBytes;
        auto pause = resumeAtOnce ? std::chrono::milliseconds(0)
                     : moved      ? limits.firstPause
                                  : limits.firstPause * (1 << std::min(item.retriesUsed - 1, 16));
        if (retryAfter >= 0) {
            pause = std::min<std::chrono::milliseconds>(std::chrono::seconds(retryAfter),
                                                        limits.longestRetryAfter);
        }
        item.notBefore = SteadyClock::now() + pause;
        report(*run, item, true);
    };

    for (;;) {
        if (stopRequested(*run)) {
            for (const auto& item : live) {
                if (item->slot >= 0) {
                    pool.abort(item->slot);
                }
                item->partial->discard();
            }
            manifest.flush();
            return;
        }
        SteadyClock::time_point now = SteadyClock::now();
        int waiting = 0;
        for (const auto& item : live) {
            if (item->slot < 0 && item->notBefore <= now && active() < limit) {
                launch(*item);
            } else if (item->slot < 0) {
                ++waiting;
            }
        }
        while (next < rq.items.size() && active() + waiting < limit && !stopRequested(*run)) {
            const int index = next++;
            const WebCopyItem& source = rq.items[index];
            auto item = std::make_unique<Item>();
            item->index = index;
            item->urlName = fileNameOf(source.URL);
            item->name = source.TargetFilename.isEmpty() ? item->urlName : source.TargetFilename;
            item->itemStarted = SteadyClock::now();
            Item& it = *live.emplace_back(std::move(item));
            if (const QString refusal = fileNameRefusal(it.name); !refusal.isEmpty()) {
                done(it, false, 0, QStringLiteral("unsafe local file name \"%1\": %2").arg(it.name, refusal));
                continue;
            }
            if (source.TargetDir.isEmpty()) {
                done(it, false, 0, QStringLiteral("no target folder"));
                continue;
            }
            it.dir = QDir::cleanPath(QDir(source.TargetDir).absolutePath());
            it.target = QDir::cleanPath(it.dir + u'/' + it.name);
            if (QFileInfo(it.target).absolutePath() != it.dir) {
                done(it, false, 0, QStringLiteral("\"%1\" lies outside the target folder").arg(it.name));
                continue;
            }
            it.maxBytes = source.maxBytes;
            it.partial = std::make_unique<PartialFile>(it.dir, it.name);
            launch(it);
        }
        if (live.empty() && next >= rq.items.size()) {
            break;
        }

        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(PollInterval);
        for (const auto& item : live) {
            if (item->slot < 0) {
                const auto until =
                    std::chrono::duration_cast<std::chrono::milliseconds>(item->notBefore - now);
                wait = std::clamp(until, 0ms, wait);
            }
        }
        std::vector<CurlPool::Finished> finished;
        if (active() > 0) {
            finished = pool.drive(wait);
        } else {
            std::this_thread::sleep_for(wait);
        }

        for (CurlPool::Finished& f : finished) {
            Item& item = *bySlot.at(f.slot);
            const int othersActive = active() - 1;
            bySlot.erase(f.slot);
            item.slot = -1;
            const long status = f.response.status;
            const int code = static_cast<int>(status);
            if (!item.localError.isEmpty()) {
                item.partial->discard();
                done(item, false, code, item.localError);
                continue;
            }
            if (item.restart || (status == 416 && item.rangeFrom > 0)) {
                // What is kept cannot be continued: from the start, at once, no retry used.
                item.partial->discard();
                item.notBefore = SteadyClock::now();
                continue;
            }
            const bool noAnswer = f.ending == CurlPool::Ending::NoConnection ||
                                  (f.ending == CurlPool::Ending::Broken && !item.judged && status == 0);
            if (othersActive > 0 &&
                (noAnswer || (f.ending == CurlPool::Ending::Completed && status == 503))) {
                // The camera takes no more connections: go on with those it took.
                limit = std::max(1, othersActive);
                if (!reduced) {
                    reduced = true;
                    const int fewer = limit;
                    post([this, fewer] { Q_EMIT connectionsReduced(fewer); });
                }
                item.notBefore = SteadyClock::now();
                continue;
            }
            if (f.ending != CurlPool::Ending::Completed) {
                const bool transient = f.ending == CurlPool::Ending::NoConnection ||
                                       f.ending == CurlPool::Ending::TimedOut ||
                                       f.ending == CurlPool::Ending::Broken;
                if (transient) {
                    again(item, code, f.error, -1, false);
                } else {
                    item.partial->discard();
                    done(item, false, code, f.error);
                }
                continue;
            }
            if (status >= 300) {
                const QString error = httpStatusReason(static_cast<int>(status));
                if (isTransientStatus(status)) {
                    again(item, code, error, f.response.retryAfterSeconds, false);
                } else {
                    item.partial->discard();
                    done(item, false, code, error);
                }
                continue;
            }
            if (!item.wrote) { // an empty body
                item.total = f.response.contentLength;
            }
            const qint64 size = item.wrote ? item.partial->size() : 0;
            if (item.total >= 0 && size != item.total) {
                again(item, code, QStringLiteral("body cut short: %1 of %2 bytes").arg(size).arg(item.total),
                      -1, false);
                continue;
            }
            QString error;
            if (stopRequested(*run)) {
                continue; // the loop's top discards it with the others
            }
            if (!item.partial->commit(item.target, error)) {
                item.partial->discard();
                done(item, false, code, error);
                continue;
            }
            item.wrote = true;
            if (rq.recordSaved) {
                const QFileInfo saved(item.target);
                manifest.add(item.dir, item.name, saved.size(), saved.lastModified().toMSecsSinceEpoch());
            }
            report(*run, item, true);
            done(item, true, code, {});
        }

        now = SteadyClock::now();
        for (const auto& item : live) {
            if (item->slot < 0) {
                continue;
            }
            if (now - item->windowStart >= limits.lowSpeedTime) {
                const qint64 bytes = pool.bytesReceived(item->slot) - item->windowBytes;
                if (static_cast<double>(bytes) <
                    static_cast<double>(limits.lowSpeedBytesPerSecond) * secondsOf(limits.lowSpeedTime)) {
                    pool.abort(item->slot);
                    bySlot.erase(item->slot);
                    item->slot = -1;
                    again(*item, static_cast<int>(item->response.status),
                          QStringLiteral("too slow: under %1 bytes/s for %2 s")
                              .arg(limits.lowSpeedBytesPerSecond)
                              .arg(secondsOf(limits.lowSpeedTime)),
                          -1, true);
                    break; // again() may have ended the item: the list changed
                }
                item->windowStart = now;
                item->windowBytes += bytes;
            }
            report(*run, *item, false);
        }
    }
    manifest.flush();
}

} // namespace camsd
