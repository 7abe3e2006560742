#pragma once
// One file fetched from the camera as a job of its own, and a day's index through it: the piece
// that the window and the command line share.
#include "transfer/webcopy.h"

#include <QString>
#include <QStringList>

namespace camsd {

using FetchResult = WebCopyFileResult;

// Starts request (its login and limits) with item alone.
TransferJob* startFetch(WebCopy& engine, TransferRequest request, const WebCopyItem& item);

// How the one item of a finished fetch ended.
FetchResult fetchResultOf(const TransferJob& job);

// The camera's path of a day's index: "/sd/" + day + "/recdata.db".
QString dayIndexPath(const QString& day);

struct DayIndexFetch
{
    FetchResult fetch;
    QStringList entries; // the index's entries in file order; empty unless fetch.ok
    QStringList refused; // "record N: REASON" of each record the index reader refused
};

// Deletes workDir + "recdata.db" and starts the fetch of the day's index into it, so that an
// earlier copy is never taken for the day's index.
TransferJob* startDayIndexFetch(WebCopy& engine, const TransferRequest& login, const QString& address,
                                const QString& day, const QString& workDir);

// Reads the copy that a finished startDayIndexFetch left in workDir. Throws DayIndexError when the
// fetched file cannot be read.
DayIndexFetch readFetchedDayIndex(const FetchResult& fetch, const QString& workDir);

} // namespace camsd
