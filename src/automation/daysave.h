#pragma once
// Saving one day of the card: the day's index fetched fresh and its entries made a batch of that
// day alone. The window's auto-save and the command line's save and sync share it.
#include "automation/dayfetch.h"
#include "transfer/batch.h"

#include <QString>

namespace camsd {

struct DaySave
{
    DayIndexFetch index;       // the day's index, fetched now; entries empty unless index.fetch.ok
    Batch batch;               // the entries as a batch of the day alone; no items unless index.fetch.ok
    QString dayFolder;         // the download folder (with '/') + the day
    bool folderUsable = false; // the download folder text is an absolute path
};

// Fetches the day's index into workDir (an earlier copy is never taken for it) and makes its
// entries a batch into folderText's day folder. An index that arrived but cannot be read is a
// failed fetch, with the reason.
DaySave prepareDaySave(WebCopy& engine, const TransferRequest& login, const QString& address, const QString& folderText, const QString& day,
                       const QString& workDir);

} // namespace camsd
