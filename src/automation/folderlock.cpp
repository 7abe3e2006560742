/*
 * Takes an exclusive advisory flock on a lock file inside a download folder. FolderLock opens the
 * file once, creating it if needed, insists it is a regular file, then tries a non-blocking lock
 * and reports Held, Busy or Failed. FolderLockJob drives this from the event loop. It tries on the
 * next turn and, with Retry, rearms a single-shot timer while Busy. It hands a held lock to keep
 * and emits finished once with the outcome.
 */
#include "automation/folderlock.h"

#include "common/paths.h"

#include <QFile>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Between tries of a lock another run holds; a try is one system call, and a cancel needs no try.
constexpr std::chrono::milliseconds RetryPause{250};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FolderLock::FolderLock(const QString& folder)
    : m_path(withTrailingSeparator(folder) + QLatin1StringView(FileName))
{
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // also lets go of the lock
    }
}

// The source is left with no descriptor and not held, so its destructor closes nothing and the
// lock moves with the new object.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)),
      m_held(std::exchange(other.m_held, false)), m_error(std::move(other.m_error))
{
}

LockState FolderLock::fail(const QString& error)
{
    m_error = error;
    return LockState::Failed;
}

LockState FolderLock::tryLock()
{
    // A lock already held is reported again without another system call.
    if (m_held) {
        return LockState::Held;
    }
    // The descriptor is opened once and kept across Busy tries on the same object, so a later try
    // only calls flock.
    if (m_fd < 0) {
        // Read-only is enough for flock, and lets a user of a shared folder lock a file another
        // user made. O_NONBLOCK keeps a FIFO from blocking the open; O_NOFOLLOW refuses a link.
        const int fd = ::open(QFile::encodeName(m_path).constData(),
                              O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd < 0) {
            const int error = errno;
            // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link.
            if (error == ELOOP) {
                return fail(u"the lock file %1 is a symbolic link"_s.arg(m_path));
            }
            if (error == EISDIR) {
                return fail(u"the lock file %1 is not a regular file"_s.arg(m_path));
            }
            return fail(u"cannot open the lock file %1: %2"_s.arg(m_path, systemReason(error)));
        }
        struct stat info = {};
        // fstat on the open descriptor checks the very file that will be locked.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return fail(u"the lock file %1 is not a regular file"_s.arg(m_path));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        m_fd = fd;
    }
    // LOCK_NB makes flock return at once with EWOULDBLOCK while another open of the file holds the
    // lock.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
        return LockState::Held;
    }
    const int error = errno;
    // An interrupted call counts as busy, so Retry simply tries again.
    if (error == EWOULDBLOCK || error == EINTR) {
        return LockState::Busy;
    }
    return fail(u"cannot lock %1: %2"_s.arg(m_path, systemReason(error)));
}

FolderLockJob* FolderLockJob::hold(const QString& folder, LockPolicy policy,
                                   std::function<void(FolderLock&&)> keep, QObject* owner)
{
    auto* job = new FolderLockJob(folder, policy, std::move(keep), owner);
    // Later, so that the caller has connected to everything the job may say.
    QTimer::singleShot(0, job, [job] { job->attempt(); });
    return job;
}

FolderLockJob::FolderLockJob(const QString& folder, LockPolicy policy, std::function<void(FolderLock&&)> keep,
                             QObject* owner)
    : SessionJob(owner), m_folder(folder), m_policy(policy), m_keep(std::move(keep))
{
}

void FolderLockJob::attempt()
{
    // No lock is made, so keep is not called; finished alone reports Held.
    if (m_folder.isEmpty()) {
        end({LockState::Held, {}});
        return;
    }
    // A fresh FolderLock each try: a Busy one is destroyed as this call returns, closing its
    // descriptor.
    FolderLock lock(m_folder);
    const LockState state = lock.tryLock();
    if (state == LockState::Busy && m_policy == LockPolicy::Retry) {
        // The timer is made only on the first Busy, so waiting is emitted once however many tries
        // follow.
        if (m_retry == nullptr) {
            m_retry = new QTimer(this);
            m_retry->setSingleShot(true);
            connect(m_retry, &QTimer::timeout, this, &FolderLockJob::attempt);
            Q_EMIT waiting();
        }
        m_retry->start(RetryPause);
        return;
    }
    if (state == LockState::Held) {
        // keep takes the lock before finished is emitted, so a listener of finished finds it
        // already kept.
        m_keep(std::move(lock));
        end({state, {}});
    } else if (state == LockState::Busy) {
        end({state, {Error::Kind::FolderBusy, {}, m_folder}});
    } else {
        end({state, {Error::Kind::FolderUnusable, lock.errorString(), m_folder}});
    }
}

void FolderLockJob::end(FolderHold hold)
{
    m_result = std::move(hold);
    finish([this] { Q_EMIT finished(m_result); });
}

void FolderLockJob::cancel()
{
    // With Try, after the end, or while no retry is pending, there is no wait to stop.
    if (isFinished() || m_retry == nullptr || !m_retry->isActive()) {
        return;
    }
    m_retry->stop();
    end({LockState::Busy, {Error::Kind::Cancelled, {}, m_folder}});
}

} // namespace camsd
