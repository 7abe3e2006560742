#pragma once
// A day's snapshots, read from the card's listings: the day folder's page names its picture
// folders, and each picture folder's page its pictures. The camera keeps no index of them, so
// this is the one way to learn them, for the command line and for the day-save alike.
#include "automation/dayfetch.h"
#include "catalogue/listing.h"
#include "common/error.h"
#include "common/job.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace camsd {

class CameraSession;

// What of a day a save or a list is about.
enum class DayMedia {
    Videos,    // the recordings its index names
    Snapshots, // the pictures of its picture folders
    Both,
};

inline bool includesVideos(DayMedia media)
{
    return media != DayMedia::Snapshots;
}

inline bool includesSnapshots(DayMedia media)
{
    return media != DayMedia::Videos;
}

struct DaySnapshots
{
    FetchResult fetch;      // of the listing that failed, else of the last one fetched
    QString url;            // that listing's address
    QStringList entries;    // "/sd/DAY/FOLDER/NAME": by picture folder, then by name
    QStringList refused;    // "/sd/DAY/FOLDER/NAME: REASON" (printable) of the picture folders and
                            // pictures whose names the listing reader refused
    Error error;            // why they could not be read (FetchFailed, ReadFailed); none when they were
    bool dayListed = false; // the day folder's own page was read (a failure came later, if any)

    bool ok() const { return !error.failed(); }
};

class DaySnapshotsJob final : public SessionJob
{
    Q_OBJECT
public:
    void cancel() override;
    const DaySnapshots& result() const { return m_result; }

Q_SIGNALS:
    void finished(const camsd::DaySnapshots& snapshots);

private:
    friend class CameraSession;
    DaySnapshotsJob(CameraSession& session, const QString& day);
    ~DaySnapshotsJob() override = default;
    void start();
    // Fetches the listing of the folder at serverPath and hands its page to then; a failure ends
    // the job.
    void fetchListing(const QString& serverPath, std::function<void(const QString& page)> then);
    void onDay(const QString& page);
    void nextFolder();
    // Notes the names of listing, the listing of folderPath, that were refused and wanted.
    void noteRefused(const FolderListing& listing, const QString& folderPath,
                     const std::function<bool(const QString& name)>& wanted);
    // cause: of a FetchFailed, the transport's.
    void fail(Error::Kind kind, const QString& why, const FailureCause& cause = {});

    QString m_day;
    // Of the session's profile as the job was made.
    QString m_address;
    QString m_workDir;
    TransferRequest m_request;
    QStringList m_folders; // the picture folders still to read, the first next
    QPointer<TransferJob> m_fetch;
    DaySnapshots m_result;
};

} // namespace camsd
