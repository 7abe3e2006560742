#include "transfer/batch.h"

#include "camera/address.h"
#include "common/cardnames.h"
#include "common/daykey.h"
#include "common/filenames.h"
#include "common/paths.h"
#include "common/textrules.h"

#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The camera's path as it goes into an address: blanks, "%", "?" and "#" of a file name would
// otherwise break the request or cut it short.
QString encodedPath(const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/!$&'()*+,;=:@~"));
}

// A hostile entry could climb out of the card with the login ("/sd/20261211/a/../../../cgi-bin/x").
bool hasDotSegment(const QString& entry)
{
    const QStringList segments = entry.split(u'/');
    return segments.contains(u"."_s) || segments.contains(u".."_s);
}

// Why an entry may not be fetched into folder; empty when it may.
QString refusalOf(const QString& entry, const QString& day, const QString& fileName, const QString& url,
                  const QString& address, bool usableFolder, const QString& onlyDay)
{
    if (!usableFolder) {
        return u"the download folder is not an absolute path"_s;
    }
    if (!isEightDigits(day)) {
        return u"its day part \"%1\" (characters 5 to 12) is not eight digits"_s.arg(printableText(day));
    }
    if (!onlyDay.isEmpty() && day != onlyDay) {
        return u"it belongs to the day %1, not to %2"_s.arg(day, onlyDay);
    }
    if (const QString refusal = fileNameRefusal(fileName); !refusal.isEmpty()) {
        return refusal;
    }
    if (const QString refusal = unprintableRefusal(entry, u"its path"); !refusal.isEmpty()) {
        return refusal;
    }
    if (!keepsCameraHost(address, url)) {
        return u"its address would leave the camera"_s;
    }
    if (hasDotSegment(entry)) {
        return u"its path has a \".\" or \"..\" segment, which could lead out of /sd/"_s;
    }
    if (!entry.startsWith(CardRoot)) {
        return u"it does not lie in the card folder /sd/"_s;
    }
    return {};
}

} // namespace

bool isUsableDownloadFolder(const QString& folderText)
{
    // Not QDir::isAbsolutePath: it also takes ":name", a resource path to Qt.
    return folderText.startsWith(u'/');
}

Batch downloadBatch(const QString& address, const QString& folderText, const QStringList& entries,
                    const QString& onlyDay)
{
    Batch batch;
    batch.folder = withTrailingSeparator(folderText);
    const bool usableFolder = isUsableDownloadFolder(batch.folder);
    // Sets, not lists: a day index may name a hundred thousand entries.
    QSet<QString> seen;
    QSet<QString> targets; // day folder + "/" + file name of the accepted entries
    for (const QString& entry : entries) {
        if (seen.contains(entry)) {
            continue; // failing it would fail the day on every run, for a file saved once already
        }
        seen.insert(entry);
        BatchItem b;
        b.day = text::copy(entry, 5, 8);
        const QString fileName = fileNameOf(entry);
        const QString url = downloadAddress(address, encodedPath(entry));
        b.refusal = refusalOf(entry, b.day, fileName, url, address, usableFolder, onlyDay);
        const QString target = b.day + u'/' + fileName;
        if (b.refusal.isEmpty() && targets.contains(target)) {
            b.refusal =
                u"an earlier entry of the batch has its file name \"%1\""_s.arg(printableText(fileName));
        }
        if (b.refusal.isEmpty()) {
            targets.insert(target);
            b.item.url = url;
            b.item.folder = batch.folder + b.day;
            b.item.fileName = fileName;
            if (!batch.dayFolders.contains(b.item.folder)) {
                batch.dayFolders.append(b.item.folder);
            }
        }
        batch.items.append(b);
        batch.entries.append(entry);
    }
    return batch;
}

QString refusalMessage(const QString& entry, const QString& refusal)
{
    return u"refused %1: %2"_s.arg(printableText(entry), refusal);
}

WebCopyItem previewItem(const QString& address, const QString& entry, const QString& workDir,
                        bool snapshotMode)
{
    const QString url = downloadAddress(address, entry);
    if (!keepsCameraHost(address, url) || hasDotSegment(entry) || !unprintableRefusal(entry, {}).isEmpty()) {
        return {};
    }
    return {url, workDir, snapshotMode ? PreviewPictureName : PreviewVideoName};
}

} // namespace camsd
