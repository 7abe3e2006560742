#pragma once
// One writer per download folder: two runs that write into one folder share its hidden partial
// files, and one would truncate what the other is about to rename. Every run that writes there
// holds an advisory lock on a file in the folder; the kernel lets go of it when the process dies.
#include "common/error.h"
#include "common/job.h"

#include <QString>

#include <functional>

class QTimer;

namespace camsd {

enum class LockState { Held, Busy, Failed };

class [[nodiscard]] FolderLock
{
public:
    static constexpr auto FileName = ".camsd-lock";

    // Takes nothing yet: tryLock does.
    explicit FolderLock(const QString& folder);
    // Lets go of the lock; the file stays, as deleting a lock file races with its next holder.
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock& operator=(FolderLock&&) = delete;

    // Held, or Busy while another open of the lock file holds it (another process, or another
    // FolderLock of this one), without waiting. Failed when the lock file cannot be used (see
    // errorString): a missing or unwritable folder, a link or anything but a regular file there.
    LockState tryLock();
    // Why tryLock failed, with the lock file's path and the system's reason.
    QString errorString() const { return m_error; }

private:
    LockState fail(const QString& error);

    QString m_path; // of the lock file
    int m_fd = -1;
    bool m_held = false;
    QString m_error;
};

// How a run waits for another writer of the folder.
enum class LockPolicy {
    Try,   // once: Busy ends the wait
    Retry, // again on a timer, until held or cancelled
};

// The lock of a folder, taken by the policy: held, busy (another run writes there; with Retry, the
// wait was cancelled), or failed with its reason (FolderBusy, FolderUnusable).
struct FolderHold
{
    LockState state = LockState::Failed;
    Error error;
};

// Takes a folder's lock as a job of the one contract (common/job.h), trying again on a timer
// while another run holds it, so that the thread that waits keeps answering.
class FolderLockJob final : public SessionJob
{
    Q_OBJECT
public:
    // Starts on the next turn. keep gets the lock once it is held, before finished; an empty
    // folder has nothing to lock and counts as held. The owner deletes the job with itself.
    static FolderLockJob* hold(const QString& folder, LockPolicy policy,
                               std::function<void(FolderLock&&)> keep, QObject* owner);

    // Ends a wait at once, Busy; a try under way finishes as it is.
    void cancel() override;
    const FolderHold& result() const { return m_result; }

Q_SIGNALS:
    // Retry only: the first try found the folder busy; the job tries again on a timer.
    void waiting();
    void finished(const camsd::FolderHold& hold);

private:
    FolderLockJob(const QString& folder, LockPolicy policy, std::function<void(FolderLock&&)> keep,
                  QObject* owner);
    ~FolderLockJob() override = default;
    void attempt();
    void end(FolderHold hold);

    QString m_folder;
    LockPolicy m_policy;
    std::function<void(FolderLock&&)> m_keep;
    QTimer* m_retry = nullptr;
    FolderHold m_result;
};

} // namespace camsd
