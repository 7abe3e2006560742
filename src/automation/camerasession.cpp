/*
 * Owns the WebCopy engine and the download-folder lock for one camera profile, and makes each kind
 * of job as a direct child of the session, started on the next event-loop turn. busy and cancelAll
 * see those children together with the engine. DayListJob and DaysJob copy the profile when they
 * are made, then fetch through the session's engine and emit their result once the fetch finishes.
 */
#include "automation/camerasession.h"

#include "camera/address.h"
#include "common/cardnames.h"
#include "transfer/batch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Years of day folders make a few tens of KiB; what is far beyond is no card listing.
constexpr qint64 ListingMaxBytes = qint64(4) << 20;
const QString ListingName = u"listing.html"_s;

} // namespace

// Copies only the login and transfer settings; callers adjust the copy, as the index and listing
// fetches do by setting keepFree to 0.
TransferRequest transferRequest(const CameraProfile& profile)
{
    TransferRequest request;
    request.user = profile.user;
    request.password = profile.password;
    request.tls = profile.tls;
    request.limits = profile.limits;
    request.retries = profile.retries;
    request.connections = profile.connections;
    request.keepFree = profile.keepFree;
    return request;
}

CameraSession::CameraSession(CameraProfile profile, QObject* parent)
    : QObject(parent), m_profile(std::move(profile)), m_engine(new WebCopy(this))
{
    // The name the original layout gave the engine, by which tests find it.
    m_engine->setObjectName(u"WebCopy1"_s);
    // The session forwards the engine's runFinished as its own.
    connect(m_engine, &WebCopy::runFinished, this, &CameraSession::runFinished);
}

CameraSession::~CameraSession() = default;

// Returns the job before it starts, so its signals can be connected first.
template <typename J> J* CameraSession::launch(J* job)
{
    // Later, so that the caller has connected to everything the job may say.
    QTimer::singleShot(0, job, [job] { job->start(); });
    return job;
}

FolderLockJob* CameraSession::holdFolder(LockPolicy policy)
{
    const QString folder = m_profile.folder;
    // The program's own folder is made here rather than by the save, so that the first save into
    // it is locked like every other.
    if (m_profile.makeDownloadFolder && QFileInfo(folder).isAbsolute() && !QFileInfo(folder).exists()) {
        QDir().mkpath(folder);
    }
    // When the session already holds a lock, or the folder is not an existing absolute folder, the
    // job gets an empty folder. A lock the job obtains is kept in m_lock until the session
    // releases it.
    const bool lockable = !m_lock && QFileInfo(folder).isAbsolute() && QFileInfo(folder).isDir();
    return FolderLockJob::hold(
        lockable ? folder : QString(), policy, [this](FolderLock&& lock) { m_lock.emplace(std::move(lock)); },
        this);
}

DaySaveJob* CameraSession::saveDay(const DaySaveRequest& request, DaySaveHooks& hooks)
{
    return launch(new DaySaveJob(*this, request, hooks));
}

DayListJob* CameraSession::listDay(const QString& day)
{
    return launch(new DayListJob(*this, day));
}

DaySnapshotsJob* CameraSession::listSnapshots(const QString& day)
{
    return launch(new DaySnapshotsJob(*this, day));
}

DaysJob* CameraSession::listDays()
{
    return launch(new DaysJob(*this));
}

SaveJob* CameraSession::save(const SaveRequest& request)
{
    return launch(new SaveJob(*this, request));
}

FetchJob* CameraSession::fetch(const QString& url, const QString& folder, const QString& name,
                               qint64 maxBytes)
{
    return launch(new FetchJob(*this, {url, folder, name, maxBytes}));
}

FetchJob* CameraSession::fetchPreview(const QString& entry, const QString& folder, bool snapshotMode)
{
    return launch(new FetchJob(*this, previewItem(m_profile.address, entry, folder, snapshotMode)));
}

bool CameraSession::busy() const
{
    if (m_engine->isBusy()) {
        return true;
    }
    // Only direct children are counted, which covers every job made by launch, since each is
    // constructed with the session as parent.
    const QList<EngineJob*> jobs = findChildren<EngineJob*>(Qt::FindDirectChildrenOnly);
    return std::any_of(jobs.begin(), jobs.end(), [](const EngineJob* job) { return !job->isFinished(); });
}

void CameraSession::cancelAll()
{
    // A job made but not started yet would otherwise start its run after the stop.
    for (EngineJob* job : findChildren<EngineJob*>(Qt::FindDirectChildrenOnly)) {
        if (!job->isFinished()) {
            job->cancel();
        }
    }
    // Jobs are cancelled before the engine, so none starts a new run after the engine stops.
    m_engine->cancelAll();
}

// --- a day's index ---

DayListJob::DayListJob(CameraSession& session, const QString& day)
    : SessionJob(&session), m_profile(session.profile()), m_day(day)
{
}

void DayListJob::start()
{
    // The constructor passed the session as parent, so this cast holds.
    auto& session = static_cast<CameraSession&>(*parent());
    const CameraProfile& p = m_profile;
    TransferRequest login = transferRequest(p);
    login.keepFree = 0; // a few KiB of index into the work folder are not held back
    m_fetch = startDayIndexFetch(session.engine(), login, p.address, m_day, p.workDir);
    // Reads the result from the job that finished, captured with the directory as it was at the
    // start.
    connect(m_fetch, &TransferJob::finished, this, [this, job = m_fetch.data(), workDir = p.workDir] {
        m_result = readFetchedDayIndex(fetchResultOf(*job), m_day, workDir);
        finish([this] { Q_EMIT finished(m_result); });
    });
}

void DayListJob::cancel()
{
    if (m_fetch) {
        m_fetch->cancel();
    }
}

// --- the card's days ---

DaysJob::DaysJob(CameraSession& session) : SessionJob(&session), m_profile(session.profile()) {}

void DaysJob::start()
{
    auto& session = static_cast<CameraSession&>(*parent());
    const CameraProfile& p = m_profile;
    m_result.url = downloadAddress(p.address, CardRoot);
    const QString local = p.workDir + u'/' + ListingName;
    // Removes any listing left from an earlier run, so that the file read after a successful fetch
    // is this fetch's.
    QFile::remove(local);
    TransferRequest request = transferRequest(p);
    request.keepFree = 0;
    // The fetch is capped at ListingMaxBytes, 4 << 20 = 4194304 bytes.
    m_fetch = startFetch(session.engine(), request, {m_result.url, p.workDir, ListingName, ListingMaxBytes});
    connect(m_fetch, &TransferJob::finished, this, [this, job = m_fetch.data(), local, address = p.address] {
        m_result.fetch = fetchResultOf(*job);
        if (!m_result.fetch.ok) {
            // The fetch's cause is passed on with the error.
            m_result.error = {
                Error::Kind::FetchFailed,
                u"cannot fetch the card listing %1: %2"_s.arg(m_result.url, m_result.fetch.error),
                {},
                0,
                m_result.fetch.cause};
        } else if (QFile file(local); !file.open(QIODevice::ReadOnly)) {
            m_result.error = {Error::Kind::ReadFailed,
                              u"cannot read the card listing: %1"_s.arg(file.errorString())};
        } else {
            // The whole file is read as UTF-8 and parsed against the listing's URL and the camera
            // address.
            m_result.listing = readCardListing(QString::fromUtf8(file.readAll()), m_result.url, address);
        }
        finish([this] { Q_EMIT finished(m_result); });
    });
}

void DaysJob::cancel()
{
    if (m_fetch) {
        m_fetch->cancel();
    }
}

} // namespace camsd
