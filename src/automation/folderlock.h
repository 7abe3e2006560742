#pragma once
// One writer per download folder: two runs that write into one folder share its hidden partial
// files, and one would truncate what the other is about to rename. Every run that writes there
// holds an advisory lock on a file in the folder; the kernel lets go of it when the process dies.
#include <QString>

#include <functional>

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

// Tries until the lock is held, a short sleep between tries, asking stop() before each sleep;
// waiting() is called once, when the first try finds the lock busy. Held or Failed as tryLock
// gives them, or Busy when stop() ended the wait. Sleeps in the calling thread: a front end with
// an event loop calls tryLock from a timer instead.
LockState waitForLock(FolderLock& lock, const std::function<bool()>& stop,
                      const std::function<void()>& waiting);

} // namespace camsd
