#pragma once
// Saving entries of the card: the one way the window's Download, Retry failed and auto-save and the
// command line's save and sync write recordings. The entries become items by the batch rule, each
// marked provisional while its recording may still grow; the missing day folders are made, and
// those the save leaves empty go again; what is saved whole is noted in the record of saved files.
#include "automation/enginejob.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace camsd {

struct CameraProfile;

// One entry of a save and the file it becomes.
struct SaveItem
{
    QString entry;    // the index's line or the list's row, as messages and the dialog name it
    WebCopyItem item; // isRejected(item): the batch rule refused the entry, and the run fails it
    QString refusal;  // why it was refused; empty when it was not
};

// What the entries were chosen from: what the growth rule judges by.
struct SaveSource
{
    QString day;         // every entry is of this day; empty: each entry's own
    QStringList listed;  // the whole list (the day's index): a later recording tells one has ended
    QString newestDay;   // the card's newest day folder; empty: not known
    QDateTime cameraNow; // the camera's clock; invalid: not known
};

// The items of entries below profile's download folder, one per distinct entry, in entry order.
QList<SaveItem> saveItems(const CameraProfile& profile, const QStringList& entries, const SaveSource& source);

struct SaveRequest
{
    QList<SaveItem> items;
    int connections = 0; // 0: the profile's
    // A day folder that cannot be made ends the save before any request: a day's save never fills
    // a folder that is not there (a share that is not mounted). Otherwise the engine makes the
    // whole path as it writes.
    bool needDayFolders = false;
};

struct SaveReport
{
    QList<SaveItem> items;            // as requested: Retry failed takes its items from here
    QList<WebCopyFileResult> results; // in item order; cancelled: those before the first unfinished
    bool cancelled = false;
    int saved = 0;
    int failed = 0;        // of the results, refused items included
    qint64 bytesSaved = 0; // the size of the files saved
    // needDayFolders: "cannot create the folder DAY: REASON"; nothing was requested.
    QString folderError;
};

class SaveJob final : public EngineJob
{
    Q_OBJECT
public:
    const SaveReport& result() const { return m_report; }

Q_SIGNALS:
    void finished(const camsd::SaveReport& report);

private:
    friend class CameraSession;
    SaveJob(CameraSession& session, const SaveRequest& request);
    ~SaveJob() override = default;
    void start();
    // Makes the day folders that are missing; the first that could not be made, and why.
    QString makeDayFolders();
    void onRun(const TransferJob& run, bool cancelled);
    void end();

    TransferRequest m_transfer; // with the profile as the job was made
    QString m_folder;           // the download folder, made with a day folder when the profile says so
    bool m_makeFolder = false;
    SaveRequest m_request;
    SaveReport m_report;
    QStringList m_created; // the day folders this save made
};

} // namespace camsd
