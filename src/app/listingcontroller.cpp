#include "app/listingcontroller.h"

#include "app/windowlog.h"
#include "automation/camerasession.h"
#include "camera/address.h"
#include "camera/pagelines.h"
#include "catalogue/dayindex.h"
#include "catalogue/selection.h"
#include "common/cardnames.h"
#include "platform/browserpane.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

ListingController::ListingController(ListingView& view, BrowserPane& pane, SelectionModel& rows,
                                     CameraSession& session, const WindowLog& log, QString cacheFolder,
                                     QObject* parent)
    : QObject(parent), m_view(view), m_pane(pane), m_rows(rows), m_session(session), m_log(log),
      m_cacheFolder(std::move(cacheFolder))
{
    // A camera that answers slowly would otherwise leave the rows of the page before on show,
    // as if they were this page's.
    connect(&m_pane, &BrowserPane::loadStarted, this, [this](const QUrl& url) {
        showWaiting(tr("Loading %1 ...").arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    });
}

void ListingController::showCard(const QString& address)
{
    // Some cameras serve the card only as "/sd/": tried once when "/sd" is not found.
    m_cardFallback = address.endsWith(u"/sd"_s) ? address + u'/' : QString();
    m_cardFallbackTried = false;
    m_pane.navigate(address);
}

void ListingController::onListingLoaded()
{
    // Such a page lists nothing, and must not take the rows a run fills meanwhile (the auto-save
    // at start, while the pane shows what to click).
    if (m_pane.showsOwnPage()) {
        return;
    }
    const quint64 run = supersede();
    const QString fallback = std::exchange(m_cardFallback, {});
    const bool notFound = m_pane.httpError() == 404;
    if (notFound && !fallback.isEmpty()) {
        m_cardFallbackTried = true;
        m_pane.navigate(fallback);
        return;
    }
    if (std::exchange(m_cardFallbackTried, false) && notFound) {
        endWaiting();
        m_view.showEntries({});
        m_view.setListNote(tr("The camera has no card listing at /sd or /sd/: is a card in it?"));
        return;
    }
    listDocument(run);
}

void ListingController::followMode()
{
    m_view.showEntries({});
    // A page on its way is listed in the new mode once it completes.
    if (!m_pane.loading()) {
        listDocument(supersede());
    }
}

quint64 ListingController::supersede()
{
    // The index fetch of a page that a newer page replaced: the newer one need not wait behind it
    // on a slow camera.
    if (m_indexFetch) {
        m_indexFetch->cancel();
    }
    return ++m_documentRun;
}

void ListingController::listDocument(quint64 run)
{
    QFile::remove(m_cacheFolder + DayIndexName);
    const QStringList lines = pageLines(m_pane.documentSource().value_or(QString()));
    fetchIndexLinks(planListing(lines, m_view.snapshotMode()), run, 0, {});
}

void ListingController::showWaiting(const QString& text)
{
    m_waitingShown = true;
    m_view.setListNote(text);
}

void ListingController::endWaiting()
{
    if (std::exchange(m_waitingShown, false)) {
        m_view.setListNote({});
    }
}

void ListingController::fetchIndexLinks(const ListingPlan& plan, quint64 run, qsizetype next,
                                        const FetchResult& fetched)
{
    if (next >= plan.indexLinks.size()) {
        applyListing(plan, fetched, run);
        return;
    }
    const QString& link = plan.indexLinks[next];
    const CameraProfile& profile = m_session.profile();
    const QString url = downloadAddress(profile.address, link);
    // Page text must not send the camera's login, or the index file, elsewhere.
    if (!keepsCameraHost(profile.address, url)) {
        fetchIndexLinks(plan, run, next + 1, {false, 0, tr("its link %1 leaves the camera").arg(link), {}});
        return;
    }
    // Kept under the copy's own name, whatever the link's file name: the camera's text names no
    // file of the cache folder.
    FetchJob* job = m_session.fetch(url, m_cacheFolder, DayIndexName, DayIndexMaxBytes);
    m_indexFetch = job;
    showWaiting(tr("Fetching the day's index from the camera ..."));
    connect(job, &FetchJob::finished, this, [this, job, plan, run, next](const Fetched& ended) {
        if (m_indexFetch == job) {
            m_indexFetch.clear();
        }
        // A newer page took over meanwhile: this one's rows are no longer wanted.
        if (run == m_documentRun) {
            fetchIndexLinks(plan, run, next + 1, ended.fetch);
        }
    });
}

void ListingController::applyListing(const ListingPlan& plan, const FetchResult& fetched, quint64 run)
{
    endWaiting();
    switch (plan.action) {
    case ListingAction::ListDayIndex:
        // The rows of the page before are not this day's: without its index the list stays empty.
        if (!fetched.ok) {
            m_view.showEntries({});
            m_log.append(u"the day index could not be fetched: "_s + fetched.error);
            m_view.setListNote(tr("The day index could not be fetched: %1").arg(failureText(fetched)));
            askTrust(fetched);
            return;
        }
        loadDayIndex();
        return;
    case ListingAction::ListSnapshots:
        listSnapshots(run);
        return;
    case ListingAction::NarrowToFolder:
        m_rows.removeRowsNotContaining(plan.folder);
        return;
    case ListingAction::EmptyList:
        // The rows belong to the page before; this one lists nothing.
        m_view.showEntries({});
        return;
    }
}

void ListingController::askTrust(const FetchResult& fetched)
{
    const QSslCertificate shown(fetched.cause.certificate);
    if (fetched.cause.kind != FailureCause::Kind::Untrusted || shown.isNull()) {
        return;
    }
    m_view.trustCamera(QUrl(downloadAddress(m_session.profile().address, {})), shown, [this](bool trusted) {
        if (trusted) {
            m_view.setListNote(tr("The camera is trusted now: show its page again."));
        }
    });
}

void ListingController::listSnapshots(quint64 run)
{
    // Read before the list is emptied, so that a page without its source leaves the list whole.
    const std::optional<QString> document = m_pane.documentSource();
    if (run != m_documentRun) {
        return;
    }
    if (!document) {
        m_view.report({Error::Kind::PageUnreadable, {}});
        return;
    }
    m_rows.reset();
    const QStringList rows = snapshotRows(*document);
    for (const QString& row : rows) {
        m_rows.addRow(row);
    }
    // A day page links folders, not pictures: an empty list would otherwise look like a day
    // without snapshots.
    m_view.setListNote(rows.isEmpty()
                           ? tr("\"%1\" is ticked: the list shows the pictures this page links to, "
                                "and it links none. Open the day's images000 folder, or untick "
                                "\"%1\" for the videos.")
                                 .arg(m_view.snapshotModeCaption())
                           : QString());
}

void ListingController::loadDayIndex()
{
    const QString path = m_cacheFolder + DayIndexName;
    if (!QFileInfo::exists(path)) {
        return;
    }
    // Emptied first: an index that cannot be read leaves no rows of another page.
    m_view.showEntries({});
    // Read as records, a page sent in its place would list its markup as recordings.
    QFile file(path);
    if (const QString page = file.open(QIODevice::ReadOnly) ? dayIndexPageKind(file.read(4096)) : QString();
        !page.isEmpty()) {
        m_log.append(u"the day index is %1, not an index"_s.arg(page));
        m_view.setListNote(tr("The camera sent a page in place of the day index: there is nothing to list."));
        return;
    }
    const DayIndexRead read = readDayIndexFile(path);
    if (read.error.failed()) {
        m_view.report(read.error);
        return;
    }
    m_view.showEntries(read.entries.value_or(QStringList()));
}

} // namespace camsd
