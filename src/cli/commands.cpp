#include "cli/commands.h"

#include "automation/autoclear.h"
#include "automation/daysave.h"
#include "automation/dayverify.h"
#include "catalogue/recordingspan.h"
#include "cli/camera.h"
#include "cli/causewords.h"
#include "cli/folderhold.h"
#include "cli/jobwait.h"
#include "common/cardnames.h"
#include "common/daykey.h"
#include "common/filenames.h"
#include "common/paths.h"
#include "export/exportjob.h"
#include "export/videoexport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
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
    int damagedOnCamera = 0;  // found, or left on the camera, as damaged there: no failure of the run
    int withoutSpan = 0;      // entries a time window left out: their names tell no time
    qint64 bytes = 0;         // of the files saved
    bool indexFailed = false; // a day's index could not be fetched
    int connections = 1;      // fewer once the camera refused one
    bool saidNoSizes = false; // that the camera gives no sizes, said once a run
    int daysWithoutIndex = 0; // days passed over: their index was not there
    int daysWithoutPage = 0;  // days whose own listing page was not there (snapshots)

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
    void progress(const TransferProgress& p) override { m_c.console.progress(m_day + u": "_s, p); }
    void connectionsReduced(int fewer) override
    {
        if (fewer < m_tally.connections) { // once for each number, so the last one said is in use
            m_c.console.error(
                u"the camera refused another connection: going on with at most %1 at once"_s.arg(fewer));
        }
        m_tally.connections = fewer;
    }
    void itemDone(const QString& entry, bool ok, const QString& error) override
    {
        if (!ok) {
            m_c.console.error(u"failed %1: %2"_s.arg(printableText(entry), error));
        } else {
            m_saved.append(entry);
        }
    }
    bool stopRequested() override { return Interruption::requested(); }
    const QStringList& saved() const { return m_saved; }

private:
    const Context& m_c;
    QString m_day;
    Tally& m_tally;
    QStringList m_saved; // the entries whose files the run saved
};

// What verify, and --verify-files, found.
struct VerifyTally
{
    int checked = 0;
    int notWhole = 0;
    int notJudged = 0;
    int unreadable = 0;
    int damagedOnCamera = 0; // of notWhole: the same as a copy set aside before, and removed
};

// Says what one file's check found: on stdout for verify, whose findings they are; as failures on
// stderr for save and sync.
void sayVerified(const Context& c, const QString& day, const VerifiedRecording& v, bool asFailure,
                 VerifyTally& tally)
{
    using Outcome = VerifiedRecording::Outcome;
    const QString path = day + u'/' + v.name;
    switch (v.outcome) {
    case Outcome::Whole:
        ++tally.checked;
        return;
    case Outcome::NotJudged:
        ++tally.notJudged;
        c.console.out(u"not judged %1: saved while it may still grow"_s.arg(path));
        return;
    case Outcome::Unreadable:
        ++tally.unreadable;
        c.console.error(u"cannot check %1: %2"_s.arg(path, v.reason));
        return;
    case Outcome::NotWhole:
    case Outcome::DamagedOnCamera:
        break;
    }
    ++tally.checked;
    ++tally.notWhole;
    const QString copy = u"%1/%2/%3"_s.arg(day, SetAsideFolderName, v.setAsideAs);
    const bool removed = v.outcome == Outcome::DamagedOnCamera && v.setAsideFailure.isEmpty();
    if (removed) {
        ++tally.damagedOnCamera;
    }
    QString line = u"not whole %1: %2"_s.arg(path, v.reason);
    if (v.outcome == Outcome::DamagedOnCamera) {
        line = u"damaged on the camera %1: %2; the same as %3, set aside before, so it is left on the "
               u"camera until it changes there"_s.arg(path, v.reason, copy);
    } else if (!v.setAsideAs.isEmpty()) {
        line += u"; set aside as "_s + copy;
    }
    if (asFailure && !removed) {
        c.console.error(u"failed "_s + line);
    } else if (asFailure) {
        c.console.error(line);
    } else {
        c.console.out(line);
    }
    if (!v.setAsideFailure.isEmpty()) {
        c.console.error(u"cannot set aside %1: %2"_s.arg(path, v.setAsideFailure));
    }
}

// --verify-files: the files a day's save saved, checked as verify checks them. One that is not whole
// was not saved after all: it counts as failed, unless it is damaged on the camera, where another
// fetch cannot mend it.
void verifySaved(const Context& c, const QString& day, const DaySaveReport& report,
                 const QStringList& entries, Tally& tally)
{
    DayVerifier verifier(report.dayFolder);
    VerifyTally found;
    for (const QString& entry : entries) {
        const auto served = report.validators.find(entry);
        sayVerified(c, day,
                    verifier.verify(fileNameOf(entry),
                                    served == report.validators.end() ? QByteArray() : served->second),
                    true, found);
    }
    tally.saved -= found.notWhole + found.unreadable;
    tally.failed += found.notWhole - found.damagedOnCamera + found.unreadable;
    tally.damagedOnCamera += found.damagedOnCamera;
}

QString refusedRecord(const QString& day, const QString& why)
{
    return u"the index of %1: refused %2"_s.arg(day, why);
}

QString refusedSnapshot(const QString& day, const QString& why)
{
    return u"the snapshots of %1: refused %2"_s.arg(day, why);
}

// Save: the day asked for. Window: a day of a time window, which the card listed. Sync: a day of the
// catch-up.
enum class DayOf { Save, Window, Sync };

// Whether the entry names a recording or snapshot of the window; one whose name tells no time is
// counted.
bool inWindow(const TimeWindow& window, const QString& entry, int& withoutSpan)
{
    const std::optional<RecordingSpan> span = entrySpan(entry);
    if (!span) {
        ++withoutSpan;
        return false;
    }
    return overlaps(*span, window.from, window.to);
}

// The card's days that may hold a recording of the window: a recording lies in the folder of the
// day it starts on, and may run into the next day.
QStringList windowDays(Camera& camera, const TimeWindow& window)
{
    const QString first = dayKey(window.from.date().addDays(-1));
    const QString last = dayKey(window.to.addMSecs(-1).date());
    QStringList days;
    for (const QString& day : camera.days()) {
        if (first <= day && day <= last) {
            days.append(day);
        }
    }
    return days;
}

// Saves the recordings of one day into its day folder. Nothing is requested, and no folder made,
// unless the day's own index arrived: a list left over from elsewhere is never saved as the day's.
void saveDay(const Context& c, Camera& camera, const QString& day, DayOf kind, Tally& tally)
{
    Interruption::stopIfRequested();
    DaySaveRequest request;
    request.day = day;
    request.connections = tally.connections;
    request.skipSaved = kind == DayOf::Sync || c.call.skipExisting;
    request.verify = c.call.verify;
    request.newestDay = camera.newestDay();
    request.media = c.call.media;
    if (c.call.window) {
        request.accepts = [&](const QString& entry) {
            return inWindow(*c.call.window, entry, tally.withoutSpan);
        };
    }
    CliDayHooks hooks(c, day, tally);
    const DaySaveReport report = waitFor(camera.session().saveDay(request, hooks));
    c.console.endProgress();
    // A record the index reader refused names no recording to save, and a picture's name the listing
    // reader refused no picture: the day's failure all the same.
    for (const QString& why : report.index.refused) {
        c.console.error(refusedRecord(day, why));
    }
    tally.failed += int(report.index.refused.size());
    for (const QString& why : report.snapshots.refused) {
        c.console.error(refusedSnapshot(day, why));
    }
    tally.failed += int(report.snapshots.refused.size());
    tally.saved += report.saved;
    tally.failed += report.failed;
    tally.skipped += report.skipped;
    tally.damagedOnCamera += report.damagedOnCamera;
    tally.bytes += report.bytesSaved;
    if (report.sizesUnknown && !tally.saidNoSizes) {
        tally.saidNoSizes = true;
        c.console.error(u"the camera gives no file sizes, so files already here were fetched again"_s);
    }
    if (c.call.verifyFiles && !hooks.saved().isEmpty()) {
        verifySaved(c, day, report, hooks.saved(), tally);
    }
    Interruption::stopIfRequested();
    // A list asked for that could not be read. None there holds nothing to save in a catch-up or a
    // window; otherwise it is the day's failure, and a camera gone is the run's.
    const auto unread = [&](const FetchResult& fetch, bool absent, int& daysWithout, const QString& what,
                            const QString& message) {
        if (kind != DayOf::Save && absent) {
            ++daysWithout;
            return;
        }
        if (kind != DayOf::Sync) {
            camera.throwIfUnreachable(fetch, what);
        } else if (fetch.httpStatus == 0) {
            camera.days();
        }
        tally.indexFailed = true;
        c.console.error(message);
    };
    if (report.end != DaySaveReport::End::Cancelled) {
        const FetchResult& index = report.index.fetch;
        if (includesVideos(c.call.media) && !index.ok) {
            unread(index, index.httpStatus == 404, tally.daysWithoutIndex, u"the index of %1"_s.arg(day),
                   report.index.error.detail);
        }
        const DaySnapshots& snapshots = report.snapshots;
        if (includesSnapshots(c.call.media) && !snapshots.ok()) {
            unread(snapshots.fetch, !snapshots.dayListed && snapshots.fetch.httpStatus == 404,
                   tally.daysWithoutPage, u"the snapshots of %1"_s.arg(day), snapshots.error.detail);
        }
    }
    if (report.end == DaySaveReport::End::NoFolder) {
        c.console.error(report.why);
    }
}

void printTally(const Context& c, const Tally& tally)
{
    QString line = u"saved %1, failed %2, skipped %3"_s.arg(tally.saved).arg(tally.failed).arg(tally.skipped);
    if (tally.damagedOnCamera > 0) {
        line += u", damaged on the camera %1"_s.arg(tally.damagedOnCamera);
    }
    if (c.call.window) {
        line += u", without a time span %1"_s.arg(tally.withoutSpan);
    }
    c.console.out(line);
}

// Runs work with a fresh tally and prints the closing line, also when the work ends early: what
// was done before the end still counts, in the metrics too.
CommandResult tallied(const Context& c, const std::function<void(Tally&)>& work)
{
    Tally tally;
    tally.connections = c.call.connections;
    CommandResult result;
    try {
        work(tally);
        printTally(c, tally);
        result.status = tally.exitStatus();
    } catch (const Failure& f) {
        // A stopped run ends with its line as every run does; one that failed before its first
        // file has nothing to count.
        if (tally.saved + tally.failed + tally.skipped + tally.damagedOnCamera > 0 ||
            Interruption::requested()) {
            printTally(c, tally);
        }
        result = CommandResult(f);
    }
    result.files = FileCounts{tally.saved, tally.failed, tally.bytes};
    return result;
}

// Prints the day's entries that keep takes, of what the call asks for: the recordings of its index,
// then its snapshots. Says what could not be read, and then returns false; a day without its index
// or its page holds nothing when absentIsEmpty.
bool printDay(const Context& c, Camera& camera, const QString& day, bool absentIsEmpty,
              const std::function<bool(const QString&)>& keep)
{
    bool ok = true;
    if (includesVideos(c.call.media)) {
        const DayIndexFetch index = camera.dayIndex(day);
        if (!index.fetch.ok && !(absentIsEmpty && index.fetch.httpStatus == 404)) {
            c.console.error(index.error.detail);
            ok = false;
        }
        for (const QString& entry : index.entries) {
            if (keep(entry)) {
                c.console.out(printableText(entry));
            }
        }
        for (const QString& why : index.refused) {
            c.console.error(refusedRecord(day, why));
            ok = false;
        }
    }
    if (includesSnapshots(c.call.media)) {
        const DaySnapshots snapshots = camera.daySnapshots(day);
        const bool absent = !snapshots.dayListed && snapshots.fetch.httpStatus == 404;
        if (!snapshots.ok() && !(absentIsEmpty && absent)) {
            c.console.error(snapshots.error.detail);
            ok = false;
        }
        for (const QString& entry : snapshots.entries) {
            if (keep(entry)) {
                c.console.out(printableText(entry));
            }
        }
        for (const QString& why : snapshots.refused) {
            c.console.error(refusedSnapshot(day, why));
            ok = false;
        }
    }
    return ok;
}

// The recordings of the window, day by day; a day without its index or its page holds none.
int listWindow(const Context& c, Camera& camera)
{
    int withoutSpan = 0;
    bool failed = false;
    for (const QString& day : windowDays(camera, *c.call.window)) {
        failed = !printDay(c, camera, day, true, [&](const QString& entry) {
            return inWindow(*c.call.window, entry, withoutSpan);
        }) || failed;
    }
    if (withoutSpan > 0) {
        c.console.error(u"left out %1 recording(s) whose name tells no time span"_s.arg(withoutSpan));
    }
    return failed ? ExitFailed : ExitOk;
}

CommandResult listCommand(const Context& c)
{
    requireAddress(c.config);
    Camera camera(c);
    if (c.call.window) {
        return listWindow(c, camera);
    }
    const bool ok = printDay(c, camera, dayOrYesterday(c), false, [](const QString&) { return true; });
    return ok ? ExitOk : ExitFailed;
}

CommandResult saveCommand(const Context& c)
{
    requireAddress(c.config);
    requireDirectory(c.config);
    const FolderLock lock = holdDownloadFolder(c);
    Camera camera(c);
    if (c.call.window) {
        return tallied(c, [&](Tally& tally) {
            for (const QString& day : windowDays(camera, *c.call.window)) {
                saveDay(c, camera, day, DayOf::Window, tally);
            }
        });
    }
    return tallied(c, [&](Tally& tally) { saveDay(c, camera, dayOrYesterday(c), DayOf::Save, tally); });
}

CommandResult daysCommand(const Context& c)
{
    requireAddress(c.config);
    Camera camera(c);
    for (const QString& day : camera.days()) {
        c.console.out(day);
    }
    return ExitOk;
}

CommandResult syncCommand(const Context& c)
{
    requireAddress(c.config);
    requireDirectory(c.config);
    const FolderLock lock = holdDownloadFolder(c);
    removeAbandonedExports(c.config.profile.folder);
    Camera camera(c);
    // The days that clear removes, or an earlier clear removed, are not fetched again, or every
    // sync would undo the clear.
    const std::optional<int> keep = c.call.days                          ? c.call.days
                                    : c.config.settings.values.autoClear ? std::optional(clearDays(c.config))
                                                                         : std::nullopt;
    const QString byKeep = keep ? lastClearedDay(*keep, c.today) : QString();
    const QString byRecord = clearedThrough(c.config.profile.folder);
    const QString lastCleared = std::max(byKeep, byRecord);
    return tallied(c, [&](Tally& tally) {
        int leftOut = 0;
        int synced = 0;
        for (const QString& day : camera.days()) {
            if (day < c.call.since) {
                continue;
            }
            if (day <= lastCleared) {
                ++leftOut;
                continue;
            }
            ++synced;
            saveDay(c, camera, day, DayOf::Sync, tally);
        }
        // One day without an index holds no recordings; every day without one is a camera (or a
        // server) that does not serve the index this program reads: saving nothing is no success.
        if (synced > 0 && tally.daysWithoutIndex == synced) {
            c.console.error(
                u"none of the %1 day folder(s) of the card has its index (%2): %3"_s.arg(synced).arg(
                    DayIndexName, includesSnapshots(c.call.media) ? u"no videos to save from"_s
                                                                  : u"nothing to save from"_s));
            tally.indexFailed = true;
        }
        if (synced > 0 && tally.daysWithoutPage == synced) {
            c.console.error(
                u"none of the %1 day folder(s) of the card has a listing page: no snapshots to save from"_s
                    .arg(synced));
            tally.indexFailed = true;
        }
        // On stdout: a run that did what it was set up to do must not mail cron every hour.
        if (leftOut > 0 && byKeep >= byRecord) {
            c.console.out(u"left out %1 day(s) up to %2, which clear removes after %3 days"_s.arg(leftOut)
                              .arg(lastCleared)
                              .arg(*keep));
        } else if (leftOut > 0) {
            c.console.out(u"left out %1 day(s) up to %2, which an earlier clear removed (save DAY fetches "
                          u"one again)"_s.arg(leftOut)
                              .arg(lastCleared));
        }
    });
}

// The day folders verify reads: DAY's, or those of the download folder from --since on.
QStringList verifiedDays(const Context& c, const QString& folder)
{
    if (c.call.day.isEmpty()) {
        QStringList days = dayFoldersIn(folder);
        days.removeIf([&](const QString& day) { return day < c.call.since; });
        return days;
    }
    // A link is not followed: what it leads to is not the download folder's.
    if (!dayFoldersIn(folder).contains(c.call.day)) {
        throw Failure(ExitFailed, u"there is no day folder %1 in %2"_s.arg(c.call.day, folder));
    }
    return {c.call.day};
}

CommandResult verifyCommand(const Context& c)
{
    requireDirectory(c.config);
    // It moves files and rewrites the record of saved files: no save may run meanwhile.
    const FolderLock lock = holdDownloadFolder(c);
    const QString folder = withTrailingSeparator(c.config.profile.folder);
    VerifyTally tally;
    for (const QString& day : verifiedDays(c, folder)) {
        DayVerifier verifier(folder + day);
        const QStringList names = recordingsIn(folder + day);
        for (qsizetype i = 0; i < names.size(); ++i) {
            Interruption::stopIfRequested();
            // A day of long recordings on a slow disk takes minutes.
            c.console.progressLine(
                u"%1: file %2 of %3  %4"_s.arg(day).arg(i + 1).arg(names.size()).arg(names[i]));
            sayVerified(c, day, verifier.verify(names[i]), false, tally);
        }
    }
    c.console.endProgress();
    QString line = u"checked %1, not whole %2, not judged %3"_s.arg(tally.checked)
                       .arg(tally.notWhole)
                       .arg(tally.notJudged);
    if (tally.unreadable > 0) {
        line += u", unreadable %1"_s.arg(tally.unreadable);
    }
    c.console.out(line);
    return tally.notWhole + tally.unreadable > 0 ? ExitFailed : ExitOk;
}

CommandResult clearCommand(const Context& c)
{
    requireDirectory(c.config);
    const int days = c.call.days ? *c.call.days : clearDays(c.config);
    // A dry run writes nothing, so it runs beside a run that does.
    const std::optional<FolderLock> lock =
        c.call.dryRun ? std::nullopt : std::optional<FolderLock>(holdDownloadFolder(c));
    QObject owner; // takes the job with it
    const ClearResult result =
        waitFor(AutoClearJob::clear({c.config.profile.folder, days, c.today, c.call.dryRun}, &owner));
    if (result.error.kind == Error::Kind::ClearFailed) {
        throw failureOf(result.error);
    }
    const AutoClearReport& report = result.report;
    for (const QString& folder : report.removed) {
        c.console.out(folder);
    }
    for (const AutoClearFailure& f : report.failed) {
        c.console.error(u"cannot clear the day folder %1: %2"_s.arg(f.folder, f.reason));
    }
    if (!report.recordFailure.isEmpty()) {
        c.console.error(u"cannot note the days cleared, so a sync would fetch them again: %1"_s.arg(
            report.recordFailure));
    }
    // A clear takes a moment and is not cut short; a stop meanwhile still ends the command as stopped.
    Interruption::stopIfRequested();
    return result.error.failed() ? ExitFailed : ExitOk;
}

// An export's progress as the transfer line shows it, its rate over the recording being read.
TransferProgress shownProgress(const ExportProgress& p, const QElapsedTimer& pieceTime)
{
    TransferProgress shown;
    shown.itemNumber = p.piece;
    shown.itemCount = p.pieces;
    shown.fileName = p.name;
    shown.received = p.done;
    shown.size = p.size;
    const double seconds = double(pieceTime.elapsed()) / 1000.0;
    if (seconds > 0 && p.done > 0) {
        shown.bytesPerSecond = double(p.done) / seconds;
        if (p.size >= p.done) {
            shown.secondsLeft = double(p.size - p.done) / shown.bytesPerSecond;
        }
    }
    return shown;
}

// The recordings of the window saved first (but with --saved-only), then joined into one video.
CommandResult exportCommand(const Context& c)
{
    requireDirectory(c.config);
    const TimeWindow& window = *c.call.window;
    const QString target = QFileInfo(c.call.output).absoluteFilePath();
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        throw Failure(ExitUsage,
                      u"%1 exists: it is not replaced (remove it or give another name)"_s.arg(target));
    }
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        throw Failure(ExitUsage, u"the folder of %1 does not exist"_s.arg(target));
    }
    int status = ExitOk;
    std::optional<FolderLock> lock; // held to the end: a clear must not take a recording being read
    if (!c.call.savedOnly) {
        requireAddress(c.config);
        Invocation call = c.call;
        call.skipExisting = true; // a recording saved whole is not fetched again
        const Context saving{call, c.config, c.console, c.interruption, c.today};
        lock.emplace(holdDownloadFolder(saving));
        Camera camera(saving);
        const CommandResult saved = tallied(saving, [&](Tally& tally) {
            for (const QString& day : windowDays(camera, window)) {
                saveDay(saving, camera, day, DayOf::Window, tally);
            }
        });
        if (saved.failure) {
            throw *saved.failure;
        }
        status = saved.status;
    } else if (QFileInfo(c.config.profile.folder).isDir()) {
        lock.emplace(holdDownloadFolder(c));
    }
    const ExportPlan plan =
        planExport(savedRecordings(c.config.profile.folder, window.from, window.to), window.from, window.to);
    if (plan.pieces.isEmpty()) {
        throw Failure(ExitFailed,
                      u"no saved recording overlaps the window: nothing written to %1"_s.arg(target));
    }
    for (const ExportGap& gap : plan.gaps) {
        c.console.out(u"gap of %1 between %2 and %3"_s.arg(clockText(gap.seconds), gap.before, gap.after));
    }
    for (const QString& name : plan.covered) {
        c.console.out(u"left out %1: the recording before it covers its time"_s.arg(name));
    }
    QObject owner; // takes the job with it
    ExportJob* job = ExportJob::start(plan, target, &owner, std::move(lock));
    QObject::connect(job, &ExportJob::leftOut, &owner, [&](const LeftOutPart& part) {
        c.console.error(u"left out %1: %2"_s.arg(part.name, part.reason));
    });
    QElapsedTimer pieceTime; // of the recording being read: its rate and the time it has left
    QObject::connect(job, &ExportJob::progress, &owner, [&](const ExportProgress& p) {
        if (p.done == 0 || !pieceTime.isValid()) {
            pieceTime.start();
        }
        c.console.progress(u"export: "_s, shownProgress(p, pieceTime));
    });
    QTimer stopCheck; // the interruption's handler only sets a flag
    QObject::connect(&stopCheck, &QTimer::timeout, &owner, [job = QPointer<ExportJob>(job)] {
        if (job && Interruption::requested()) {
            job->cancel();
        }
    });
    stopCheck.start(std::chrono::milliseconds(100));
    const ExportOutcome outcome = waitFor(job);
    if (outcome.error.failed()) {
        c.console.endProgress();
        Interruption::stopIfRequested();
        throw failureOf(outcome.error);
    }
    const ExportResult& totals = outcome.totals;
    c.console.endProgress();
    QString line = u"wrote %1: %2 recording(s), %3 frames, %4 s"_s.arg(target)
                       .arg(plan.pieces.size() - totals.leftOut.size())
                       .arg(totals.frames)
                       .arg(double(totals.durationMs) / 1000.0, 0, 'f', 1);
    if (const QString note = conversionNote(totals.sound); !note.isEmpty()) {
        line += u", "_s + note;
    }
    c.console.out(line);
    return totals.leftOut.isEmpty() ? status : ExitFailed;
}

} // namespace

const QList<CommandEntry>& commandTable()
{
    static const QList<CommandEntry> table = {
        {Command::List,
         u"list"_s,
         u"[DAY | --from TIME --to TIME] [--snapshots WHICH]"_s,
         1,
         {u"from"_s, u"to"_s, u"snapshots"_s},
         {u"Prints the recordings of DAY (yyyymmdd; yesterday when omitted)"_s,
          u"from the camera's index file, one server path a line. With --from"_s,
          u"and --to, the recordings of every day whose time span overlaps"_s,
          u"the window instead (see save). --snapshots snapshots prints the"_s,
          u"day's snapshots instead, --snapshots both its recordings and then"_s,
          u"its snapshots, read from the listing pages of its picture folders."_s},
         &listCommand},
        {Command::Save,
         u"save"_s,
         u"[DAY | --from TIME --to TIME] [--skip-existing] [--snapshots WHICH]"_s,
         1,
         {u"skip-existing"_s, u"verify"_s, u"verify-files"_s, u"no-wait"_s, u"from"_s, u"to"_s, u"metrics"_s,
          u"keep-free"_s, u"snapshots"_s},
         {u"Downloads the recordings of DAY (yesterday when omitted) into"_s,
          u"FOLDER/DAY. When the day's index cannot be fetched, nothing is"_s,
          u"downloaded and no day folder is made. --skip-existing leaves out"_s,
          u"every file whose local copy is complete: saved whole earlier (as"_s,
          u"noted in the day folder's hidden \".camsd-saved\"), or else of the"_s,
          u"same size as on the camera, asked with a HEAD request. Files saved"_s,
          u"while they may still grow (the last of the card's newest day, until"_s,
          u"a later recording, a newer day or the camera's clock shows it over)"_s,
          u"are asked about again. Ends with \"saved N, failed M, skipped K\"."_s,
          u"With --from and --to (TIME: \"YYYY-MM-DD HH:MM\", with :SS or a T"_s,
          u"between date and time as well, in the camera's time) it saves every"_s,
          u"recording whose time span overlaps the window, from --from up to"_s,
          u"just before --to, of as many days as the window covers, each into"_s,
          u"its day folder. The span comes from the recording's name"_s,
          u"(PYYMMDD_HHMMSS_HHMMSS.avi; a snapshot's, PYYMMDD_HHMMSS.jpg, is"_s,
          u"that second); a name without one is left out and counted at the"_s,
          u"end of the line: \", without a time span L\". --snapshots snapshots"_s,
          u"or both saves the day's snapshots the same way, in the same folder."_s},
         &saveCommand},
        {Command::Days,
         u"days"_s,
         {},
         0,
         {},
         {u"Prints the day folders the camera holds, one a line, oldest first."_s},
         &daysCommand},
        {Command::Sync,
         u"sync"_s,
         u"[--since DAY] [--days N] [--snapshots WHICH]"_s,
         0,
         {u"since"_s, u"days"_s, u"verify"_s, u"verify-files"_s, u"no-wait"_s, u"metrics"_s, u"keep-free"_s,
          u"snapshots"_s},
         {u"Saves every day the camera holds (only DAY and later with --since)"_s,
          u"that is not complete locally, oldest first: the catch-up after an"_s,
          u"outage. Complete files are not fetched again; a day without an"_s,
          u"index file holds no recordings and is passed over; a day whose"_s,
          u"index cannot be fetched is that day's failure, and the other days"_s,
          u"go on. With --days N, or with \"Auto_Clear\" on in the settings (N is"_s,
          u"then \"Clear\"), the days that clear removes are left out; so are"_s,
          u"the days an earlier clear removed (noted in FOLDER/.camsd-cleared),"_s,
          u"so a sync never brings back what clear removed (save DAY fetches"_s,
          u"such a day on purpose). The days left out are told in a line"_s,
          u"\"left out N day(s) up to DAY, ...\". Ends with the line"_s,
          u"\"saved N, failed M, skipped K\". With --snapshots, each day's"_s,
          u"snapshots as well or instead; a day without its listing page holds"_s,
          u"none and is passed over."_s},
         &syncCommand},
        {Command::Verify,
         u"verify"_s,
         u"[DAY | --since DAY]"_s,
         1,
         {u"since"_s, u"no-wait"_s},
         {u"Reads the structure of every saved recording of FOLDER/DAY (every"_s,
          u"day folder when omitted, DAY and later with --since): an AVI's RIFF"_s,
          u"and LIST sizes, the chunks of its movi list and its idx1 index; a"_s,
          u"JPG's markers up to its end marker; bytes after the end are no"_s,
          u"damage. Each file that is not whole is named"_s,
          u"(\"not whole DAY/NAME: why\"), moved into FOLDER/DAY/.camsd-set-aside/"_s,
          u"(never deleted), and left out of the record of saved files, so the"_s,
          u"next save or sync fetches it again. Files saved while they may"_s,
          u"still grow are not judged (\"not judged DAY/NAME\"). Ends with"_s,
          u"\"checked N, not whole M, not judged P\"; exit status 1 when any"_s,
          u"file was not whole or could not be read."_s},
         &verifyCommand},
        {Command::Clear,
         u"clear"_s,
         u"[--days N] [--dry-run]"_s,
         0,
         {u"days"_s, u"dry-run"_s, u"no-wait"_s},
         {u"Empties and removes the day folders of FOLDER older than today and"_s,
          u"the N days before it (N from 1 to 365; the settings' \"Clear\" when"_s,
          u"omitted). A day folder that holds a file \".keep\" stays; the copies"_s,
          u"verify set aside in .camsd-set-aside go with their day. Prints each"_s,
          u"folder it removes; --dry-run prints them and removes nothing. The"_s,
          u"newest day cleared is noted in FOLDER/.camsd-cleared, and sync"_s,
          u"leaves out that day and every older one from then on."_s},
         &clearCommand},
        {Command::Export,
         u"export"_s,
         u"--from TIME --to TIME -o FILE [--saved-only]"_s,
         0,
         {u"from"_s, u"to"_s, u"output"_s, u"saved-only"_s, u"camera"_s, u"no-wait"_s},
         {u"Joins the recordings whose time span overlaps the window into one"_s,
          u"video FILE, in time order, without re-encoding the picture:"_s,
          u"FILE.mp4 for H.264 or H.265, FILE.mkv for any (the camera's"_s,
          u"motion-JPEG included). First it saves the window's recordings not"_s,
          u"yet saved, as save --from --to --skip-existing does; with"_s,
          u"--saved-only it takes only those saved already. Each is checked as"_s,
          u"verify checks it and read as an AVI only; one that fails is left"_s,
          u"out with its reason (exit status 1). The sound goes with the"_s,
          u"picture: copied where FILE holds it, else converted (G.711 and"_s,
          u"ADPCM to 16-bit PCM in .mkv, to AAC in .mp4), silence where a"_s,
          u"recording has none. The first and the last are cut to the window"_s,
          u"at key frames. Time no recording covers is said in a line \"gap of"_s,
          u"H:MM:SS between A and B\" and not kept: the video plays on. Ends"_s,
          u"with \"wrote FILE: N recording(s), F frames, D s\", and \", sound"_s,
          u"converted from A to B\" when it was. A window without a frame"_s,
          u"writes nothing (exit status 1). FILE is written beside its name"_s,
          u"first and takes the name only once whole; an existing FILE is not"_s,
          u"replaced (exit status 2). With --cameras, --camera NAME says whose"_s, u"recordings."_s},
         &exportCommand},
    };
    return table;
}

const CommandEntry& commandEntry(Command command)
{
    const QList<CommandEntry>& table = commandTable();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const CommandEntry& entry) { return entry.command == command; });
    Q_ASSERT(it != table.end());
    return *it;
}

} // namespace camsd::cli
