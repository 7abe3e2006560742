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

} // namespace
