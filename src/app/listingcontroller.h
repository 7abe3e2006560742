#pragma once
// The recordings list from the camera's pages: the listing page a pane completed is read, the
// day's index fetched where the page has one, and the rows the page stands for handed to the view.
#include "automation/dayfetch.h"
#include "catalogue/listing.h"
#include "platform/causetext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QSslCertificate;
class QUrl;

namespace camsd {

class BrowserPane;
class CameraSession;
class FetchJob;
class SelectionModel;
class WindowLog;

// What the listing needs of the window.
class ListingView
{
public:
    virtual ~ListingView() = default;
    // "AVI or JPG" is ticked: the list shows the pictures a page links to.
    virtual bool snapshotMode() const = 0;
    virtual QString snapshotModeCaption() const = 0;
    // The list's rows become "Select all" and entries, none ticked.
    virtual void showEntries(const QStringList& entries) = 0;
    virtual void setListNote(const QString& text) = 0;
    virtual void report(const Error& error) = 0;
    // Asks whether to trust the camera at url that showed certificate; answer(true) when trusted.
    virtual void trustCamera(const QUrl& url, const QSslCertificate& certificate,
                             const std::function<void(bool)>& answer) = 0;
};

class ListingController final : public QObject
{
    Q_OBJECT
public:
    // The index copy goes into cacheFolder; pane is the listing pane whose pages are read.
    ListingController(ListingView& view, BrowserPane& pane, SelectionModel& rows, CameraSession& session,
                      const WindowLog& log, QString cacheFolder, QObject* parent = nullptr);

    // Shows the card's listing at address, with "/sd/" tried once when "/sd" is not found.
    void showCard(const QString& address);
    // The pane completed a page.
    void onListingLoaded();
    // "AVI or JPG" changed: the rows of the other mode go at once, and the page shown is listed
    // again in the new one, with what the note says of it.
    void followMode();
    // The rows of the index copy, if one was fetched.
    void loadDayIndex();
    // A listing page's index is being fetched.
    bool inProgress() const { return !m_indexFetch.isNull(); }

private:
    // Whatever listing was on its way stops at its next step; the new listing's run.
    quint64 supersede();
    // Lists the page the pane shows as run.
    void listDocument(quint64 run);
    // The note says what the list waits for, until the listing ends.
    void showWaiting(const QString& text);
    void endWaiting();
    // Fetches the plan's index links from next on, one job each, then applies the plan.
    void fetchIndexLinks(const ListingPlan& plan, quint64 run, qsizetype next, const FetchResult& fetched);
    void applyListing(const ListingPlan& plan, const FetchResult& fetched, quint64 run);
    void listSnapshots(quint64 run);
    // A camera whose certificate nothing vouches for refused the index: the user may trust it.
    void askTrust(const FetchResult& fetched);

    ListingView& m_view;
    BrowserPane& m_pane;
    SelectionModel& m_rows;
    CameraSession& m_session;
    const WindowLog& m_log;
    QString m_cacheFolder;
    // Counts listing pages; a listing whose page is no longer the latest stops at its next step.
    quint64 m_documentRun = 0;
    QPointer<FetchJob> m_indexFetch; // of the latest listing page
    // "/sd/", while Show SD's "/sd" is loading; set once that was not found and "/sd/" is tried.
    QString m_cardFallback;
    bool m_cardFallbackTried = false;
    bool m_waitingShown = false; // the note says what the list waits for
};

} // namespace camsd
