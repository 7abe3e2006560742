#pragma once
// The items of a batch download and of a preview, built from the camera address text and list
// entries. Names that come from the camera are checked here, before anything is written or
// requested: an entry that fails the check becomes a rejected item, which the engine fails
// without a request, so its file-done still comes as for any failed file.
#include "transfer/webcopy.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace camsd {

struct BatchItem
{
    WebCopyItem item; // isRejected(item) when the entry failed the check
    QString day;      // the day key: characters 5 to 12 of the entry, as read
    QString refusal;  // why the entry was rejected, naming the rule; empty when it was not
};

struct Batch
{
    QString folder;         // the download folder text completed with '/'
    QList<BatchItem> items; // one per distinct ticked entry, in row order
    QStringList entries;    // the entry of each item: callers name items by these, not by the rows
    QStringList dayFolders; // full paths of the day folders to create, each once, in first use order
};

// The engine fails this item at once: an empty URL cannot be requested.
inline bool isRejected(const WebCopyItem& item)
{
    return item.url.isEmpty();
}

// Whether files may be saved below the download folder text: only when it is an absolute path.
// A relative text would put them wherever the process happens to be; an empty one names no folder.
bool isUsableDownloadFolder(const QString& folderText);

// The Download operation's items for the ticked entries (row texts in row order). An entry is
// rejected when its day part (characters 5 to 12) is not eight digits or, with onlyDay given, not
// that day; when its file name is empty, begins with "." or holds a separator; when its path holds
// a control character or bytes that were no UTF-8 text (unprintableRefusal); when an earlier
// entry of the batch has its file name in the same day folder but another path (it would be
// overwritten); or when
// its address leaves the camera's host; or when its path has a "." or ".." segment. Every entry is rejected
// when the folder text is not usable. The path goes into the address percent-encoded, so a name with blanks
// is fetched; the local file keeps the name as the camera gives it. An entry equal to an earlier one
// (an index that names a recording twice) is the same file: it gets no item of its own.
Batch downloadBatch(const QString& address, const QString& folderText, const QStringList& entries,
                    const QString& onlyDay = {});

// "refused ENTRY: REASON", the message of a rejected entry, ENTRY printable (printableText).
QString refusalMessage(const QString& entry, const QString& refusal);

// The preview's item: into workDir as "Tarvonex.jpg" (snapshot mode) or "Tarvonex.avi"; rejected
// when the entry's address leaves the camera's host, its path has a "." or ".." segment or it
// holds what unprintableRefusal refuses.
WebCopyItem previewItem(const QString& address, const QString& entry, const QString& workDir,
                        bool snapshotMode);

} // namespace camsd
