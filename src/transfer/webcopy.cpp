#include "transfer/webcopy.h"

#include "common/filenames.h"
#include "transfer/attemptrule.h"
#include "transfer/curlhandle.h"
#include "transfer/httpstatus.h"
#include "transfer/manifest.h"
#include "transfer/partialfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <list>
#include <optional>

using namespace Qt::StringLiterals;

namespace camsd {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

struct TransferRun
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
    std::map<int, WebCopyFileResult> delivered; // owner thread only: filled as item-done events arrive
};

TransferJob::TransferJob(QObject* parent) : TransferJob(std::make_shared<TransferRun>(), parent) {}

TransferJob::TransferJob(std::shared_ptr<TransferRun> run, QObject* parent)
    : QObject(parent), m_run(std::move(run))
{
}

TransferJob::~TransferJob() = default;

void TransferJob::cancel()
{
    m_run->cancelled = true;
}

QList<WebCopyFileResult> TransferJob::results() const
{
    QList<WebCopyFileResult> results;
    for (int i = 0; i < m_run->request.items.size(); ++i) {
        const auto it = m_run->delivered.find(i);
        if (it == m_run->delivered.end()) {
            break;
        }
        results.append(it->second);
    }
    return results;
}

SizeResult TransferJob::sizeResult() const
{
    return m_run->size;
}

void TransferJob::deliverEnd()
{
    Q_EMIT finished(m_run->cancelled);
    deleteLater();
}

namespace {

constexpr auto ProgressInterval = 100ms;
constexpr auto PollInterval = 100ms; // how soon a cancel or a pause's end is seen
constexpr int MostConnections = 4;

double secondsOf(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::chrono::milliseconds sinceStart(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
}

AttemptPolicy policyOf(const TransferRequest& rq)
{
    const TransferLimits& l = rq.limits;
    return {rq.retries, l.firstPause, l.longestRetryAfter, l.lowSpeedBytesPerSecond, l.lowSpeedTime,
            l.connect,  l.stall};
}

ResponseHead headOf(const CurlPool::Response& r)
{
    return {static_cast<int>(r.status), r.contentLength, r.rangeStart, r.rangeTotal, r.etag, r.lastModified,
            r.contentEncoding};
}

// The camera a URL asks: its host and port, as one camera's HEAD habits are kept.
QString cameraOf(const QString& url)
{
    const QUrl u(url);
    return u.host().toLower() + u':' + QString::number(u.port(u.scheme() == u"https"_s ? 443 : 80));
}

AttemptEnd::How howOf(CurlPool::Ending ending)
{
    switch (ending) {
    case CurlPool::Ending::Completed:
        return AttemptEnd::How::Completed;
    case CurlPool::Ending::Stopped:
        return AttemptEnd::How::Stopped;
    case CurlPool::Ending::NoConnection:
        return AttemptEnd::How::NoConnection;
    case CurlPool::Ending::TimedOut:
        return AttemptEnd::How::TimedOut;
    case CurlPool::Ending::Broken:
        return AttemptEnd::How::Broken;
    case CurlPool::Ending::Other:
        break;
    }
    return AttemptEnd::How::Other;
}

void trust(CurlPool::Request& request, const TlsTrust& tls)
{
    request.caFile = QFile::encodeName(tls.caFile);
    request.pinnedKey = tls.pinnedKey.toLatin1();
}

FailureCause tlsCause(CurlPool::Tls tls)
{
    FailureCause cause;
    switch (tls) {
    case CurlPool::Tls::SelfSigned:
        cause.selfSigned = true;
        [[fallthrough]];
    case CurlPool::Tls::Unverified:
        cause.kind = FailureCause::Kind::Untrusted;
        break;
    case CurlPool::Tls::NotPinned:
        cause.kind = FailureCause::Kind::NotPinned;
        break;
    case CurlPool::Tls::None:
        break;
    }
    return cause;
}

// The camera's address with https:// instead of http://, its port kept; empty for any other URL.
QString httpsAddress(const QString& url)
{
    QUrl u(url);
    if (u.scheme() != u"http"_s || u.host().isEmpty()) {
        return {};
    }
    u.setPort(u.port(80));
    u.setScheme(u"https"_s);
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

// What a failed request cannot tell by itself, found with a TLS handshake that sends nothing: the
// certificate the user may choose to trust, and whether a plain request met a port that speaks
// HTTPS (which answers it with a 400 page, an alert or nothing at all).
void explainRefusal(const QString& url, std::chrono::milliseconds timeout, Verdict& v)
{
    using Kind = FailureCause::Kind;
    if (v.cause.kind == Kind::Untrusted) {
        v.reason = v.cause.selfSigned ? u"the camera's certificate is self-signed and not trusted"_s
                                      : u"the camera's certificate cannot be checked (%1)"_s.arg(v.reason);
        v.cause.certificate = CurlPool::peerCertificate(url.toUtf8(), timeout);
        return;
    }
    if (v.cause.kind == Kind::NotPinned) {
        v.reason = u"the camera's certificate is not the one trusted for it"_s;
        return;
    }
    const bool garbled =
        v.status == 400 || (v.status == 0 && (v.cause.kind == Kind::Other || v.cause.kind == Kind::Broken));
    const QString https = garbled ? httpsAddress(url) : QString();
    if (https.isEmpty() || CurlPool::peerCertificate(https.toUtf8(), timeout).isEmpty()) {
        return;
    }
    v.cause = {Kind::SpeaksHttps};
    v.cause.target = https;
    v.reason = u"the camera speaks HTTPS: use %1"_s.arg(https);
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
    ItemHistory history;
    qint64 keptAtStart = 0; // what an earlier run left, not counted as this run's progress
    // Of a file of unknown size: what it may write before the disk would keep too little; -1: no bound.
    qint64 room = -1;
    bool spared = false; // stopped for room before writing: what an earlier run kept stays
    SteadyClock::time_point notBefore;
    SteadyClock::time_point itemStarted;
    SteadyClock::time_point attemptStarted;
    // Time the camera kept the item waiting for a connection or asked it to wait (Retry-After),
    // which the speed rule leaves out.
    SteadyClock::duration uncounted{0};
    std::optional<SteadyClock::time_point> waitingSince; // put back for a connection
    SteadyClock::time_point lastReport;
    SteadyClock::time_point lastByte; // of the attempt in progress, or its start
    qint64 seenBytes = 0;             // of the attempt in progress, when lastByte was taken
    double silentBefore = 0;          // of the attempt the stall bound ended, until the next one
    bool retrying = false;            // the attempt to come uses up a retry

    // The attempt in progress (slot >= 0) or just ended.
    int slot = -1;
    KeptPart kept;  // what the attempt began with
    AttemptEnd end; // what it saw so far
    qint64 errorBodyBytes = 0;
    SpeedWindow window;
    QByteArray date; // of the last response

    bool wrote() const
    {
        return end.judged && (end.head.action == HeadVerdict::Action::Write ||
                              end.head.action == HeadVerdict::Action::Append);
    }
    // What the item has of the file now, for the speed rule over the whole item.
    qint64 progress() const
    {
        return std::max(history.mostKept, wrote() ? partial->size() : 0) - keptAtStart;
    }
};

// Carries out one run: starts attempts, hands what each saw to the attempt rule and does what it
// decides. Worker thread only.
class WebCopy::Driver
{
public:
    Driver(WebCopy& engine, const std::shared_ptr<Run>& run, CurlPool& pool)
        : m_engine(engine), m_run(run), m_rq(run->request), m_pool(pool),
          m_ops(run->request.fileOps ? *run->request.fileOps : FileOps::system()),
          m_policy(policyOf(run->request)), m_limit(run->request.connections), m_said(m_limit)
    {
    }
    void carryOut();

private:
    void admit();
    Item* itemFor(int index);
    void launch(Item& item);
    bool onBody(Item& item, const CurlPool::Response& r, const char* data, size_t size);
    void finish(Item& item, const CurlPool::Finished& f);
    bool fewerConnections(Item& item, const CurlPool::Finished& f, int othersActive);
    int othersServed(const Item& item) const;
    void putBack(Item& item);
    std::chrono::milliseconds countedTime(const Item& item, SteadyClock::time_point now) const;
    void settle(Item& item, const Verdict& verdict);
    void checkSpeeds();
    void giveUpSlowItem(Item& item);
    void done(Item& item, bool ok, int status, const QString& error, const FailureCause& cause = {});
    void report(Item& item, bool always);
    void stopAll();
    void makeLasting();
    qint64 freeSpace(const QString& dir) const;
    qint64 headroom(const Item& item, qint64& freeBytes) const;
    bool tooFull(const Item& item, qint64 more);
    // The run stops for want of room: this item and all after it fail for it.
    void noteFull(qint64 freeBytes);
    bool fits(Item& item);
    std::chrono::milliseconds nextWait(SteadyClock::time_point now) const;
    int active() const { return static_cast<int>(m_bySlot.size()); }

    WebCopy& m_engine;
    std::shared_ptr<Run> m_run;
    const TransferRequest& m_rq;
    CurlPool& m_pool;
    FileOps& m_ops;
    AttemptPolicy m_policy;
    int m_limit;
    int m_said;     // the connections the run's notices last gave
    int m_next = 0; // the first item not yet begun
    QString m_full; // once the disk would keep too little: why this item and all after it fail
    FailureCause m_fullCause;
    qint64 m_arrived = 0; // body bytes written in this run
    std::list<std::unique_ptr<Item>> m_live;
    std::map<int, Item*> m_bySlot;
    ManifestWriter m_manifest;
    std::set<QString> m_renamedIn;       // folders whose renames are not yet synced
    SteadyClock::time_point m_lastingAt; // when the saved files were last made lasting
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
}

TransferJob* WebCopy::start(const TransferRequest& request)
{
    return enqueue(request, {});
}

TransferJob* WebCopy::checkSize(const QString& url, const QString& user, const QString& password,
                                const TransferLimits& limits, const TlsTrust& tls)
{
    TransferRequest request;
    request.user = user;
    request.password = password;
    request.limits = limits;
    request.tls = tls;
    return enqueue(request, url.isEmpty() ? u"-"_s : url);
}

void WebCopy::cancelAll()
{
    for (const auto& [id, job] : m_jobs) {
        job->cancel();
    }
}

bool WebCopy::isBusy() const
{
    return m_undelivered > 0;
}

TransferJob* WebCopy::enqueue(const TransferRequest& request, const QString& sizeUrl)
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
    auto* job = new TransferJob(run, this);
    m_jobs.emplace(run->id, job);
    ++m_undelivered;
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { work(); });
        }
        m_queue.push_back(run);
    }
    m_wake.notify_one();
    return job;
}

void WebCopy::post(const std::shared_ptr<Run>& run, std::function<void(TransferJob&)> event)
{
    QMetaObject::invokeMethod(
        this,
        [this, run, event = std::move(event)] {
            if (const auto it = m_jobs.find(run->id); it != m_jobs.end()) {
                event(*it->second);
            }
        },
        Qt::QueuedConnection);
}

bool WebCopy::stopRequested(const Run& run) const
{
    return run.cancelled || m_stopping;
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
        } else {
            Driver(*this, run, pool).carryOut();
        }
        post(run, [this, run](TransferJob& job) {
            m_jobs.erase(run->id);
            --m_undelivered;
            job.deliverEnd();
            Q_EMIT runFinished(run->cancelled);
        });
    }
}

void WebCopy::checkSize(Run& run, CurlPool& pool)
{
    if (run.sizeUrl == u"-"_s) {
        run.size = {-1, 0, u"no address"_s};
        return;
    }
    const QString camera = cameraOf(run.sizeUrl);
    bool byRange = m_headUnanswered.count(camera) > 0;
    for (;;) {
        const SizeAnswer answer = askSize(run, pool, byRange);
        if (stopRequested(run)) {
            run.size = {-1, 0, u"cancelled"_s};
            return;
        }
        const SizeVerdict verdict = judgeSizeAnswer(answer);
        if (verdict.headUnanswered) {
            m_headUnanswered.insert(camera);
        }
        if (verdict.next == SizeVerdict::Next::AskByRange && !byRange) {
            byRange = true;
            continue;
        }
        run.size = {verdict.size, answer.head.status, verdict.error, verdict.sizeUnknown, verdict.validator};
        return;
    }
}

// One request of a size check, under the check's limits; a stop leaves it unanswered.
SizeAnswer WebCopy::askSize(Run& run, CurlPool& pool, bool byRange)
{
    const TransferLimits& limits = run.request.limits;
    CurlPool::Request request = CurlPool::requestFor(run.sizeUrl, run.user, run.password);
    trust(request, run.request.tls);
    request.userAgent = agent().toUtf8();
    request.headOnly = !byRange;
    request.connectTimeout = limits.connect;
    request.totalTimeout = limits.sizeCheckTotal;
    if (byRange) {
        request.rangeFrom = 0;
        request.rangeTo = 0;
    }
    SizeAnswer answer;
    answer.byRange = byRange;
    // Only the headers count: a camera that ignores the range would send the whole file.
    const int slot =
        pool.start(request, [](const CurlPool::Response&, const char*, size_t) { return false; });
    const AttemptPolicy policy = policyOf(run.request);
    const SteadyClock::time_point started = SteadyClock::now();
    SpeedWindow window;
    window.start(0ms, 0);
    for (;;) {
        if (stopRequested(run)) {
            pool.abort(slot);
            return answer;
        }
        for (const CurlPool::Finished& f : pool.drive(PollInterval)) {
            answer.head = headOf(f.response);
            answer.answered = f.ending == CurlPool::Ending::Completed ||
                              (f.ending == CurlPool::Ending::Stopped && f.response.status != 0);
            answer.timedOut = f.ending == CurlPool::Ending::TimedOut;
            answer.transportError = f.error;
            return answer;
        }
        if (window.tooSlow(sinceStart(started), pool.bytesReceived(slot), policy)) {
            pool.abort(slot);
            answer.timedOut = true;
            answer.transportError = tooSlowReason(policy);
            return answer;
        }
    }
}

void WebCopy::Driver::report(Item& item, bool always)
{
    const SteadyClock::time_point now = SteadyClock::now();
    if (!always && now - item.lastReport < ProgressInterval) {
        return;
    }
    item.lastReport = now;
    TransferProgress p;
    p.itemNumber = item.index + 1;
    p.itemCount = static_cast<int>(m_rq.items.size());
    p.fileName = item.urlName;
    const bool wrote = item.wrote();
    // Between attempts, and before the camera answers the next, what is kept for it: a resumed
    // retry is not back at nothing.
    const qint64 kept = item.partial ? item.partial->resumableSize() : 0;
    const qint64 here = wrote ? item.partial->size() : kept;
    p.received = here;
    p.size = wrote ? item.end.head.total : kept > 0 && item.partial->total() > 0 ? item.partial->total() : -1;
    const bool appending = wrote && item.end.head.action == HeadVerdict::Action::Append;
    const qint64 moved = wrote ? here - (appending ? item.kept.bytes : 0) : 0;
    const double seconds = secondsOf(now - item.itemStarted);
    p.bytesPerSecond = seconds > 0 ? static_cast<double>(moved) / seconds : 0;
    if (p.size >= 0 && p.bytesPerSecond > 0) {
        p.secondsLeft = static_cast<double>(p.size - here) / p.bytesPerSecond;
    }
    p.elapsedSeconds = secondsOf(now - m_run->started);
    p.retry = item.history.retriesUsed;
    p.maxRetries = m_rq.retries;
    p.arrived = m_arrived;
    if (item.slot >= 0) {
        p.silentSeconds = secondsOf(now - item.lastByte);
    } else if (item.notBefore > now || item.silentBefore > 0) {
        // A stall is said also where the next attempt follows at once.
        p.retryInSeconds = std::max(secondsOf(item.notBefore - now), 0.0);
        p.silentSeconds = item.silentBefore;
        // A resume after an attempt that moved the file on is not the retry the count last
        // named: "retry 1 of 3" again would read as one retry made twice.
        if (!item.retrying) {
            p.retry = 0;
        }
    }
    m_engine.post(m_run, [p](TransferJob& job) { Q_EMIT job.progress(p); });
}

void WebCopy::Driver::done(Item& item, bool ok, int status, const QString& error, const FailureCause& cause)
{
    const int index = item.index;
    const QDateTime date = httpDate(item.date);
    const QByteArray validator = ok ? item.end.head.validator : QByteArray();
    m_engine.post(m_run,
                  [run = m_run, index,
                   result = WebCopyFileResult{ok, status, error, date, cause, validator}](TransferJob& job) {
                      run->delivered[index] = result;
                      Q_EMIT job.itemDone(index, result);
                  });
    m_live.remove_if([&](const std::unique_ptr<Item>& p) { return p.get() == &item; });
}

// Starts an attempt of item: the rest of its partial when one can be resumed, else all of it.
void WebCopy::Driver::launch(Item& item)
{
    const WebCopyItem& source = m_rq.items[item.index];
    CurlPool::Request request = CurlPool::requestFor(source.url, m_run->user, m_run->password);
    trust(request, m_rq.tls);
    request.userAgent = agent().toUtf8();
    request.connectTimeout = m_rq.limits.connect;
    item.kept = {item.partial->resumableSize(), item.partial->total(), item.partial->validator()};
    if (item.kept.bytes > 0) {
        request.rangeFrom = item.kept.bytes;
        request.ifRange = item.kept.validator;
    }
    item.end = {};
    item.room = -1;
    item.errorBodyBytes = 0;
    item.window.start(sinceStart(m_run->started), 0);
    item.attemptStarted = SteadyClock::now();
    item.lastByte = item.attemptStarted;
    item.seenBytes = 0;
    item.silentBefore = 0;
    if (item.waitingSince) {
        item.uncounted += item.attemptStarted - *item.waitingSince;
        item.waitingSince.reset();
    }
    item.slot =
        m_pool.start(request, [this, self = &item](const CurlPool::Response& r, const char* data,
                                                   size_t size) { return onBody(*self, r, data, size); });
    m_bySlot[item.slot] = &item;
    report(item, true);
}

bool WebCopy::Driver::onBody(Item& item, const CurlPool::Response& r, const char* data, size_t size)
{
    AttemptEnd& end = item.end;
    if (!end.judged) {
        end.judged = true;
        end.head = judgeHead(headOf(r), item.kept, item.maxBytes);
        if (item.wrote() && !fits(item)) {
            return false;
        }
        if (item.wrote() &&
            !item.partial->open(end.head.action == HeadVerdict::Action::Append, end.localError)) {
            end.localCause = {FailureCause::Kind::CannotWrite};
            end.localCause.path = item.dir;
            return false;
        }
        if (item.wrote()) {
            item.partial->describe(end.head.validator, end.head.total);
        }
    }
    switch (end.head.action) {
    case HeadVerdict::Action::ReadErrorBody:
        // An error page is dropped; a short one is read to its end so the connection stays usable.
        item.errorBodyBytes += static_cast<qint64>(size);
        return item.errorBodyBytes <= ErrorBodyLimit;
    case HeadVerdict::Action::Restart:
    case HeadVerdict::Action::Fail:
        return false;
    case HeadVerdict::Action::Write:
    case HeadVerdict::Action::Append:
        break;
    }
    if (item.maxBytes > 0 && item.partial->size() + static_cast<qint64>(size) > item.maxBytes) {
        end.localError = tooLargeReason(item.maxBytes);
        end.localCause = tooLargeCause(item.maxBytes);
        return false;
    }
    if (item.room >= 0 && item.partial->size() + static_cast<qint64>(size) > item.room) {
        noteFull(freeSpace(item.dir));
        end.localError = m_full;
        end.localCause = m_fullCause;
        return false;
    }
    if (!item.partial->write(data, size, end.localError)) {
        end.localCause = {FailureCause::Kind::CannotWrite};
        end.localCause.path = item.target;
        return false;
    }
    m_arrived += static_cast<qint64>(size);
    return true;
}

// The items not yet begun, in order, as far as connections allow.
void WebCopy::Driver::admit()
{
    const SteadyClock::time_point now = SteadyClock::now();
    int waiting = 0;
    for (auto it = m_live.begin(); it != m_live.end();) {
        Item& item = **it++; // failing ends the item
        if (item.slot < 0 && !m_full.isEmpty()) {
            done(item, false, item.end.status, m_full, m_fullCause);
        } else if (item.slot < 0 && item.notBefore <= now && active() < m_limit) {
            launch(item);
        } else if (item.slot < 0) {
            ++waiting;
        }
    }
    while (m_next < m_rq.items.size() && active() + waiting < m_limit && !m_engine.stopRequested(*m_run)) {
        if (Item* item = itemFor(m_next++)) {
            launch(*item);
        }
    }
}

// A new live item for the request's item index, or null when its target is refused.
WebCopy::Item* WebCopy::Driver::itemFor(int index)
{
    const WebCopyItem& source = m_rq.items[index];
    auto made = std::make_unique<Item>();
    made->index = index;
    made->urlName = fileNameOf(source.url);
    made->name = source.fileName.isEmpty() ? made->urlName : source.fileName;
    made->itemStarted = SteadyClock::now();
    Item& it = *m_live.emplace_back(std::move(made));
    if (!m_full.isEmpty()) {
        done(it, false, 0, m_full, m_fullCause);
        return nullptr;
    }
    if (const QString refusal = fileNameRefusal(it.name); !refusal.isEmpty()) {
        done(it, false, 0, u"unsafe local file name \"%1\": %2"_s.arg(printableText(it.name), refusal),
             {FailureCause::Kind::UnusableName});
        return nullptr;
    }
    if (source.folder.isEmpty()) {
        FailureCause noFolder{FailureCause::Kind::CannotWrite};
        done(it, false, 0, u"no target folder"_s, noFolder);
        return nullptr;
    }
    it.dir = QDir::cleanPath(QDir(source.folder).absolutePath());
    it.target = QDir::cleanPath(it.dir + u'/' + it.name);
    if (QFileInfo(it.target).absolutePath() != it.dir) {
        done(it, false, 0, u"\"%1\" lies outside the target folder"_s.arg(it.name),
             {FailureCause::Kind::UnusableName});
        return nullptr;
    }
    it.maxBytes = source.maxBytes;
    it.partial = std::make_unique<PartialFile>(it.dir, it.name, m_ops);
    it.keptAtStart = it.partial->resumableSize();
    it.history.mostKept = it.keptAtStart;
    if (tooFull(it, 0)) {
        done(it, false, 0, m_full, m_fullCause);
        return nullptr;
    }
    return &it;
}

// The camera takes no more connections: the item waits for one of those it took.
bool WebCopy::Driver::fewerConnections(Item& item, const CurlPool::Finished& f, int othersActive)
{
    const bool noAnswer =
        f.ending == CurlPool::Ending::NoConnection ||
        (f.ending == CurlPool::Ending::Broken && !item.end.judged && f.response.status == 0);
    const bool busy = f.ending == CurlPool::Ending::Completed && f.response.status == 503;
    if (othersActive == 0 || !(noAnswer || busy)) {
        return false;
    }
    putBack(item);
    return true;
}

// Of the other transfers in progress, those whose response has begun: the camera serves them.
int WebCopy::Driver::othersServed(const Item& item) const
{
    int served = 0;
    for (const auto& [slot, other] : m_bySlot) {
        if (other != &item && m_pool.bytesReceived(slot) > 0) {
            ++served;
        }
    }
    return served;
}

// The camera turned the item's connection down: it waits for one of those the camera serves.
void WebCopy::Driver::putBack(Item& item)
{
    m_limit = connectionsLeft(m_limit, othersServed(item));
    item.notBefore = SteadyClock::now();
    item.waitingSince = item.attemptStarted;
}

// The item's time for the speed rule: less what it waited for a connection.
std::chrono::milliseconds WebCopy::Driver::countedTime(const Item& item, SteadyClock::time_point now) const
{
    SteadyClock::duration waited = item.uncounted;
    if (item.waitingSince) {
        waited += now - *item.waitingSince;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - item.itemStarted - waited);
}

void WebCopy::Driver::finish(Item& item, const CurlPool::Finished& f)
{
    const int othersActive = active() - 1;
    m_bySlot.erase(f.slot);
    item.slot = -1;
    if (fewerConnections(item, f, othersActive)) {
        if (item.wrote()) {
            item.partial->keep(item.end.head.validator, item.end.head.total);
        }
        return;
    }
    AttemptEnd& end = item.end;
    end.how = howOf(f.ending);
    end.status = static_cast<int>(f.response.status);
    end.retryAfterSeconds =
        retryAfterSeconds(f.response.retryAfter, f.response.date, QDateTime::currentDateTimeUtc());
    end.transportError = f.error;
    end.transportCause = tlsCause(f.tls);
    end.location = QString::fromUtf8(f.response.location);
    if (!f.response.date.isEmpty()) {
        item.date = f.response.date;
    }
    if (!end.judged && end.how == AttemptEnd::How::Completed) { // a response without a body
        end.judged = true;
        end.head = judgeHead(headOf(f.response), item.kept, item.maxBytes);
    }
    end.bytesAfter = item.wrote() ? item.partial->size() : 0;
    Verdict verdict = decideAttempt(end, item.kept, item.history, m_policy);
    if (verdict.action == Verdict::Action::Fail) {
        explainRefusal(m_rq.items[item.index].url, m_rq.limits.connect, verdict);
    }
    settle(item, verdict);
}

// Does what the attempt rule decided.
void WebCopy::Driver::settle(Item& item, const Verdict& verdict)
{
    item.retrying = verdict.history.retriesUsed > item.history.retriesUsed;
    item.history = verdict.history;
    if (verdict.action == Verdict::Action::Commit) {
        if (m_engine.stopRequested(*m_run)) {
            return; // the loop's top discards it with the others
        }
        QString error;
        if (!item.partial->commit(item.target, error)) {
            item.partial->discard();
            FailureCause cause{FailureCause::Kind::CannotWrite};
            cause.path = item.target;
            done(item, false, verdict.status, error, cause);
            return;
        }
        m_renamedIn.insert(item.dir);
        if (m_rq.recordSaved) {
            const QFileInfo saved(item.target);
            m_manifest.add(m_rq.items[item.index].url, item.dir, item.name, saved.size(),
                           saved.lastModified().toMSecsSinceEpoch(), m_rq.items[item.index].provisional);
        }
        report(item, true);
        done(item, true, verdict.status, {});
        return;
    }
    if (item.spared) {
        // Stopped before writing: what an earlier run kept stays as it was.
    } else if (verdict.partial == Verdict::Partial::Discard) {
        item.partial->discard();
    } else if (item.wrote()) {
        item.partial->keep(item.end.head.validator, item.end.head.total);
    }
    if (verdict.action == Verdict::Action::Fail) {
        done(item, false, verdict.status, verdict.reason, verdict.cause);
        return;
    }
    item.notBefore = SteadyClock::now() + verdict.pause;
    if (verdict.pauseAsked) {
        item.uncounted += verdict.pause;
    }
    report(item, true);
}

// The speed rule over each request, and over each item's attempts and pauses together.
void WebCopy::Driver::checkSpeeds()
{
    const SteadyClock::time_point clock = SteadyClock::now();
    const std::chrono::milliseconds now = sinceStart(m_run->started);
    for (auto it = m_live.begin(); it != m_live.end();) {
        Item& item = **it++; // settling may end the item
        if (item.slot >= 0) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock - item.attemptStarted);
            if (heldBehindOthers(m_pool.bytesReceived(item.slot), waited, othersServed(item), m_policy)) {
                m_pool.abort(item.slot);
                m_bySlot.erase(item.slot);
                item.slot = -1;
                putBack(item);
                continue;
            }
        }
        if (itemTooSlow(item.progress(), countedTime(item, clock), m_policy)) {
            giveUpSlowItem(item);
            continue;
        }
        if (item.slot < 0) {
            // A pause before a retry counts down where the item's report shows.
            if (item.notBefore > clock) {
                report(item, false);
            }
            continue;
        }
        // Any byte counts, a header's or an error page's too: the camera is still sending.
        const qint64 seen = m_pool.bytesReceived(item.slot);
        if (seen != item.seenBytes) {
            item.seenBytes = seen;
            item.lastByte = clock;
        }
        const bool stalled = clock - item.lastByte >= m_policy.stall;
        if (stalled || item.window.tooSlow(now, seen, m_policy)) {
            m_pool.abort(item.slot);
            m_bySlot.erase(item.slot);
            item.slot = -1;
            item.end.how = stalled ? AttemptEnd::How::Stalled : AttemptEnd::How::TooSlow;
            item.end.transportError = stalled ? stalledReason(m_policy) : tooSlowReason(m_policy);
            item.end.bytesAfter = item.wrote() ? item.partial->size() : 0;
            item.silentBefore = stalled ? secondsOf(clock - item.lastByte) : 0;
            settle(item, decideAttempt(item.end, item.kept, item.history, m_policy));
            continue;
        }
        report(item, false);
    }
}

// Transient: what is kept stays for a later run.
void WebCopy::Driver::giveUpSlowItem(Item& item)
{
    if (item.slot >= 0) {
        m_pool.abort(item.slot);
        m_bySlot.erase(item.slot);
        item.slot = -1;
    }
    if (item.wrote()) {
        item.partial->keep(item.end.head.validator, item.end.head.total);
    }
    FailureCause cause{FailureCause::Kind::TooSlow};
    cause.bytes = m_policy.lowSpeedBytesPerSecond;
    done(item, false, item.end.status,
         u"too slow: under %1 bytes/s on average over its attempts"_s.arg(m_policy.lowSpeedBytesPerSecond),
         cause);
}

void WebCopy::Driver::stopAll()
{
    for (const auto& item : m_live) {
        if (item->slot >= 0) {
            m_pool.abort(item->slot);
        }
        item->partial->discard();
    }
    makeLasting();
}

// The folders are synced in batches, not after each rename: a rename lost to a power cut leaves the
// synced bytes under the partial's name, which a later run fetches again, and the record, written
// after the folder syncs, never names a file whose rename could still be lost.
void WebCopy::Driver::makeLasting()
{
    for (const QString& dir : m_renamedIn) {
        m_ops.syncFolder(dir);
    }
    m_renamedIn.clear();
    m_manifest.flush(m_ops);
    m_lastingAt = SteadyClock::now();
}

qint64 WebCopy::Driver::freeSpace(const QString& dir) const
{
    return m_rq.freeSpace ? m_rq.freeSpace(dir) : freeSpaceOf(dir);
}

// What item may still add to its disk before the disk keeps less than it should, less what the
// transfers in progress announced and have yet to write. The most there is when nothing bounds it.
qint64 WebCopy::Driver::headroom(const Item& item, qint64& freeBytes) const
{
    freeBytes = m_rq.keepFree > 0 ? freeSpace(item.dir) : -1;
    if (freeBytes < 0) {
        return std::numeric_limits<qint64>::max();
    }
    qint64 promised = 0;
    for (const auto& other : m_live) {
        if (other.get() != &item && other->slot >= 0 && other->wrote() && other->end.head.total >= 0) {
            promised += std::max<qint64>(0, other->end.head.total - other->partial->written());
        }
    }
    return freeBytes - promised - m_rq.keepFree;
}

void WebCopy::Driver::noteFull(qint64 freeBytes)
{
    m_full = diskFullReason(freeBytes);
    m_fullCause = {FailureCause::Kind::DiskFull};
    m_fullCause.bytes = std::max<qint64>(freeBytes, 0);
}

// Stops the run when item cannot add more bytes to its disk.
bool WebCopy::Driver::tooFull(const Item& item, qint64 more)
{
    qint64 freeBytes = -1;
    if (headroom(item, freeBytes) >= more) {
        return false;
    }
    noteFull(freeBytes);
    return true;
}

// At the headers: a file of announced size must fit whole; one of unknown size is bounded while
// it is written.
bool WebCopy::Driver::fits(Item& item)
{
    const qint64 total = item.end.head.total;
    if (total < 0) {
        qint64 freeBytes = -1;
        const qint64 room = headroom(item, freeBytes);
        item.room = room == std::numeric_limits<qint64>::max() ? -1 : std::max<qint64>(room, 0);
        return true;
    }
    // Written from the start, the file replaces what is kept; appended, it adds to it: either way
    // the disk loses the total less the kept bytes.
    if (!tooFull(item, total - item.kept.bytes)) {
        return true;
    }
    item.end.localError = m_full;
    item.end.localCause = m_fullCause;
    item.spared = true;
    return false;
}

// Until the next poll, or the end of the first pause that ends before it.
std::chrono::milliseconds WebCopy::Driver::nextWait(SteadyClock::time_point now) const
{
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(PollInterval);
    for (const auto& item : m_live) {
        if (item->slot < 0) {
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(item->notBefore - now);
            wait = std::clamp(until, 0ms, wait);
        }
    }
    return wait;
}

void WebCopy::Driver::carryOut()
{
    m_run->started = SteadyClock::now();
    m_lastingAt = m_run->started;
    m_engine.post(m_run, [engine = &m_engine, run = m_run](TransferJob& job) {
        Q_EMIT engine->jobStarting(&job);
        Q_EMIT job.started(static_cast<int>(run->request.items.size()));
    });
    for (;;) {
        if (m_engine.stopRequested(*m_run)) {
            stopAll();
            return;
        }
        admit();
        if (m_live.empty() && m_next >= m_rq.items.size()) {
            break;
        }
        const std::chrono::milliseconds wait = nextWait(SteadyClock::now());
        if (active() > 0) {
            for (const CurlPool::Finished& f : m_pool.drive(wait)) {
                finish(*m_bySlot.at(f.slot), f);
            }
        } else {
            std::this_thread::sleep_for(wait);
        }
        checkSpeeds();
        // A day of short clips pays a sync a batch, not one a file.
        if (!m_renamedIn.empty() && SteadyClock::now() - m_lastingAt >= m_rq.recordEvery) {
            makeLasting();
        }
        if (m_limit < m_said) {
            // After the reductions of this round, so that the notice gives the number in use.
            m_said = m_limit;
            m_engine.post(m_run,
                          [fewer = m_limit](TransferJob& job) { Q_EMIT job.connectionsReduced(fewer); });
        }
    }
    makeLasting();
}

} // namespace camsd
