#pragma once
// The auto-clear: empties and removes the day folders of the download folder that are older than
// the number of days to keep.
#include "automation/folderlock.h"
#include "common/error.h"
#include "common/job.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

namespace camsd {

class OffThread;

struct AutoClearFailure
{
    QString folder; // full path
    QString reason; // what the system refused, with its reason
};

struct AutoClearReport
{
    QString directory;              // the folder text completed with '/'
    QStringList removed;            // day folders removed (full paths)
    QStringList trashed;            // of removed, those moved whole to the desktop's trash
    QStringList kept;               // old day folders the rules keep (".keep", or holding a subfolder)
    QList<AutoClearFailure> failed; // old day folders that could not be cleared
    // Why the record of the days cleared could not be written (empty: it was): a sync would then
    // fetch those days again.
    QString recordFailure;
    // A stop came between two day folders: the later ones were not looked at, and nothing noted.
    bool stopped = false;
};

// The record in the download folder of the newest day a clear went through, so that a later sync
// leaves out what clear removed without being told the days again.
inline const QString ClearedRecordName = QStringLiteral(".camsd-cleared");

class AutoClearError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

// Clears the day folders older than (today - days - 1), inclusive. Day folders are the real
// directories directly below the folder whose whole name is eight digits; everything else is left
// alone. Inside an old day folder, files and links go and subfolders stay, but for camsd's own
// set-aside folder, which goes with its day; the folder goes when it is then empty. A day folder holding
// ".keep" is never cleared. Throws AutoClearError with a clear text when the folder cannot be used. dryRun
// lists without touching anything; otherwise the newest day cleared is noted in the folder's record (see
// clearedThrough). How a clear removes: the command line deletes; the window moves to the desktop's trash
// where the volume has one, so that a tick in the wrong place costs nothing.
enum class ClearWay { Delete, Trash };

// The newest day that a clear keeping days days removes on today: every day up to it goes.
QString lastClearedDay(int days, const QDate& today);

AutoClearReport autoClear(const QString& directoryText, int days, const QDate& today, bool dryRun = false,
                          ClearWay way = ClearWay::Delete, const std::function<bool()>& stop = {});

// The newest day an earlier clear of the folder went through (yyyymmdd), every older day with it;
// empty when no clear noted one, or when its record holds no day.
QString clearedThrough(const QString& directoryText);

struct ClearRequest
{
    QString directory; // the folder text
    int days = 0;
    QDate today;
    bool dryRun = false;
    ClearWay way = ClearWay::Delete;
};

// A clear as far as it went. error: ClearFailed when the folder could not be used (nothing was
// touched), ClearIncomplete when day folders (count) or the record could not be cleared or
// written (its detail names the first), Cancelled when a cancel cut it short.
struct ClearResult
{
    AutoClearReport report;
    Error error;
};

// The clear as a job of the one contract (common/job.h): it runs on a thread of its own, so
// that a folder of many days on a slow share does not stop the window, and finishes on the thread
// that started it.
class AutoClearJob final : public SessionJob
{
    Q_OBJECT
public:
    // Starts on the next turn. lock, when given, is held until the job finishes: a run saving into
    // a day folder must not see it go.
    static AutoClearJob* clear(const ClearRequest& request, QObject* owner,
                               std::optional<FolderLock> lock = std::nullopt);

    // Stops before the next day folder; the one being cleared is cleared whole.
    void cancel() override;
    const ClearResult& result() const { return m_result; }

Q_SIGNALS:
    void finished(const camsd::ClearResult& result);

private:
    AutoClearJob(const ClearRequest& request, QObject* owner, std::optional<FolderLock> lock);
    ~AutoClearJob() override;
    void start();

    ClearRequest m_request;
    std::optional<FolderLock> m_lock;
    std::atomic<bool> m_stop{false}; // read by the thread, which the job outlives
    OffThread* m_worker = nullptr;
    ClearResult m_result;
};

} // namespace camsd
