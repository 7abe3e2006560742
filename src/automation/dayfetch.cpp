#include "automation/dayfetch.h"

#include "camera/address.h"
#include "catalogue/dayindex.h"
#include "common/cardnames.h"
#include "common/paths.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace camsd {

TransferJob* startFetch(WebCopy& engine, TransferRequest request, const WebCopyItem& item)
{
    request.items = {item};
    return engine.start(request);
}

FetchResult fetchResultOf(const TransferJob& job)
{
    const QList<WebCopyFileResult> results = job.results();
    if (results.isEmpty()) {
        return {false, 0, u"the transfer was cancelled"_s, {}};
    }
    return results.front();
}

QString dayIndexPath(const QString& day)
{
    return CardRoot + day + u'/' + DayIndexName;
}

TransferJob* startDayIndexFetch(WebCopy& engine, const TransferRequest& login, const QString& address,
                                const QString& day, const QString& workDir)
{
    const QString folder = withTrailingSeparator(workDir);
    QFile::remove(folder + DayIndexName);
    return startFetch(engine, login,
                      {downloadAddress(address, dayIndexPath(day)), folder, DayIndexName, DayIndexMaxBytes});
}

DayIndexFetch readFetchedDayIndex(const FetchResult& fetch, const QString& workDir)
{
    DayIndexFetch out;
    out.fetch = fetch;
    if (!out.fetch.ok) {
        return out;
    }
    const std::optional<QStringList> entries =
        readDayIndex(withTrailingSeparator(workDir) + DayIndexName, &out.refused);
    if (!entries) {
        out.fetch = {false, out.fetch.httpStatus, u"the fetched index is gone"_s, {}};
        return out;
    }
    out.entries = *entries;
    return out;
}

} // namespace camsd
