#include "automation/dayfetch.h"

#include "camera/address.h"
#include "catalogue/dayindex.h"
#include "common/cardnames.h"
#include "common/paths.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Enough for a page's head and its first tags; an index holds its first zero bytes far earlier.
constexpr qint64 PageHeadBytes = 4096;

} // namespace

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

DayIndexFetch readFetchedDayIndex(const FetchResult& fetch, const QString& day, const QString& workDir)
{
    DayIndexFetch out;
    out.fetch = fetch;
    if (!out.fetch.ok) {
        out.error = {Error::Kind::FetchFailed,
                     u"cannot fetch the index of %1: %2"_s.arg(day, fetch.error),
                     {},
                     0,
                     fetch.cause};
        return out;
    }
    const QString path = withTrailingSeparator(workDir) + DayIndexName;
    // Read as records, an error page would pass for recordings named after its markup.
    if (QFile file(path); file.open(QIODevice::ReadOnly)) {
        out.page = dayIndexPageKind(file.read(PageHeadBytes));
    }
    if (!out.page.isEmpty()) {
        out.fetch.ok = false;
        out.fetch.error = u"the index of %1 is %2, not an index"_s.arg(day, out.page);
        out.error = {Error::Kind::ReadFailed, out.fetch.error, path};
        return out;
    }
    DayIndexRead read = readDayIndexFile(path, &out.refused);
    if (read.entries) {
        out.entries = std::move(*read.entries);
        return out;
    }
    const QString why = read.error.failed() ? read.error.detail : u"the fetched index is gone"_s;
    out.fetch = {false, fetch.httpStatus, why, {}};
    out.refused.clear();
    out.error = {Error::Kind::DayIndexUnreadable, u"cannot fetch the index of %1: %2"_s.arg(day, why), path};
    return out;
}

} // namespace camsd
