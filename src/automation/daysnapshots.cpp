/*
 * Lists a day's snapshots by walking the card's listing pages. start fetches the day folder's
 * page, onDay checks that it is a folder listing and queues its picture folders, and nextFolder
 * fetches each folder's page in turn, appending its pictures until the queue is empty. Every page
 * goes through fetchListing, which downloads it into one fixed file of the work folder and hands
 * its text to a continuation, so one fetch runs at a time. A fetch, read or parse failure goes to
 * fail, which drops the entries gathered so far and ends the job.
 */
#include "automation/daysnapshots.h"

#include "automation/camerasession.h"
#include "camera/address.h"
#include "catalogue/listing.h"
#include "common/cardnames.h"
#include "common/filenames.h"

#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// A picture folder of a camera that takes a picture every second all day long lists about 86400
// files in about 10 MiB; what is far beyond is no listing of one day.
constexpr qint64 PictureListingMaxBytes = qint64(32) << 20;
// Every listing lands in this one file; the fetches are strictly one after another, as each starts
// from the previous one's continuation.
const QString PageName = u"pictures.html"_s;

} // namespace

DaySnapshotsJob::DaySnapshotsJob(CameraSession& session, const QString& day)
    : SessionJob(&session), m_day(day), m_address(session.profile().address),
      m_workDir(session.profile().workDir), m_request(transferRequest(session.profile()))
{
    m_request.keepFree = 0; // a page into the work folder is not held back
}

void DaySnapshotsJob::start()
{
    fetchListing(CardRoot + m_day + u'/', [this](const QString& page) { onDay(page); });
}

void DaySnapshotsJob::fetchListing(const QString& serverPath, std::function<void(const QString& page)> then)
{
    // The constructor makes the session this job's parent, so the cast gets it back.
    auto& session = static_cast<CameraSession&>(*parent());
    // Set before the fetch, so that failure messages and the result name the listing being
    // fetched.
    m_result.url = downloadAddress(m_address, serverPath);
    const QString local = m_workDir + u'/' + PageName;
    // An earlier page must never be read as this one.
    QFile::remove(local);
    m_fetch =
        startFetch(session.engine(), m_request, {m_result.url, m_workDir, PageName, PictureListingMaxBytes});
    connect(m_fetch, &TransferJob::finished, this,
            [this, job = m_fetch.data(), local, then = std::move(then)] {
                m_result.fetch = fetchResultOf(*job);
                if (!m_result.fetch.ok) {
                    fail(Error::Kind::FetchFailed,
                         u"cannot fetch the listing %1: %2"_s.arg(m_result.url, m_result.fetch.error),
                         m_result.fetch.cause);
                    return;
                }
                QFile file(local);
                if (!file.open(QIODevice::ReadOnly)) {
                    fail(Error::Kind::ReadFailed,
                         u"cannot read the listing %1: %2"_s.arg(m_result.url, file.errorString()));
                    return;
                }
                // then runs inside this handler and may start the next fetch at once.
                then(QString::fromUtf8(file.readAll()));
            });
}

void DaySnapshotsJob::onDay(const QString& page)
{
    // Set before parsing, so a result with dayListed and an error failed on this page's contents
    // or on a later folder.
    m_result.dayListed = true;
    const FolderListing day = readFolderListing(page, m_result.url, m_address);
    if (!day.unreadable.isEmpty()) {
        fail(Error::Kind::ReadFailed, u"cannot read the listing %1: %2"_s.arg(m_result.url, day.unreadable));
        return;
    }
    // A page that links nothing below the day folder and is no folder listing (a login page, an
    // error page with 200) would pass for a day without snapshots.
    if (!day.linksBelow && !day.saysIndex) {
        fail(Error::Kind::ReadFailed,
             u"the page %1 is no folder listing: it links nothing below the day folder"_s.arg(m_result.url));
        return;
    }
    // Only refused names that would be picture folders are reported; other refused links on the
    // day page are ignored.
    noteRefused(day, CardRoot + m_day + u'/', [](const QString& name) { return isPictureFolderName(name); });
    m_folders = pictureFolders(day);
    nextFolder();
}

void DaySnapshotsJob::nextFolder()
{
    if (m_folders.isEmpty()) {
        finish([this] { Q_EMIT finished(m_result); });
        return;
    }
    // takeFirst keeps the folders in the listing's order, which the entries then follow.
    const QString folder = m_folders.takeFirst();
    const QString dayPath = CardRoot + m_day + u'/';
    // The folder name is percent-encoded only in the request path; entries and refused paths keep
    // it as listed.
    fetchListing(dayPath + QString::fromLatin1(QUrl::toPercentEncoding(folder)) + u'/',
                 [this, folder, dayPath](const QString& page) {
                     const FolderListing pictures = readFolderListing(page, m_result.url, m_address);
                     if (!pictures.unreadable.isEmpty()) {
                         fail(Error::Kind::ReadFailed,
                              u"cannot read the listing %1: %2"_s.arg(m_result.url, pictures.unreadable));
                         return;
                     }
                     noteRefused(pictures, dayPath + folder + u'/',
                                 [](const QString& name) { return isPictureName(name); });
                     for (const QString& name : pictureFiles(pictures)) {
                         m_result.entries.append(dayPath + folder + u'/' + name);
                     }
                     nextFolder();
                 });
}

void DaySnapshotsJob::noteRefused(const FolderListing& listing, const QString& folderPath,
                                  const std::function<bool(const QString& name)>& wanted)
{
    for (const RefusedName& r : listing.refused) {
        if (wanted(r.name)) {
            m_result.refused.append(u"%1: %2"_s.arg(printableText(QString(folderPath + r.name)), r.reason));
        }
    }
}

void DaySnapshotsJob::fail(Error::Kind kind, const QString& why, const FailureCause& cause)
{
    // Partial entries are dropped, so a failed result never lists only some of the day's
    // snapshots.
    m_result.entries.clear();
    m_result.error = {kind, u"cannot read the snapshots of %1: %2"_s.arg(m_day, why), {}, 0, cause};
    finish([this] { Q_EMIT finished(m_result); });
}

void DaySnapshotsJob::cancel()
{
    // Only the fetch under way is cancelled.
    if (m_fetch) {
        m_fetch->cancel();
    }
}

} // namespace camsd
