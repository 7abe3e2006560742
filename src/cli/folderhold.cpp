#include "cli/folderhold.h"

#include "cli/causewords.h"
#include "cli/jobwait.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

// How soon a wait sees an interruption: its handler only sets a flag, which a camera waiting on a
// thread of its own reads here.
constexpr std::chrono::milliseconds StopCheck{100};

} // namespace

FolderLock holdDownloadFolder(const Context& c)
{
    const QString& directory = c.config.profile.folder;
    const QString folder =
        directory.size() > 1 && directory.endsWith(u'/') ? directory.chopped(1) : directory;
    QObject owner; // takes the job with it
    std::optional<FolderLock> held;
    QPointer<FolderLockJob> job = FolderLockJob::hold(
        directory, c.call.noWait ? LockPolicy::Try : LockPolicy::Retry,
        [&held](FolderLock&& lock) { held.emplace(std::move(lock)); }, &owner);
    QObject::connect(job, &FolderLockJob::waiting, &owner,
                     [&] { c.console.error(u"waiting for another run in %1 to finish"_s.arg(folder)); });
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &owner, [job] {
        if (job && Interruption::requested()) {
            job->cancel();
        }
    });
    stopCheck.start(StopCheck);
    const FolderHold hold = waitFor(job.data());
    Interruption::stopIfRequested();
    if (hold.state != LockState::Held || !held) {
        throw failureOf(hold.error);
    }
    return std::move(*held);
}

} // namespace camsd::cli
