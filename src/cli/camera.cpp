#include "cli/camera.h"

#include "camera/address.h"
#include "catalogue/dayindex.h"
#include "catalogue/listing.h"
#include "cli/causewords.h"
#include "cli/interruption.h"
#include "cli/jobwait.h"
#include "transfer/httpstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

const QString WorkPattern = u"camsd-cli-*"_s;

// Cameras that run at once start in one process: one must not take another's work folder, made
// and not yet locked, for a killed run's.
std::mutex workFolders;

// The work folders that killed runs left behind. A live run holds the lock in its folder, so a
// folder whose lock is free is no one's; one without a lock file yet belongs to a run just starting
// and is left alone, and so is what is not ours or no real folder.
void removeAbandonedWorkFolders()
{
    const QFileInfoList folders = QDir(QDir::tempPath())
                                      .entryInfoList({WorkPattern}, QDir::Dirs | QDir::NoSymLinks |
                                                                        QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        struct stat st = {};
        const QByteArray lockFile =
            QFile::encodeName(folder.filePath() + u"/"_s + QLatin1StringView(FolderLock::FileName));
        if (folder.ownerId() != ::getuid() || ::lstat(lockFile.constData(), &st) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        FolderLock lock(folder.filePath());
        if (lock.tryLock() == LockState::Held) {
            QDir(folder.filePath()).removeRecursively();
        }
    }
}

// The call's profile, with the work folder the camera made for it.
CameraProfile profileOf(const Context& c, const QString& workDir)
{
    CameraProfile p = c.config.profile;
    p.workDir = workDir;
    return p;
}

} // namespace

Camera::Camera(const Context& c)
    : m_config(c.config), m_console(c.console), m_interruption(c.interruption),
      m_work(QDir::tempPath() + u'/' + WorkPattern.chopped(1) + u"XXXXXX"_s), m_workLock(m_work.path()),
      m_session(profileOf(c, m_work.path()))
{
    if (!m_work.isValid()) {
        throw Failure(ExitFailed, u"cannot make a temporary folder: %1"_s.arg(m_work.errorString()));
    }
    const std::lock_guard lock(workFolders);
    if (m_workLock.tryLock() != LockState::Held) {
        throw Failure(ExitFailed, u"cannot lock the temporary folder: %1"_s.arg(m_workLock.errorString()));
    }
    removeAbandonedWorkFolders();
    // Last: a constructor that throws has no destructor to take the session back.
    m_interruption.watch(&m_session);
}

Camera::~Camera()
{
    m_interruption.unwatch(&m_session);
}

void Camera::throwIfUnreachable(const FetchResult& fetch, const QString& what) const
{
    // A fetch cancelled by an interruption is no sign of the camera.
    Interruption::stopIfRequested();
    const QString at = downloadAddress(m_config.profile.address, {});
    if (fetch.httpStatus == 401) {
        throw Failure(ExitUnreachable,
                      u"%1 (user \"%2\" at %3)"_s.arg(refusedLogin(), m_config.profile.user, at));
    }
    // A plain request that a port speaking HTTPS answered reached no camera either.
    if (fetch.httpStatus == 0 || fetch.cause.kind == FailureCause::Kind::SpeaksHttps) {
        throw Failure(ExitUnreachable,
                      u"cannot reach the camera at %1 for %2: %3"_s.arg(at, what, cliReason(fetch)));
    }
}

DayIndexFetch Camera::dayIndex(const QString& day)
{
    const DayIndexFetch index = waitFor(m_session.listDay(day));
    if (!index.fetch.ok) {
        throwIfUnreachable(index.fetch, u"the index of %1"_s.arg(day));
    }
    return index;
}

DaySnapshots Camera::daySnapshots(const QString& day)
{
    const DaySnapshots snapshots = waitFor(m_session.listSnapshots(day));
    if (!snapshots.fetch.ok) {
        throwIfUnreachable(snapshots.fetch, u"the snapshots of %1"_s.arg(day));
    }
    return snapshots;
}

QStringList Camera::days()
{
    const CardDays card = waitFor(m_session.listDays());
    if (!card.fetch.ok) {
        throwIfUnreachable(card.fetch, u"the card listing"_s);
        // Without the listing there is nothing to go on: the address is not the camera's.
        throw Failure(ExitUnreachable, card.error.detail);
    }
    if (card.error.failed()) {
        throw Failure(ExitFailed, card.error.detail);
    }
    const CardListing& listing = card.listing;
    if (listing.days.isEmpty()) {
        // A page with links but no day folder, or no listing at all (a login page, the wrong
        // address), is one this program cannot read: saving nothing from it is no success. The
        // camera answered, so it is no unreachable camera either.
        if (!listing.unreadable.isEmpty()) {
            throw Failure(ExitFailed,
                          u"cannot read the card listing at %1: %2"_s.arg(card.url, listing.unreadable));
        }
        if (listing.linksBelow) {
            throw Failure(ExitFailed, u"the card listing at %1 names no day folder"_s.arg(card.url));
        }
        if (!listing.saysIndex) {
            throw Failure(
                ExitFailed,
                u"the page at %1 is no folder listing camsd can read: it links nothing below /sd/"_s.arg(
                    card.url));
        }
        if (!m_saidEmpty) {
            m_saidEmpty = true;
            m_console.error(u"the card holds no recordings"_s);
        }
    }
    m_days = listing.days;
    return m_days;
}

} // namespace camsd::cli
