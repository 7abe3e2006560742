#include "cli/commands.h"

#include "automation/autoclear.h"
#include "cli/camera.h"
#include "cli/folderhold.h"
#include "common/daykey.h"
#include "transfer/batch.h"
#include "transfer/manifest.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

struct Tally
{
    int saved = 0;
    int failed = 0;
    int skipped = 0;
    bool indexFailed = false; // a day's index could not be fetched
    int connections = 1;      // fewer once the camera refused one

    int exitStatus() const { return failed > 0 || indexFailed ? ExitFailed : ExitOk; }
};

QString dayOrYesterday(const Context& c)
{
    return c.call.day.isEmpty() ? dayKey(c.today.addDays(-1)) : c.call.day;
}

// Complete: a local file that the folder's record names as saved whole, as it is now, or else of
// the size the camera gives for it. A file whose size the camera does not give is fetched again
// rather than taken for complete. saved is null when the record must not be trusted.
bool isComplete(Camera& camera, const WebCopyItem& item, const SavedFiles* saved)
{
    const QFileInfo local(item.TargetDir + u'/' + item.TargetFilename);
    if (!local.isFile()) {
        return false;
    }
    if (saved && saved->state(item.TargetFilename) == SavedState::Complete) {
        return true;
    }
    return local.size() == camera.remoteSize(item.URL);
}

// Makes the day folder unless it is there; false with the system's reason when it cannot be made.
bool makeDayFolder(const QString& path, QString& reason)
{
    if (QFileInfo(path).isDir()) {
        return true;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
        return true;
    }
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

enum class MissingIndex { IsFailure, MeansNoRecordings };

// Saves the recordings of one day into its day folder. Nothing is requested, and no folder made,
// unless the day's own index arrived: a list left over from elsewhere is never saved as the day's.
void saveDay(const Context& c, Camera& camera, const QString& day, bool skipExisting, MissingIndex missing,
             Tally& tally)
{
    Interruption::stopIfRequested();
    const DaySave save = camera.daySave(day);
    const DayIndexFetch& index = save.index;
    if (!index.fetch.ok) {
        if (missing == MissingIndex::MeansNoRecordings && index.fetch.httpStatus == 404) {
            return;
        }
        c.console.error(u"cannot fetch the index of %1: %2"_s.arg(day, index.fetch.error));
        tally.indexFailed = true;
        return;
    }

    const Batch& batch = save.batch;
    // The camera is still recording today: its files may grow after they were saved.
    const bool trustRecord = !c.call.verify && day != dayKey(c.today);
    std::map<QString, SavedFiles> records;
    QList<WebCopyItem> items;
    QStringList entries; // of items, for the messages
    for (qsizetype i = 0; i < batch.items.size(); ++i) {
        const WebCopyItem& item = batch.items[i].item;
        if (isRejected(item)) {
            c.console.error(refusalMessage(index.entries[i], batch.items[i].refusal));
            ++tally.failed;
            continue;
        }
        if (skipExisting) {
            Interruption::stopIfRequested();
            const SavedFiles* saved = nullptr;
            if (trustRecord) {
                saved = &records.try_emplace(item.TargetDir, item.TargetDir).first->second;
            }
            if (isComplete(camera, item, saved)) {
                ++tally.skipped;
                continue;
            }
        }
        items.append(item);
        entries.append(index.entries[i]);
    }
    if (items.isEmpty()) {
        return;
    }
    // Made here, so that a folder that cannot be made is said once, with the system's reason.
    QString reason;
    if (!makeDayFolder(save.dayFolder, reason)) {
        c.console.error(u"cannot create the folder %1: %2"_s.arg(save.dayFolder, reason));
        tally.failed += int(items.size());
        return;
    }

    Interruption::stopIfRequested();
    WebCopy& engine = camera.engine();
    QObject context;
    QObject::connect(&engine, &WebCopy::progress, &context,
                     [&](const TransferProgress& p) { c.console.progress(day + u": "_s, p); });
    QObject::connect(&engine, &WebCopy::fileDone, &context, [&](int i, bool ok, int, const QString& error) {
        if (ok) {
            ++tally.saved;
            return;
        }
        ++tally.failed;
        c.console.error(u"failed %1: %2"_s.arg(entries.value(i), error));
    });
    QObject::connect(&engine, &WebCopy::connectionsReduced, &context, [&](int fewer) {
        if (tally.connections == c.call.connections) { // said once
            c.console.error(
                u"the camera refused another connection: going on with at most %1 at once"_s.arg(fewer));
        }
        tally.connections = fewer;
    });
    TransferRequest request = camera.request();
    request.items = items;
    request.recordSaved = true;
    request.connections = tally.connections;
    engine.runAndWait(request);
    c.console.endProgress();
    Interruption::stopIfRequested();
}

void printTally(const Context& c, const Tally& tally)
{
    c.console.out(u"saved %1, failed %2, skipped %3"_s.arg(tally.saved).arg(tally.failed).arg(tally.skipped));
}

// Runs work with a fresh tally and prints the closing line, also when the work ends early: what
// was done before the end still counts.
int tallied(const Context& c, const std::function<void(Tally&)>& work)
{
    Tally tally;
    tally.connections = c.call.connections;
    try {
        work(tally);
    } catch (const Failure&) {
        if (tally.saved + tally.failed + tally.skipped > 0) {
            printTally(c, tally);
        }
        throw;
    }
    printTally(c, tally);
    return tally.exitStatus();
}

} // namespace

int listCommand(const Context& c)
{
    requireAddress(c.config);
    const QString day = dayOrYesterday(c);
    Camera camera(c.config);
    camera.setRetries(c.call.retries);
    c.interruption.watch(&camera.engine());
    const DayIndexFetch index = camera.dayIndex(day);
    if (!index.fetch.ok) {
        throw Failure(ExitFailed, u"cannot fetch the index of %1: %2"_s.arg(day, index.fetch.error));
    }
    for (const QString& entry : index.entries) {
        c.console.out(entry);
    }
    return ExitOk;
}

int saveCommand(const Context& c)
{
    requireAddress(c.config);
    requireDirectory(c.config);
    const FolderLock lock = holdDownloadFolder(c);
    Camera camera(c.config);
    camera.setRetries(c.call.retries);
    c.interruption.watch(&camera.engine());
    return tallied(c, [&](Tally& tally) {
        saveDay(c, camera, dayOrYesterday(c), c.call.skipExisting, MissingIndex::IsFailure, tally);
    });
}

int daysCommand(const Context& c)
{
    requireAddress(c.config);
    Camera camera(c.config);
    camera.setRetries(c.call.retries);
    c.interruption.watch(&camera.engine());
    for (const QString& day : camera.days()) {
        c.console.out(day);
    }
    return ExitOk;
}

int syncCommand(const Context& c)
{
    requireAddress(c.config);
    requireDirectory(c.config);
    const FolderLock lock = holdDownloadFolder(c);
    Camera camera(c.config);
    camera.setRetries(c.call.retries);
    c.interruption.watch(&camera.engine());
    return tallied(c, [&](Tally& tally) {
        for (const QString& day : camera.days()) {
            if (day >= c.call.since) {
                saveDay(c, camera, day, true, MissingIndex::MeansNoRecordings, tally);
            }
        }
    });
}

int clearCommand(const Context& c)
{
    requireDirectory(c.config);
    const int days = c.call.days ? *c.call.days : clearDays(c.config);
    // A dry run writes nothing, so it runs beside a run that does.
    const std::optional<FolderLock> lock =
        c.call.dryRun ? std::nullopt : std::optional<FolderLock>(holdDownloadFolder(c));
    AutoClearReport report;
    try {
        report = autoClear(c.config.directory, days, c.today, c.call.dryRun);
    } catch (const AutoClearError& e) {
        throw Failure(ExitUsage, QString::fromStdString(e.what()));
    }
    for (const QString& folder : report.removed) {
        c.console.out(folder);
    }
    for (const AutoClearFailure& f : report.failed) {
        c.console.error(u"cannot clear the day folder %1: %2"_s.arg(f.folder, f.reason));
    }
    return report.failed.isEmpty() ? ExitOk : ExitFailed;
}

} // namespace camsd::cli
