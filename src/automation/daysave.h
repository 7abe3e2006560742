#pragma once
// Saving one day of the card, the one way the window's auto-save and the command line's save and
// sync do it: the day's index (or its picture folders' listings) fetched fresh, its entries made
// items of that day alone, what the record of saved files (or the camera) vouches for left out, the
// rest saved by the session's save of entries (automation/savejob.h), and the whole told as a tally. The
// front ends keep only what is theirs (a question, a list, their output) through DaySaveHooks. The run is a
// job: each step starts an engine job and the next step follows from its end, so no caller waits in a loop of
// its own.
#include "automation/dayfetch.h"
#include "automation/daysnapshots.h"
#include "common/job.h"
#include "transfer/batch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace camsd {

class CameraSession;
class SaveJob;

// What a day's save is about beyond the session's profile.
struct DaySaveRequest
{
    QString day; // yyyymmdd
    // Leave out the local files that are known to be whole: by the record of a finished day without
    // a request, else by the size the camera gives. false: fetch every file of the day again.
    bool skipSaved = true;
    bool verify = false; // ask the camera about every local file, whatever the record says
    QString newestDay;   // the card's newest day folder, which may still be recorded; empty: not known
    int connections = 0; // 0: the profile's
    // Videos come from the day's index, snapshots from the listings of its picture folders.
    DayMedia media = DayMedia::Videos;
    // The entries of the index that the run is about (a time window); unset: every one.
    std::function<bool(const QString& entry)> accepts;
};

struct DaySaveReport
{
    enum class End {
        Done,      // the batch ran (or nothing was left to fetch)
        NoIndex,   // no list of the day asked for (its index, its snapshots) could be read: nothing
                   // else happened
        NoFolder,  // the day folder could not be made: nothing was fetched
        Declined,  // the front end did not want local files overwritten
        Cancelled, // the batch was cancelled
    };
    End end = End::Done;
    DayIndexFetch index;    // when videos were asked for
    DaySnapshots snapshots; // when snapshots were asked for; a failure here does not keep the
                            // videos from being saved, nor the other way round
    QString dayFolder;      // the download folder (with '/') + the day
    QString why;            // NoIndex (the first list's), NoFolder: the reason
    int saved = 0;
    int failed = 0;  // refused entries included
    int skipped = 0; // known to be whole
    // Left on the camera: the record notes them damaged there, and the camera serves the same size
    // and version as when they were found so.
    int damagedOnCamera = 0;
    qint64 bytesSaved = 0; // the size of the files saved
    // The camera answered a size question without a size: its local files were fetched again.
    bool sizesUnknown = false;
    // The version the camera served of each file saved, by entry (see WebCopyFileResult::validator):
    // what a file found damaged on the camera is noted with.
    std::map<QString, QByteArray> validators;
};

// What a front end adds to a run. Every hook has a default that suits an unattended run.
class DaySaveHooks
{
public:
    virtual ~DaySaveHooks() = default;
    virtual void indexFetched(const QStringList& /*entries*/) {}
    // The day folder holds count recordings that this run would overwrite. The run waits for
    // answer, which may come later (a question on the screen); false ends it as declined.
    virtual void confirmOverwrite(const QString& /*dayFolder*/, int /*count*/,
                                  const std::function<void(bool)>& answer)
    {
        answer(true);
    }
    // An entry that the batch rule refused: it is counted as failed and not fetched.
    virtual void itemRefused(const QString& /*message*/) {}
    // The save of the entries left to fetch hands its run to the engine, the day folder made; its
    // first event is still to come.
    virtual void batchStarted(SaveJob& /*job*/, const QStringList& /*entries*/) {}
    virtual void progress(const TransferProgress& /*p*/) {}
    virtual void connectionsReduced(int /*connections*/) {}
    // After the batch, in item order.
    virtual void itemDone(const QString& /*entry*/, bool /*ok*/, const QString& /*error*/) {}
    // Asked between steps; true ends the run as cancelled.
    virtual bool stopRequested() { return false; }
};

// One day's save on its way: the day's index, its entries, then the save of those entries. The
// hooks must outlive it; the session makes it (see common/job.h).
class DaySaveJob final : public SessionJob
{
    Q_OBJECT
public:
    void cancel() override;
    const DaySaveReport& result() const;

Q_SIGNALS:
    void finished(const camsd::DaySaveReport& report);

private:
    friend class CameraSession;
    DaySaveJob(CameraSession& session, const DaySaveRequest& request, DaySaveHooks& hooks);
    ~DaySaveJob() override;
    void start();

    class Steps;
    std::unique_ptr<Steps> m_steps;
};

} // namespace camsd
