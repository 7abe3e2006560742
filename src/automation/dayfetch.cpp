#include "automation/dayfetch.h"

#include "camera/address.h"
#include "catalogue/dayindex.h"
#include "common/cardnames.h"
#include "common/paths.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace camsd {

FetchResult fetchFile(WebCopy& engine, TransferRequest request, const WebCopyItem& item)
{
    request.items = {item};
    request.showDialog = false;
    const QList<WebCopyFileResult> results = engine.runAndWait(request);
    if (results.isEmpty()) {
        return {false, 0, u"the transfer was cancelled"_s, {}};
    }
    return results.front();
}

QString dayIndexPath(const QString& day)
{
    return CardRoot + day + u'/' + DayIndexName;
}

DayIndexFetch fetchDayIndex(WebCopy& engine, const TransferRequest& login, const QString& address,
                            const QString& day, const QString& workDir)
{
    const QString folder = withTrailingSeparator(workDir);
    const QString local = folder + DayIndexName;
    QFile::remove(local);
    DayIndexFetch out;
    out.fetch = fetchFile(
        engine, login, {downloadAddress(address, dayIndexPath(day)), folder, DayIndexName, DayIndexMaxBytes});
    if (!out.fetch.ok) {
        return out;
    }
    const std::optional<QStringList> entries = readDayIndex(local);
    if (!entries) {
        out.fetch = {false, out.fetch.httpStatus, u"the fetched index is gone"_s, {}};
        return out;
    }
    out.entries = *entries;
    return out;
}

} // namespace camsd
