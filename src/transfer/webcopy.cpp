#include "transfer/webcopy.h"

#include "transfer/curlhandle.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace camsd {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct WebCopy::Run
{
    quint64 id = 0;
    QList<WebCopyItem> items;
    QByteArray user;
    QByteArray password;
    QByteArray agent;
    bool showDialog = false;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds stallTimeout{0};
    std::atomic<bool> cancelled = false;
    Clock::time_point started;
    QList<WebCopyFileResult> results; // owner thread only: filled as file-done events are delivered
};

struct WebCopy::Outcome
{
    bool ok = false;
    bool cancelled = false; // the item gets no file-done event
    int status = 0;
    QString error;
};

namespace {

// Large enough for few system calls, small enough to stay in the cache: bigger blocks measured slower.
constexpr size_t WriteBlock = 256 * 1024;
constexpr auto ProgressInterval = 100ms;

QString systemError(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

// A name that could leave the target folder or name the folder itself.
bool isSafeFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(u'\0'));
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The body on its way: a hidden file beside the target that replaces the target only once the
// whole body is there, and disappears otherwise.
class PartFile
{
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.isEmpty()) {
            ::unlink(path_.constData());
        }
    }

    bool isOpen() const { return fd_ >= 0; }

    bool open(const QString& dir, const QString& name, QString& error)
    {
        if (!QDir().mkpath(dir)) {
            error = QStringLiteral("cannot create the folder %1").arg(dir);
            return false;
        }
        const QString stem = dir + QStringLiteral("/.") + name.left(64) + QStringLiteral(".part-");
        static const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QString candidate = stem;
            for (int i = 0; i < 6; ++i) {
                candidate += QChar(letters[QRandomGenerator::global()->bounded(62)]);
            }
            const QByteArray path = QFile::encodeName(candidate);
            // 0666 so that the umask, not this engine, decides who may read the recordings.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = path;
                buffer_.reserve(WriteBlock);
                return true;
            }
            if (errno != EEXIST) {
                error = QStringLiteral("cannot create a file in %1: %2").arg(dir, systemError(errno));
                return false;
            }
        }
        error = QStringLiteral("cannot create a file in %1").arg(dir);
        return false;
    }

    bool write(const char* data, size_t size, QString& error)
    {
        if (buffer_.size() + size > WriteBlock && !flush(error)) {
            return false;
        }
        if (size >= WriteBlock) {
            return writeAll(data, size, error);
        }
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }

    bool finish(QString& error)
    {
        if (!flush(error)) {
            return false;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            error = QStringLiteral("cannot write the file: %1").arg(systemError(errno));
            return false;
        }
        return true;
    }

    bool replace(const QString& target, QString& error)
    {
        if (::rename(path_.constData(), QFile::encodeName(target).constData()) != 0) {
            error = QStringLiteral("cannot replace %1: %2").arg(target, systemError(errno));
            return false;
        }
        path_.clear();
        return true;
    }

private:
    bool flush(QString& error)
    {
        const bool ok = writeAll(buffer_.data(), buffer_.size(), error);
        buffer_.clear();
        return ok;
    }

    bool writeAll(const char* data, size_t size, QString& error)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = QStringLiteral("cannot write the file: %1").arg(systemError(errno));
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
    QByteArray path_; // empty once the file is in place
    std::vector<char> buffer_;
};

} // namespace

WebCopy::WebCopy(QObject* parent) : QObject(parent) {}

WebCopy::~WebCopy()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    for (const auto& [id, loop] : waiters_) {
        loop->quit();
    }
}

QList<WebCopyFileResult> WebCopy::Execute()
{
    const std::shared_ptr<Run> run = enqueue();
    QEventLoop loop;
    waiters_.emplace(run->id, &loop);
    const QPointer<WebCopy> alive(this);
    loop.exec();
    if (alive) {
        waiters_.erase(run->id);
    }
    return run->results;
}

void WebCopy::ThreadExecute()
{
    enqueue();
}

void WebCopy::Cancel()
{
    const std::shared_ptr<Run> run = shown_;
    if (!run || run->cancelled) {
        return;
    }
    Q_EMIT copyCancel();
    run->cancelled = true;
}

bool WebCopy::isBusy() const
{
    return undelivered_ > 0;
}

void WebCopy::setConnectTimeout(std::chrono::milliseconds limit)
{
    connectTimeout_ = limit;
}

void WebCopy::setStallTimeout(std::chrono::milliseconds limit)
{
    stallTimeout_ = limit;
}

std::shared_ptr<WebCopy::Run> WebCopy::enqueue()
{
    auto run = std::make_shared<Run>();
    run->id = nextRunId_++;
    run->items = Items;
    run->user = ProxyUserID.toUtf8();
    run->password = ProxyPassword.toUtf8();
    run->agent = Agent.toUtf8();
    run->showDialog = ShowDialog;
    run->connectTimeout = connectTimeout_;
    run->stallTimeout = stallTimeout_;
    ++undelivered_;
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { work(); });
        }
        queue_.push_back(run);
    }
    wake_.notify_one();
    return run;
}

void WebCopy::post(std::function<void()> event)
{
    QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
}

bool WebCopy::stopRequested(const Run& run) const
{
    return run.cancelled || stopping_;
}

void WebCopy::work()
{
    CurlHandle curl; // one handle for all runs: its connection stays open between items
    for (;;) {
        std::shared_ptr<Run> run;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            run = queue_.front();
            queue_.pop_front();
        }
        carryOut(run, curl);
        post([this, run] {
            if (const auto waiter = waiters_.find(run->id); waiter != waiters_.end()) {
                waiter->second->quit();
            }
            if (shown_ == run) {
                shown_.reset();
            }
            --undelivered_;
            Q_EMIT runFinished(run->cancelled);
        });
    }
}

void WebCopy::carryOut(const std::shared_ptr<Run>& run, CurlHandle& curl)
{
    run->started = Clock::now();
    post([this, run] {
        shown_ = run;
        Q_EMIT runStarted(static_cast<int>(run->items.size()), run->showDialog);
    });
    for (int index = 0; index < run->items.size(); ++index) {
        if (stopRequested(*run)) {
            return;
        }
        const Outcome outcome = copyItem(*run, index, curl);
        if (outcome.cancelled) {
            return;
        }
        post([this, run, index, outcome] {
            run->results.append({outcome.ok, outcome.status, outcome.error});
            Q_EMIT fileDone(index, outcome.ok, outcome.status, outcome.error);
        });
    }
}

WebCopy::Outcome WebCopy::copyItem(const Run& run, int index, CurlHandle& curl)
{
    const WebCopyItem& item = run.items[index];
    const QString urlName = item.URL.mid(item.URL.lastIndexOf(u'/') + 1);
    const QString name = item.TargetFilename.isEmpty() ? urlName : item.TargetFilename;
    Outcome outcome;
    if (!isSafeFileName(name)) {
        outcome.error = QStringLiteral("unsafe local file name \"%1\"").arg(name);
        return outcome;
    }
    if (item.TargetDir.isEmpty()) {
        outcome.error = QStringLiteral("no target folder");
        return outcome;
    }
    const QString dir = QDir::cleanPath(QDir(item.TargetDir).absolutePath());
    const QString target = QDir::cleanPath(dir + u'/' + name);
    if (QFileInfo(target).absolutePath() != dir) {
        outcome.error = QStringLiteral("\"%1\" lies outside the target folder").arg(name);
        return outcome;
    }

    CurlHandle::Request request = CurlHandle::requestFor(item.URL, run.user, run.password);
    request.userAgent = run.agent;
    request.connectTimeout = run.connectTimeout;
    request.stallTimeout = run.stallTimeout;

    const Clock::time_point itemStarted = Clock::now();
    Clock::time_point lastReport = itemStarted;
    PartFile part;
    QString localError;
    qint64 written = 0;
    // Until this item's request is under way the handle still holds the previous response's figures.
    bool requested = false;

    const auto report = [&](bool always) {
        const Clock::time_point now = Clock::now();
        if (!always && now - lastReport < ProgressInterval) {
            return;
        }
        lastReport = now;
        TransferProgress p;
        p.itemNumber = index + 1;
        p.itemCount = static_cast<int>(run.items.size());
        p.fileName = urlName;
        p.received = written;
        p.size = requested && curl.status() < 300 ? curl.contentLength() : -1;
        const double itemSeconds = secondsSince(itemStarted);
        p.bytesPerSecond = itemSeconds > 0 ? static_cast<double>(written) / itemSeconds : 0;
        if (p.size >= 0 && p.bytesPerSecond > 0) {
            p.secondsLeft = static_cast<double>(p.size - written) / p.bytesPerSecond;
        }
        p.elapsedSeconds = secondsSince(run.started);
        post([this, p] { Q_EMIT progress(p); });
    };

    const CurlHandle::BodySink body = [&](long status, const char* data, size_t size) {
        if (status >= 300) {
            return true; // an error page is read to its end and dropped: the connection stays usable
        }
        if (!part.isOpen() && !part.open(dir, name, localError)) {
            return false;
        }
        if (!part.write(data, size, localError)) {
            return false;
        }
        written += static_cast<qint64>(size);
        report(false);
        return true;
    };
    const CurlHandle::KeepGoing keepGoing = [&] {
        report(false);
        return !stopRequested(run);
    };

    report(true);
    requested = true;
    const CurlHandle::Result result = curl.get(request, body, keepGoing);
    outcome.status = static_cast<int>(result.status);
    if (stopRequested(run)) {
        outcome.cancelled = true;
        return outcome;
    }
    if (!result.completed) {
        outcome.error = localError.isEmpty() ? result.error : localError;
        return outcome;
    }
    if (result.status >= 300) {
        outcome.error = QStringLiteral("HTTP status %1").arg(result.status);
        return outcome;
    }
    if (result.contentLength >= 0 && written != result.contentLength) {
        outcome.error =
            QStringLiteral("body cut short: %1 of %2 bytes").arg(written).arg(result.contentLength);
        return outcome;
    }
    if (!part.isOpen() && !part.open(dir, name, outcome.error)) {
        return outcome;
    }
    if (!part.finish(outcome.error)) {
        return outcome;
    }
    if (stopRequested(run)) {
        outcome.cancelled = true;
        return outcome;
    }
    if (!part.replace(target, outcome.error)) {
        return outcome;
    }
    report(true);
    outcome.ok = true;
    return outcome;
}

} // namespace camsd
