#include "transfer/batch.h"

#include "camera/address.h"
#include "camera/textrules.h"
#include "settings/folders.h"

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

bool isPlainName(const QString& name)
{
    return name != u"." && name != u".." && !name.contains(u'/');
}

// The engine names the local file after the URL's text behind its last "/".
QString fileNameOf(const QString& url)
{
    return url.mid(url.lastIndexOf(u'/') + 1);
}

} // namespace

bool isUsableDownloadFolder(const QString& folderText)
{
    // Not QDir::isAbsolutePath: it also takes ":name", a resource path to Qt.
    return folderText.startsWith(u'/');
}

Batch downloadBatch(const QString& address, const QString& folderText, const QStringList& entries)
{
    Batch batch;
    batch.folder = withTrailingSeparator(folderText);
    const bool usableFolder = isUsableDownloadFolder(batch.folder);
    for (const QString& entry : entries) {
        BatchItem b;
        b.dayFolder = text::copy(entry, 5, 8);
        const QString url = downloadAddress(address, entry);
        const QString fileName = fileNameOf(url);
        const bool usable = usableFolder && isPlainName(b.dayFolder) && !fileName.isEmpty() &&
                            isPlainName(fileName) && keepsCameraHost(address, url);
        if (usable) {
            b.item.URL = url;
            b.item.TargetDir = batch.folder + b.dayFolder;
            if (!batch.dayFolders.contains(b.item.TargetDir)) {
                batch.dayFolders.append(b.item.TargetDir);
            }
        }
        batch.items.append(b);
    }
    return batch;
}

WebCopyItem previewItem(const QString& address, const QString& entry, const QString& workDir,
                        bool snapshotMode)
{
    const QString url = downloadAddress(address, entry);
    if (!keepsCameraHost(address, url)) {
        return {};
    }
    return {url, workDir, snapshotMode ? u"Tarvonex.jpg"_s : u"Tarvonex.avi"_s};
}

} // namespace camsd
