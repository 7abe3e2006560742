#pragma once
// camsd-cli has nothing to do while a job runs: these wait for one in an event loop of their own.
#include "automation/daysave.h"

namespace camsd::cli {

// Fetches item alone under request's login and limits.
FetchResult fetchAndWait(WebCopy& engine, const TransferRequest& request, const WebCopyItem& item);

// Fetches the day's index into workDir and reads it; throws DayIndexError as readFetchedDayIndex.
DayIndexFetch dayIndexAndWait(WebCopy& engine, const TransferRequest& login, const QString& address,
                              const QString& day, const QString& workDir);

DaySaveReport saveDayAndWait(WebCopy& engine, const DaySaveRequest& request, DaySaveHooks& hooks);

} // namespace camsd::cli
