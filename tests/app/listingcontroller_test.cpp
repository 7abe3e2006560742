// The listing without a window: the pages a pane completes become rows through the view, the
// card's "/sd/" is tried once, and what cannot be read is reported as a value.
#include "app/listingcontroller.h"

#include "app/controllerrig.h"
#include "common/cardnames.h"
#include "support/files.h"
#include "support/jobs.h"
#include "support/printers.h"
#include "transfer/webcopy.h"

#include <QFileInfo>
#include <QUrl>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

constexpr int Bound = 60000; // ms

class ListingControllerTest : public fake::ControllerRig
{
protected:
    fake::Pane pane;
    ListingController listing{view, pane, rows, session, log, cache()};

    // The page as the camera serves it.
    QString page(const QString& path)
    {
        QTemporaryDir into;
        WebCopy engine;
        TransferRequest request;
        request.user = u"admin"_s;
        request.password = u"pw"_s;
        request.items = {WebCopyItem{cam->url(path), into.path(), u"page.html"_s}};
        runAndWait(engine, request);
        return QString::fromUtf8(readFile(into.filePath(u"page.html"_s)));
    }
    void complete(const QString& page, int status = 0)
    {
        pane.source = page;
        pane.refusedWith = status;
        listing.onListingLoaded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.inProgress(); }, Bound));
    }
};

TEST_F(ListingControllerTest, ADayPagesIndexIsFetchedAndItsEntriesShown)
{
    startCamera();
    complete(page(u"/sd/20261211/"_s));
    EXPECT_EQ(view.entries, recordings);
    EXPECT_TRUE(view.reports.empty());
    EXPECT_TRUE(QFileInfo::exists(cache() + DayIndexName));
}

TEST_F(ListingControllerTest, TheCardIsTriedAtSdSlashOnceThenSaidMissing)
{
    startCamera();
    const QString address = cam->url(u"/sd"_s);
    listing.showCard(address);
    EXPECT_EQ(pane.navigations, QStringList{address});
    complete({}, 404);
    EXPECT_EQ(pane.navigations, (QStringList{address, address + u'/'}));
    complete({}, 404);
    EXPECT_EQ(pane.navigations.size(), 2);
    EXPECT_EQ(view.entries, QStringList());
    EXPECT_EQ(view.notes, QStringList{u"The camera has no card listing at /sd or /sd/: is a card in it?"_s});
}

TEST_F(ListingControllerTest, UnreadableSourcesAndIndexesAreReportedAsValues)
{
    startCamera();
    list({u"/sd/20261211/record000/a.avi"_s});
    // A snapshot page whose source the browser cannot give keeps the list whole.
    view.snapshots = true;
    pane.source = std::nullopt;
    listing.onListingLoaded();
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].kind, Error::Kind::PageUnreadable);
    EXPECT_EQ(rows.rowCount(), 2);

    // An index copy that cannot be read empties the list first, then says why, naming the file.
    ASSERT_TRUE(QDir().mkdir(cache() + DayIndexName));
    listing.loadDayIndex();
    ASSERT_EQ(view.reports.size(), 2u);
    EXPECT_EQ(view.reports[1].kind, Error::Kind::DayIndexUnreadable);
    EXPECT_TRUE(view.reports[1].detail.contains(DayIndexName)) << view.reports[1].detail.toStdString();
    EXPECT_EQ(view.entries, QStringList());
}

// "AVI or JPG" takes effect at the click: the rows of the other mode go before anything is
// fetched, and the page shown is listed again in the new mode, not at the next page.
TEST_F(ListingControllerTest, TheModeSwitchEmptiesTheRowsAtOnceAndListsThePageAgain)
{
    startCamera();
    complete(page(u"/sd/20261211/"_s));
    ASSERT_EQ(view.entries, recordings);

    view.snapshots = true;
    listing.followMode();
    EXPECT_EQ(view.entries, QStringList()) << "the videos must not stay for Show JPG";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.inProgress(); }, Bound));
    EXPECT_EQ(rows.rowCount(), 1) << "a day page links no picture";
    ASSERT_FALSE(view.notes.isEmpty());
    EXPECT_TRUE(view.notes.last().startsWith(u"\"AVI or JPG\" is ticked"_s))
        << view.notes.last().toStdString();

    view.snapshots = false;
    listing.followMode();
    EXPECT_EQ(view.entries, QStringList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.entries == recordings; }, Bound));

    // A page still on its way is listed in the new mode when it completes: nothing is read now.
    const int reads = pane.sourceReads;
    pane.startLoading(QUrl(cam->url(u"/sd/20261211/"_s)));
    view.snapshots = true;
    listing.followMode();
    EXPECT_EQ(view.entries, QStringList());
    EXPECT_FALSE(listing.inProgress());
    EXPECT_EQ(pane.sourceReads, reads);
}

// A camera that answers slowly: the note under the list says what is waited for, the page and
// then its index, and goes once the rows are there.
TEST_F(ListingControllerTest, APageAndItsIndexOnTheirWayAreSaidUnderTheList)
{
    startCamera();
    const QString day = page(u"/sd/20261211/"_s);
    QUrl address(cam->url(u"/sd/20261211/"_s));
    address.setUserInfo(u"admin:pw"_s);
    pane.startLoading(address);
    ASSERT_FALSE(view.notes.isEmpty());
    EXPECT_EQ(view.notes.last(), u"Loading %1 ..."_s.arg(cam->url(u"/sd/20261211/"_s)));
    EXPECT_FALSE(view.notes.last().contains(u"pw"_s)) << "no login in a shown address";

    pane.source = day;
    listing.onListingLoaded();
    ASSERT_TRUE(listing.inProgress());
    EXPECT_EQ(view.notes.last(), u"Fetching the day's index from the camera ..."_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.inProgress(); }, Bound));
    EXPECT_EQ(view.entries, recordings);
    EXPECT_EQ(view.notes.last(), QString());

    // The camera is gone: the failure replaces the wait, it is not cleared after it.
    cam->stop();
    pane.startLoading(QUrl(cam->url(u"/sd/20261211/"_s)));
    complete(day);
    EXPECT_TRUE(view.notes.last().startsWith(u"The day index could not be fetched"_s))
        << view.notes.last().toStdString();
}

// The page the pane shows at start, what to click, completes while the auto-save may have filled
// the list: it takes nothing from it.
TEST_F(ListingControllerTest, APageOfTheProgramsOwnLeavesTheRowsAlone)
{
    startCamera();
    list(recordings);
    pane.ownPage = true;
    pane.source = u"<html><body><p>Click \"Show SD\"</p></body></html>"_s;
    listing.onListingLoaded();
    EXPECT_FALSE(listing.inProgress());
    EXPECT_FALSE(view.entries.has_value());
    EXPECT_EQ(rows.rowCount(), recordings.size() + 1);
    EXPECT_TRUE(view.notes.isEmpty());
}

} // namespace
