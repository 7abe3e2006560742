#include "automation/dayfetch.h"

#include "camera/address.h"
#include "catalogue/dayindex.h"
#include "settings/folders.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace camsd {

FetchResult fetchFile(WebCopy& engine, const WebCopyItem& item)
{
    FetchResult result;
    result.error = u"the transfer did not take place"_s;
    QObject context;
    // Runs queued before this one deliver their events first; the last run to start is this one.
    QObject::connect(&engine, &WebCopy::runStarted, &context, [&result](int, bool) {
        result = {};
        result.error = u"the transfer was cancelled"_s;
    });
    QObject::connect(&engine, &WebCopy::fileDone, &context,
                     [&result](int index, bool ok, int httpStatus, const QString& error) {
                         if (index == 0) {
                             result.ok = ok;
                             result.httpStatus = httpStatus;
                             result.error = ok ? QString() : error;
                         }
                     });
    engine.Items = {item};
    engine.ShowDialog = false;
    engine.Execute();
    return result;
}

QString dayIndexPath(const QString& day)
{
    return u"/sd/"_s + day + u"/recdata.db"_s;
}

DayIndexFetch fetchDayIndex(WebCopy& engine, const QString& address, const QString& day,
                            const QString& workDir)
{
    const QString folder = withTrailingSeparator(workDir);
    const QString local = folder + u"recdata.db"_s;
    QFile::remove(local);
    DayIndexFetch out;
    out.fetch = fetchFile(engine, {downloadAddress(address, dayIndexPath(day)), folder, u"recdata.db"_s});
    if (!out.fetch.ok) {
        return out;
    }
    const std::optional<QStringList> entries = readDayIndex(local);
    if (!entries) {
        out.fetch = {false, out.fetch.httpStatus, u"the fetched index is gone"_s};
        return out;
    }
    out.entries = *entries;
    return out;
}

} // namespace camsd
