#pragma once
// The camera as both front ends use it: one profile, built once from the front end's settings, and
// the use cases as jobs of one contract (common/job.h). The session owns the engine and the
// policy of the download folder's lock; a front end keeps only what is its own (a question, a
// list, its output) as hooks.
#include "automation/dayfetch.h"
#include "automation/daysave.h"
#include "automation/daysnapshots.h"
#include "automation/folderlock.h"
#include "automation/savejob.h"
#include "catalogue/listing.h"
#include "common/job.h"
#include "transfer/webcopy.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace camsd {

// Everything a session needs to know about the camera and the download folder.
struct CameraProfile
{
    QString address; // the camera address text
    QString user, password;
    TlsTrust tls;   // an HTTPS camera's certificate, beyond the system's authorities
    QString folder; // the download folder text, completed with '/'
    // The download folder is made when missing (the window's own default folder); otherwise a
    // folder that is not there is not replaced by a new one (a share that is not mounted).
    bool makeDownloadFolder = false;
    QString workDir; // where fetched indexes and listings go
    TransferLimits limits;
    int retries = 3;
    int connections = 1;
    qint64 keepFree = 0; // see TransferRequest::keepFree
};

// A request with the profile's login, limits, retries, connections and free-space bound.
TransferRequest transferRequest(const CameraProfile& profile);

// A day's index, as listDay fetched and read it.
class DayListJob final : public SessionJob
{
    Q_OBJECT
public:
    void cancel() override;
    const DayIndexFetch& result() const { return m_result; }

Q_SIGNALS:
    void finished(const camsd::DayIndexFetch& index);

private:
    friend class CameraSession;
    DayListJob(CameraSession& session, const QString& day);
    ~DayListJob() override = default;
    void start();

    CameraProfile m_profile; // as the job was made
    QString m_day;
    QPointer<TransferJob> m_fetch;
    DayIndexFetch m_result;
};

struct CardDays
{
    FetchResult fetch;   // of the card listing
    QString url;         // the listing's address
    CardListing listing; // empty unless fetch.ok
    Error error;         // why no listing was read (FetchFailed, ReadFailed); none when it was
};

// The day folders of the card listing.
class DaysJob final : public SessionJob
{
    Q_OBJECT
public:
    void cancel() override;
    const CardDays& result() const { return m_result; }

Q_SIGNALS:
    void finished(const camsd::CardDays& days);

private:
    friend class CameraSession;
    explicit DaysJob(CameraSession& session);
    ~DaysJob() override = default;
    void start();

    CameraProfile m_profile;
    QPointer<TransferJob> m_fetch;
    CardDays m_result;
};

class CameraSession : public QObject
{
    Q_OBJECT
public:
    explicit CameraSession(CameraProfile profile, QObject* parent = nullptr);
    ~CameraSession() override;

    const CameraProfile& profile() const { return m_profile; }
    // A job already started keeps the profile it started with.
    void setProfile(CameraProfile profile) { m_profile = std::move(profile); }
    WebCopy& engine() { return *m_engine; }
    // A run of the engine is queued or going, or a job that runs one is about to start it.
    bool busy() const;
    // Cancels every run: the session's jobs that run the engine and the engine's own.
    void cancelAll();

    // Takes the download folder's lock for this session, by the policy, making the folder first
    // when the profile says so; a folder that is not there (nothing can write there yet) or is
    // held already counts as held.
    FolderLockJob* holdFolder(LockPolicy policy);
    void releaseFolder() { m_lock.reset(); }
    bool holdsFolder() const { return m_lock.has_value(); }

    DaySaveJob* saveDay(const DaySaveRequest& request, DaySaveHooks& hooks);
    DayListJob* listDay(const QString& day);
    DaySnapshotsJob* listSnapshots(const QString& day);
    DaysJob* listDays();
    // The entries' files, each into its day folder (see automation/savejob.h).
    SaveJob* save(const SaveRequest& request);
    // One file from the camera at url, into folder as name, at most maxBytes.
    FetchJob* fetch(const QString& url, const QString& folder, const QString& name, qint64 maxBytes);
    // The preview of entry, into folder (see previewItem).
    FetchJob* fetchPreview(const QString& entry, const QString& folder, bool snapshotMode);

Q_SIGNALS:
    // A run of the engine delivered its end: busy() may have turned false.
    void runFinished();

private:
    template <typename J> J* launch(J* job);

    CameraProfile m_profile;
    WebCopy* m_engine = nullptr;
    std::optional<FolderLock> m_lock;
};

} // namespace camsd
