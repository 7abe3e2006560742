#include "automation/daysave.h"

#include "catalogue/dayindex.h"
#include "common/daykey.h"
#include "common/paths.h"
#include "transfer/manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

using End = DaySaveReport::End;

// What of the day is fetched, after what is known to be whole was left out.
struct Plan
{
    QList<WebCopyItem> items;
    QStringList entries;    // of items, for the messages
    int overwrites = 0;     // items whose local file is there and will be replaced
    ManifestWriter vouched; // files the camera confirmed once their day was over
};

// A local file is there under the item's name (a link or anything else counts: it would be replaced).
bool isThere(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

class Planner
{
public:
    Planner(WebCopy& engine, const DaySaveRequest& rq, DaySaveHooks& hooks, bool stillRecorded)
        : m_engine(engine), m_rq(rq), m_hooks(hooks), m_stillRecorded(stillRecorded)
    {
    }

    // False when the run was stopped meanwhile.
    bool add(WebCopyItem item, const QString& entry, Plan& plan, DaySaveReport& report)
    {
        item.provisional = m_stillRecorded;
        const QString path = item.TargetDir + u'/' + item.TargetFilename;
        if (!isThere(path)) {
            plan.items.append(item);
            plan.entries.append(entry);
            return true;
        }
        if (m_rq.skipSaved) {
            const SavedState state = m_records.try_emplace(item.TargetDir, item.TargetDir)
                                         .first->second.state(item.TargetFilename);
            // A finished day's record vouches without a request; anything else is asked about.
            if (state == SavedState::Complete && !m_rq.verify && !m_stillRecorded) {
                ++report.skipped;
                return true;
            }
            if (m_hooks.stopRequested()) {
                return false;
            }
            const QFileInfo local(path);
            const qint64 size =
                m_engine
                    .remoteSize(item.URL, m_rq.transfer.user, m_rq.transfer.password, m_rq.transfer.limits)
                    .size;
            if (!local.isSymLink() && local.isFile() && size >= 0 && size == local.size()) {
                ++report.skipped;
                if (!m_stillRecorded && state != SavedState::Complete) {
                    plan.vouched.add(item.TargetDir, item.TargetFilename, local.size(),
                                     local.lastModified().toMSecsSinceEpoch());
                }
                return true;
            }
        }
        ++plan.overwrites;
        plan.items.append(item);
        plan.entries.append(entry);
        return true;
    }

private:
    WebCopy& m_engine;
    const DaySaveRequest& m_rq;
    DaySaveHooks& m_hooks;
    bool m_stillRecorded;
    std::map<QString, SavedFiles> m_records;
};

// Makes the day folder unless it is there; created tells whether this run made it.
QString makeDayFolder(const DaySaveRequest& rq, const QString& folder, const QString& dayFolder,
                      bool& created)
{
    created = false;
    if (QFileInfo(dayFolder).isDir()) {
        return {};
    }
    if (rq.makeDownloadFolder && !QDir().mkpath(folder)) {
        return u"cannot create the folder %1"_s.arg(folder);
    }
    if (::mkdir(QFile::encodeName(dayFolder).constData(), 0777) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    created = true;
    return {};
}

void runBatch(WebCopy& engine, const DaySaveRequest& rq, DaySaveHooks& hooks, Plan& plan,
              DaySaveReport& report)
{
    TransferRequest request = rq.transfer;
    request.items = plan.items;
    request.recordSaved = true;
    hooks.batchStarting(request, plan.entries);
    QObject context;
    QObject::connect(&engine, &WebCopy::progress, &context,
                     [&](const TransferProgress& p) { hooks.progress(p); });
    QObject::connect(&engine, &WebCopy::connectionsReduced, &context,
                     [&](int fewer) { hooks.connectionsReduced(fewer); });
    const QList<WebCopyFileResult> results = engine.runAndWait(request);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const WebCopyFileResult& r = results[i];
        ++(r.ok ? report.saved : report.failed);
        if (r.ok) {
            const WebCopyItem& item = plan.items[i];
            report.bytesSaved += QFileInfo(item.TargetDir + u'/' + item.TargetFilename).size();
        }
        hooks.itemDone(plan.entries.value(i), r.ok, r.error);
    }
    if (results.size() < plan.items.size()) {
        report.end = End::Cancelled;
    }
}

} // namespace

bool mayStillBeRecorded(const QString& day, const QDate& today, const QDateTime& cameraNow)
{
    if (day >= dayKey(today)) {
        return true;
    }
    if (!cameraNow.isValid()) {
        return false;
    }
    // A camera clock days away from this computer's is a clock never set (or lost), not a camera
    // still recording: it says nothing about which day is over.
    const QDate cameraToday = cameraNow.toLocalTime().date();
    return std::abs(cameraToday.daysTo(today)) <= 1 && day >= dayKey(cameraToday);
}

DaySaveReport runDaySave(WebCopy& engine, const DaySaveRequest& rq, DaySaveHooks& hooks)
{
    DaySaveReport report;
    const QString folder = withTrailingSeparator(rq.folderText);
    report.dayFolder = folder + rq.day;
    try {
        report.index = fetchDayIndex(engine, rq.transfer, rq.address, rq.day, rq.workDir);
    } catch (const DayIndexError& e) {
        report.index.fetch = {false, 200, QString::fromStdString(e.what()), {}};
    }
    if (!report.index.fetch.ok) {
        report.end = End::NoIndex;
        report.why = u"cannot fetch the index of %1: %2"_s.arg(rq.day, report.index.fetch.error);
        return report;
    }
    hooks.indexFetched(report.index.entries);
    QStringList entries = report.index.entries;
    if (rq.accepts) {
        entries.removeIf([&](const QString& entry) { return !rq.accepts(entry); });
    }
    if (!isUsableDownloadFolder(folder)) {
        // A folder text that is not an absolute path would put the day folder wherever the process
        // happens to be.
        report.end = End::NoFolder;
        report.why = u"cannot create the folder %1: the download folder \"%2\" is not an absolute path"_s.arg(
            report.dayFolder, rq.folderText);
        report.failed = int(entries.size());
        return report;
    }
    report.stillRecorded = mayStillBeRecorded(rq.day, rq.today, report.index.fetch.serverDate);

    const Batch batch = downloadBatch(rq.address, folder, entries, rq.day);
    Plan plan;
    Planner planner(engine, rq, hooks, report.stillRecorded);
    for (qsizetype i = 0; i < batch.items.size(); ++i) {
        if (isRejected(batch.items[i].item)) {
            ++report.failed;
            hooks.itemRefused(refusalMessage(entries.value(i), batch.items[i].refusal));
        } else if (!planner.add(batch.items[i].item, entries.value(i), plan, report)) {
            report.end = End::Cancelled;
            return report;
        }
    }
    plan.vouched.flush();
    if (plan.items.isEmpty()) {
        return report;
    }
    bool created = false;
    if (const QString why = makeDayFolder(rq, folder, report.dayFolder, created); !why.isEmpty()) {
        report.end = End::NoFolder;
        report.why = u"cannot create the folder %1: %2"_s.arg(report.dayFolder, why);
        report.failed += int(plan.items.size());
        return report;
    }
    if (plan.overwrites > 0 && !hooks.confirmOverwrite(report.dayFolder, plan.overwrites)) {
        report.end = End::Declined;
        return report;
    }
    if (hooks.stopRequested()) {
        report.end = End::Cancelled;
    } else {
        runBatch(engine, rq, hooks, plan, report);
    }
    // A folder this run made and filled with nothing must not pass for a day already saved.
    if (created && report.saved == 0) {
        QDir().rmdir(report.dayFolder);
    }
    return report;
}

} // namespace camsd
