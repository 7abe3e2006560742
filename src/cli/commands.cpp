#include "cli/commands.h"

#include "automation/autoclear.h"
#include "automation/daysave.h"
#include "cli/camera.h"
#include "cli/folderhold.h"
#include "common/daykey.h"

#include <functional>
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

// What the command line adds to a day's save: its messages, its progress line, Ctrl-C.
class CliDayHooks final : public DaySaveHooks
{
public:
    CliDayHooks(const Context& c, const QString& day, Tally& tally) : m_c(c), m_day(day), m_tally(tally) {}

    void itemRefused(const QString& message) override { m_c.console.error(message); }
    void batchStarting(TransferRequest& request, const QStringList&) override
    {
        request.connections = m_tally.connections;
    }
    void progress(const TransferProgress& p) override { m_c.console.progress(m_day + u": "_s, p); }
    void connectionsReduced(int fewer) override
    {
        if (m_tally.connections == m_c.call.connections) { // said once
            m_c.console.error(
                u"the camera refused another connection: going on with at most %1 at once"_s.arg(fewer));
        }
        m_tally.connections = fewer;
    }
    void itemDone(const QString& entry, bool ok, const QString& error) override
    {
        if (!ok) {
            m_c.console.error(u"failed %1: %2"_s.arg(entry, error));
        }
    }
    bool stopRequested() override { return Interruption::requested(); }

private:
    const Context& m_c;
    QString m_day;
    Tally& m_tally;
};

enum class DayOf { Save, Sync };

// Saves the recordings of one day into its day folder. Nothing is requested, and no folder made,
// unless the day's own index arrived: a list left over from elsewhere is never saved as the day's.
void saveDay(const Context& c, Camera& camera, const QString& day, DayOf kind, Tally& tally)
{
    Interruption::stopIfRequested();
    DaySaveRequest request;
    request.address = c.config.address;
    request.folderText = c.config.directory;
    request.day = day;
    request.workDir = camera.workDir();
    request.transfer = camera.request();
    request.skipSaved = kind == DayOf::Sync || c.call.skipExisting;
    request.verify = c.call.verify;
    request.today = c.today;
    CliDayHooks hooks(c, day, tally);
    const DaySaveReport report = runDaySave(camera.engine(), request, hooks);
    c.console.endProgress();
    tally.saved += report.saved;
    tally.failed += report.failed;
    tally.skipped += report.skipped;
    Interruption::stopIfRequested();
    if (report.end == DaySaveReport::End::NoIndex) {
        const FetchResult& fetch = report.index.fetch;
        if (kind == DayOf::Sync && fetch.httpStatus == 404) {
            return; // no recordings that day
        }
        if (kind == DayOf::Save) {
            camera.throwIfUnreachable(fetch, u"the index of %1"_s.arg(day));
        } else if (fetch.httpStatus == 0) {
            // One day's index broken off is that day's failure; a camera gone is the run's.
            camera.days();
        }
        tally.indexFailed = true;
    }
    if (report.end == DaySaveReport::End::NoIndex || report.end == DaySaveReport::End::NoFolder) {
        c.console.error(report.why);
    }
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
    return tallied(c, [&](Tally& tally) { saveDay(c, camera, dayOrYesterday(c), DayOf::Save, tally); });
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
    // The days that clear removes are not fetched again, or every sync would undo the clear.
    const std::optional<int> keep = c.call.days          ? c.call.days
                                    : c.config.autoClear ? std::optional(clearDays(c.config))
                                                         : std::nullopt;
    const QString lastCleared = keep ? lastClearedDay(*keep, c.today) : QString();
    return tallied(c, [&](Tally& tally) {
        int leftOut = 0;
        for (const QString& day : camera.days()) {
            if (day < c.call.since) {
                continue;
            }
            if (day <= lastCleared) {
                ++leftOut;
                continue;
            }
            saveDay(c, camera, day, DayOf::Sync, tally);
        }
        if (leftOut > 0) {
            c.console.error(u"left out %1 day(s) up to %2, which clear removes after %3 days"_s.arg(leftOut)
                                .arg(lastCleared)
                                .arg(*keep));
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
