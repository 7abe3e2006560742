#pragma once
// One file fetched from the camera as a job of its own, and a day's index through it: the piece
// that the window and the command line share.
#include "common/error.h"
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
    QString page;        // what the fetched file is instead of an index ("an HTML page"); fetch.ok
                         // is then false
    // Why it was not read: FetchFailed, with the transport's cause; ReadFailed, a page in its place;
    // DayIndexUnreadable. Its detail is the sentence: "the index of DAY is an HTML page, not an
    // index", or "cannot fetch the index of DAY: " and the fetch's error.
    Error error;
};

// Deletes workDir + "recdata.db" and starts the fetch of the day's index into it, so that an
// earlier copy is never taken for the day's index.
TransferJob* startDayIndexFetch(WebCopy& engine, const TransferRequest& login, const QString& address,
                                const QString& day, const QString& workDir);

// Reads the copy of day's index that a finished startDayIndexFetch left in workDir; a page sent in
// its place fails the fetch (see DayIndexFetch::page).
DayIndexFetch readFetchedDayIndex(const FetchResult& fetch, const QString& day, const QString& workDir);

} // namespace camsd
