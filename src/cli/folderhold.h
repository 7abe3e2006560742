#pragma once
// One writer per download folder, for the commands that write there.
#include "automation/folderlock.h"
#include "cli/commands.h"

namespace camsd::cli {

// Holds the lock on the download folder until the returned lock goes. While another run holds
// it, waits and says so once; with --no-wait throws Failure(ExitBusy) instead. A stop while
// waiting throws Failure(ExitFailed); a lock file that cannot be used, Failure(ExitUsage).
FolderLock holdDownloadFolder(const Context& c);

} // namespace camsd::cli
