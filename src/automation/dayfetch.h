#pragma once
// One file fetched from the camera with the engine's blocking run, and a day's index through it:
// the piece that the window's auto-save and the command line share.
#include "transfer/webcopy.h"

#include <QString>
#include <QStringList>

namespace camsd {

using FetchResult = WebCopyFileResult;

// Runs request (its login and limits) with item alone, blocking, without dialog, and returns how
// that run's item ended, whatever other runs are queued before or behind it.
FetchResult fetchFile(WebCopy& engine, TransferRequest request, const WebCopyItem& item);

// The camera's path of a day's index: "/sd/" + day + "/recdata.db".
QString dayIndexPath(const QString& day);

struct DayIndexFetch
{
    FetchResult fetch;
    QStringList entries; // the index's entries in file order; empty unless fetch.ok
};

// Deletes workDir + "recdata.db", fetches the day's index from the camera into it and reads it,
// so that an earlier copy is never taken for the day's index. Throws DayIndexError when the
// fetched file cannot be read.
DayIndexFetch fetchDayIndex(WebCopy& engine, const TransferRequest& login, const QString& address,
                            const QString& day, const QString& workDir);

} // namespace camsd
