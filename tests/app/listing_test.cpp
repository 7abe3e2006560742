// Listing pages that complete in the listing pane: a day page's index is fetched from the camera
// through the real download engine and listed, snapshot mode lists the picture links, folder
// pages narrow the list, and a newer page supersedes one still in work.
#include "app/fakes.h"

#include "support/card.h"
#include "support/fakecam.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

const QString Day = u"20261211"_s;
const QString OtherDay = u"20261210"_s;

class ListingTest : public ::testing::Test
{
protected:
    TestCard card;
    QStringList recordings = card.addDay(Day, {100, 200, 300});
    QStringList otherRecordings = card.addDay(OtherDay, {50});
    QStringList snapshots{card.addSnapshot(Day, u"080000"_s), card.addSnapshot(Day, u"081500"_s)};
    FakeCam cam{card.root(), {u"--user"_s, u"admin"_s, u"--password"_s, u"se:cr@t"_s}};
    QTemporaryDir home;
    fake::Window w = fake::openWindow(home.path());

    void SetUp() override
    {
        w->IPURL_AdvEdit->setText(cam.address());
        w->User_AdvEdit->setText(u"admin"_s);
        w->PW_AdvEdit->setText(u"se:cr@t"_s);
        w->Show_AdvGlowButton->click(); // hands the login to the engine
    }

    // The page as the camera serves it.
    QString page(const QString& path)
    {
        QTemporaryDir into;
        WebCopy engine;
        TransferRequest request;
        request.user = u"admin"_s;
        request.password = u"se:cr@t"_s;
        request.items = {WebCopyItem{cam.url(path), into.path(), u"page.html"_s}};
        engine.runAndWait(request);
        QFile file(into.filePath(u"page.html"_s));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll());
    }
    QStringList rows() const
    {
        QStringList texts;
        for (int r = 0; r < w->Selection->rowCount(); ++r) {
            texts << w->Selection->text(r);
        }
        return texts;
    }
    void fill(const QStringList& entries)
    {
        w->Selection->reset();
        for (const QString& e : entries) {
            w->Selection->addRow(e);
        }
    }
    void tickAndEnable(int row)
    {
        w->Selection->setChecked(row, true);
        w->HTMLCheckList1CheckClick(row);
    }
    // The index files the camera was asked for, with the answer; the login's challenges left out.
    QStringList indexRequests() const
    {
        QStringList answered;
        for (const LoggedRequest& r : cam.loggedRequests()) {
            if (r.path.endsWith(u"recdata.db"_s) && r.status != 401) {
                answered << u"%1 %2"_s.arg(r.path).arg(r.status);
            }
        }
        return answered;
    }
    QString indexCopy() const { return w->WorkDir + u"recdata.db"_s; }
};

QStringList withSelectAll(QStringList entries)
{
    entries.prepend(SelectAllRow);
    return entries;
}

TEST_F(ListingTest, ADayPageListsItsRecordingsAndDisablesTheButtons)
{
    fill(otherRecordings);
    tickAndEnable(1);
    w.listing->complete(page(u"/sd/"_s + Day + u'/'));
    EXPECT_EQ(rows(), withSelectAll(recordings));
    EXPECT_FALSE(w->Download_AdvGlowButton->isEnabled());
    EXPECT_FALSE(w->Play_AdvGlowButton->isEnabled());
    ASSERT_EQ(indexRequests().size(), 1);
    EXPECT_EQ(indexRequests().first(), u"/sd/%1/recdata.db 200"_s.arg(Day));
    EXPECT_TRUE(QFileInfo::exists(indexCopy()));
    EXPECT_TRUE(w->TransferDone); // the fetch's completion reached the window
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

TEST_F(ListingTest, AFailedIndexFetchLeavesTheListAndNeverReadsAnOlderCopy)
{
    fill(otherRecordings);
    tickAndEnable(1);
    QFile stale(indexCopy());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(dayIndexRecordFor(recordings.first()));
    stale.close();
    // A day the card does not hold: the camera answers 404.
    w.listing->complete(
        u"Index of /sd/20261101/\r\n<a href=\"/sd/20261101/recdata.db\">recdata.db</a>\r\n"_s);
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
    EXPECT_TRUE(w->Selection->isChecked(1));
    EXPECT_TRUE(w->Download_AdvGlowButton->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(indexCopy()));
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

TEST_F(ListingTest, EveryIndexLinkIsFetchedInLineOrderAndTheLastOneIsListed)
{
    w.listing->complete(
        u"<a href=\"/sd/%1/recdata.db\">a</a>\r\n<a href=\"/sd/%2/recdata.db\">b</a>\r\n"_s.arg(Day,
                                                                                                OtherDay));
    const QStringList fetched = indexRequests();
    ASSERT_EQ(fetched.size(), 2);
    EXPECT_EQ(fetched[0], u"/sd/%1/recdata.db 200"_s.arg(Day));
    EXPECT_EQ(fetched[1], u"/sd/%1/recdata.db 200"_s.arg(OtherDay));
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
}

TEST_F(ListingTest, AnIndexLinkThatLeavesTheCameraIsNotFetched)
{
    fill(otherRecordings);
    // Appended to the camera address, these 23 characters would name another host.
    const qsizetype before = cam.requests().size();
    w.listing->complete(u"<a href=\"@127.0.0.2:9/abcdefg.db\">x</a>\r\n"_s);
    EXPECT_EQ(cam.requests().size(), before);
    EXPECT_FALSE(w->WebCopy1->isBusy()); // no run was queued for it
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
}

TEST_F(ListingTest, SnapshotModeListsThePicturesOfThePageAndLeavesTheButtons)
{
    w->AVIJPG_Checkbox->click();
    fill(otherRecordings);
    tickAndEnable(1);
    w.listing->complete(page(u"/sd/"_s + Day + u"/images000/"_s));
    EXPECT_EQ(rows(), withSelectAll(snapshots));
    EXPECT_TRUE(w->Download_AdvGlowButton->isEnabled());
    EXPECT_TRUE(w->Play_AdvGlowButton->isEnabled());
}

TEST_F(ListingTest, SnapshotModeStillFetchesTheIndexButListsTheLinks)
{
    w->AVIJPG_Checkbox->click();
    w.listing->complete(page(u"/sd/"_s + Day + u'/'));
    EXPECT_EQ(indexRequests().size(), 1);
    EXPECT_EQ(rows(), QStringList{SelectAllRow}); // the day page links no picture
}

TEST_F(ListingTest, AFolderPageNarrowsTheListToItsFolder)
{
    fill(otherRecordings + recordings);
    tickAndEnable(2);
    w.listing->complete(page(u"/sd/"_s + Day + u"/record000/"_s));
    EXPECT_EQ(rows(), withSelectAll(recordings));
    EXPECT_TRUE(w->Selection->isChecked(1)); // the ticked row moved up, tick and all
    EXPECT_TRUE(w->Download_AdvGlowButton->isEnabled());
    EXPECT_TRUE(indexRequests().isEmpty());
}

TEST_F(ListingTest, APageWithoutIndexOrFolderLeavesTheListAndItsTicks)
{
    fill(recordings);
    tickAndEnable(3);
    w.listing->complete(page(u"/"_s)); // the live page
    EXPECT_EQ(rows(), withSelectAll(recordings));
    EXPECT_TRUE(w->Selection->isChecked(3));
}

TEST_F(ListingTest, ANewerPageSupersedesOneStillFetchingItsIndex)
{
    fill(otherRecordings + recordings);
    const QString folderPage = page(u"/sd/"_s + OtherDay + u"/record000/"_s);
    // The folder page completes while the day page's index is in transfer.
    bool fired = false;
    QObject::connect(w->WebCopy1, &WebCopy::runStarted, w.form.get(), [&] {
        if (!fired) {
            fired = true;
            w.listing->complete(folderPage);
        }
    });
    w.listing->complete(page(u"/sd/"_s + Day + u'/') + u"<a href=\"/sd/20261212/recdata.db\">next</a>\r\n"_s);
    ASSERT_TRUE(fired);
    // The day page's run stopped at its wait: no second fetch, and its index was not listed.
    EXPECT_EQ(indexRequests().size(), 1);
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

TEST_F(ListingTest, APageThatCannotGiveItsSourceChangesNothingInVideoMode)
{
    fill(recordings);
    w.listing->source = std::nullopt;
    Q_EMIT w.listing->documentComplete();
    EXPECT_EQ(rows(), withSelectAll(recordings));
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

TEST_F(ListingTest, APageThatCannotGiveItsSourceIsReportedInSnapshotModeAndTheListStays)
{
    w->AVIJPG_Checkbox->click();
    fill(recordings);
    w.listing->source = std::nullopt;
    Q_EMIT w.listing->documentComplete();
    EXPECT_EQ(w.messages->errors.size(), 1);
    EXPECT_EQ(rows(), withSelectAll(recordings));
}

class DayIndexTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    fake::Window w = fake::openWindow(home.path());
    QString indexCopy() const { return w->WorkDir + u"recdata.db"_s; }
};

TEST_F(DayIndexTest, AMissingFileChangesNothing)
{
    w->Selection->addRow(u"/sd/20261211/record000/a.avi"_s);
    w->Selection->setChecked(1, true);
    w->HTMLCheckList1CheckClick(1);
    w->guarded([&] { w->LoadDayIndex(); });
    EXPECT_EQ(w->Selection->rowCount(), 2);
    EXPECT_TRUE(w->Selection->isChecked(1));
    EXPECT_TRUE(w->Download_AdvGlowButton->isEnabled());
}

TEST_F(DayIndexTest, AnUnreadableFileIsReportedAfterTheListWasEmptied)
{
    w->Selection->addRow(u"/sd/20261211/record000/a.avi"_s);
    w->Selection->setChecked(1, true);
    w->HTMLCheckList1CheckClick(1);
    ASSERT_TRUE(QDir().mkdir(indexCopy())); // a folder cannot be read as the index
    w->guarded([&] { w->LoadDayIndex(); });
    ASSERT_EQ(w.messages->errors.size(), 1);
    EXPECT_TRUE(w.messages->errors.first().contains(u"recdata.db"_s));
    EXPECT_EQ(w->Selection->rowCount(), 1);
    EXPECT_FALSE(w->Download_AdvGlowButton->isEnabled());
    EXPECT_FALSE(w->Play_AdvGlowButton->isEnabled());
}

} // namespace
