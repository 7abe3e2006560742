#include "cli/folderhold.h"

using namespace Qt::StringLiterals;

namespace camsd::cli {

FolderLock holdDownloadFolder(const Context& c)
{
    const QString& directory = c.config.directory;
    const QString folder =
        directory.size() > 1 && directory.endsWith(u'/') ? directory.chopped(1) : directory;
    FolderLock lock(directory);
    LockState state = LockState::Failed;
    if (c.call.noWait) {
        state = lock.tryLock();
        if (state == LockState::Busy) {
            throw Failure(ExitBusy,
                          u"another run is writing to %1: not waiting for it (--no-wait)"_s.arg(folder));
        }
    } else {
        state = waitForLock(lock, &Interruption::requested, [&] {
            c.console.error(u"waiting for another run in %1 to finish"_s.arg(folder));
        });
        Interruption::stopIfRequested();
    }
    if (state == LockState::Failed) {
        throw Failure(ExitUsage, u"the download folder cannot be locked: "_s + lock.errorString());
    }
    return lock;
}

} // namespace camsd::cli
