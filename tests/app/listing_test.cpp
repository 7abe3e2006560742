// Listing pages that complete in the listing pane: a day page's index is fetched from the camera
// through the real download engine and listed, snapshot mode lists the picture links, folder
// pages narrow the list, and a newer page supersedes one still in work.
#include "app/fakes.h"

#include "platform/progressdialog.h"
#include "support/card.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "support/jobs.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
        w.addressField->setText(cam.address());
        w.userField->setText(u"admin"_s);
        w.passwordField->setText(u"se:cr@t"_s);
        w.showCardButton->click(); // hands the login to the engine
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
        runAndWait(engine, request);
        QFile file(into.filePath(u"page.html"_s));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll());
    }
    QStringList rows() const
    {
        QStringList texts;
        for (int r = 0; r < w.selection->rowCount(); ++r) {
            texts << w.selection->text(r);
        }
        return texts;
    }
    void fill(const QStringList& entries)
    {
        w.selection->reset();
        for (const QString& e : entries) {
            w.selection->addRow(e);
        }
    }
    void tickAndEnable(int row)
    {
        w.selection->setChecked(row, true);
        w->onRowChecked(row);
    }
    // The index files the camera was asked for, with the answer; the login's challenges left out.
    QStringList indexRequests() const { return indexRequestsOf(cam); }
    static QStringList indexRequestsOf(const FakeCam& camera)
    {
        QStringList answered;
        for (const LoggedRequest& r : camera.loggedRequests()) {
            if (r.path.endsWith(u"recdata.db"_s) && r.status != 401) {
                answered << u"%1 %2"_s.arg(r.path).arg(r.status);
            }
        }
        return answered;
    }
    QString indexCopy() const { return w->folders().cache + u"recdata.db"_s; }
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
    EXPECT_FALSE(w.downloadButton->isEnabled());
    EXPECT_FALSE(w.previewButton->isEnabled());
    ASSERT_EQ(indexRequests().size(), 1);
    EXPECT_EQ(indexRequests().first(), u"/sd/%1/recdata.db 200"_s.arg(Day));
    EXPECT_TRUE(QFileInfo::exists(indexCopy()));
    EXPECT_FALSE(w.engine().isBusy()); // the fetch's run has ended
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

// A camera that serves its card only as "/sd/" answers "/sd" with 404: Show SD tries "/sd/" once.
TEST_F(ListingTest, ShowSdTriesTheCardFolderWithASlashOnceWhenSdIsNotFound)
{
    struct Case
    {
        const char* name;
        int sdStatus;    // the answer to "/sd"; 0: served
        int slashStatus; // the answer to "/sd/"
        QStringList navigations;
        QString note;
    };
    const QString sd = cam.url(u"/sd"_s);
    const QString noCard = u"The camera has no card listing at /sd or /sd/: is a card in it?"_s;
    const Case cases[] = {
        {"found as /sd/", 404, 0, {sd, sd + u'/'}, {}},
        {"neither", 404, 404, {sd, sd + u'/'}, noCard},
        {"found as /sd", 0, 0, {sd}, {}},
        {"a refused login is no reason to try", 401, 0, {sd}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(otherRecordings);
        w.listing->navigations.clear();
        w.showCardButton->click();
        w.listing->refusedWith = c.sdStatus;
        w.listing->complete(u"<html>not found</html>"_s);
        if (c.navigations.size() > 1) {
            EXPECT_EQ(rows(), withSelectAll(otherRecordings)) << "the list waits for the second try";
            w.listing->refusedWith = c.slashStatus;
            w.listing->complete(u"<html>not found</html>"_s);
        }
        EXPECT_EQ(w.listing->navigations, c.navigations);
        EXPECT_EQ(w->listNote(), c.note);
        w.listing->refusedWith = 0;
    }
}

// A password typed into the field serves the next page, index and download alike: the panes
// forget the login their browser kept, and a refused one is said in words.
TEST_F(ListingTest, AChangedPasswordServesPageIndexAndDownloadAlike)
{
    QTemporaryDir downloads;
    w.folderField->setText(downloads.path());
    auto* dialog = w->findChild<ProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    struct Case
    {
        const char* name;
        QString password;
        int status; // the camera's answer to the index and the download
    };
    const Case cases[] = {
        {"a wrong one", u"wrong"_s, 401},
        {"the right one again", u"se:cr@t"_s, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int forgotten = w.listing->forgotten;
        w.passwordField->setFocus();
        w.passwordField->selectAll();
        QTest::keyClicks(w.passwordField, c.password);
        QTest::keyClick(w.passwordField, Qt::Key_Return); // Show SD
        EXPECT_EQ(w.listing->login().password, c.password);
        EXPECT_GT(w.listing->forgotten, forgotten) << "the browser's kept login would answer instead";
        EXPECT_EQ(w.live->login().password, c.password);

        const qsizetype before = cam.loggedRequests().size();
        w.listing->complete(page(u"/sd/"_s + Day + u'/'));
        // The camera's last answer to the index, after its login challenges.
        const QList<LoggedRequest> requests = cam.loggedRequests().mid(before);
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests.last().path, u"/sd/%1/recdata.db"_s.arg(Day));
        EXPECT_EQ(requests.last().status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(w->listNote(),
                      u"The day index could not be fetched: the camera refused the user name or password"_s);
            fill(recordings);
        } else {
            EXPECT_EQ(rows(), withSelectAll(recordings));
        }
        tickAndEnable(1);
        w.downloadButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->idle(); }, 60000));
        const auto* failures = dialog->findChild<QPlainTextEdit*>(u"failures"_s);
        if (c.status == 401) {
            EXPECT_EQ(failures->toPlainText(),
                      recordings[0] + u": the camera refused the user name or password"_s);
            dialog->close();
        } else {
            EXPECT_EQ(filesBelow(downloads.path()).filter(u".avi"_s).size(), 1);
        }
    }
}

// The rows of the page before belong to another day: a day page whose index cannot be fetched
// leaves only "Select all", says why under the list and never reads an older copy.
// A web server's error page served where the index belongs lists no markup as recordings.
TEST_F(ListingTest, APageSentInPlaceOfTheIndexListsNothingAndSaysSo)
{
    const QString pageDay = u"20261108"_s;
    card.writeFile(pageDay + u"/recdata.db"_s,
                   "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not "
                   "Found</h1></center>\r\n</body>\r\n</html>\r\n");
    fill(otherRecordings);
    w.showCardButton->click();
    w.listing->complete(
        u"Index of /sd/%1/\r\n<a href=\"/sd/%1/recdata.db\">recdata.db</a>\r\n"_s.arg(pageDay));
    EXPECT_EQ(rows(), QStringList{SelectAllRow});
    EXPECT_EQ(w->listNote(),
              u"The camera sent a page in place of the day index: there is nothing to list."_s);
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

TEST_F(ListingTest, AFailedIndexFetchEmptiesTheListAndSaysWhy)
{
    struct Case
    {
        const char* name;
        QString day;      // of the page
        QString password; // of the window's login
        bool cameraGone;
        QString reason; // a part of the note
    };
    const QString oversized = u"20261109"_s;
    card.writeFile(oversized + u"/recdata.db"_s, QByteArray((qint64(16) << 20) + 1, 'x'));
    const Case cases[] = {
        {"not on the card (404)", u"20261101"_s, u"se:cr@t"_s, false, u"404"_s},
        {"login refused (401)", Day, u"wrong"_s, false, u"the camera refused the user name or password"_s},
        {"far larger than a day's index", oversized, u"se:cr@t"_s, false, u"larger than 16.0 MB"_s},
        {"no connection", u"20261101"_s, u"se:cr@t"_s, true, u"The day index could not be fetched"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(otherRecordings);
        tickAndEnable(1);
        QFile stale(indexCopy());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(dayIndexRecordFor(recordings.first()));
        stale.close();
        w.passwordField->setText(c.password);
        w.showCardButton->click();
        if (c.cameraGone) {
            cam.stop();
        }
        w.listing->complete(
            u"Index of /sd/%1/\r\n<a href=\"/sd/%1/recdata.db\">recdata.db</a>\r\n"_s.arg(c.day));
        EXPECT_EQ(rows(), QStringList{SelectAllRow});
        EXPECT_FALSE(w.downloadButton->isEnabled());
        EXPECT_FALSE(w.previewButton->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(indexCopy()));
        EXPECT_TRUE(w->listNote().contains(c.reason)) << w->listNote().toStdString();
        EXPECT_TRUE(w.messages->errors.isEmpty());
        if (!c.cameraGone) {
            // A day page that lists its day takes the note away again.
            w.passwordField->setText(u"se:cr@t"_s);
            w.showCardButton->click();
            w.listing->complete(page(u"/sd/"_s + Day + u'/'));
            EXPECT_EQ(rows(), withSelectAll(recordings));
            EXPECT_TRUE(w->listNote().isEmpty());
        }
    }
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

// The page's link names the index, not the file it is kept in: whatever its name, it lands as the
// program folder's day index copy, never as a file of the camera's naming beside the settings.
TEST_F(ListingTest, AnIndexUnderAnotherNameIsKeptAsTheDayIndexCopy)
{
    fill(recordings);
    card.writeFile(OtherDay + u"/another.db"_s, dayIndexRecordFor(otherRecordings.first()));
    w.listing->complete(u"<a href=\"/sd/%1/another.db\">a</a>\r\n"_s.arg(OtherDay));
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
    EXPECT_EQ(readFile(indexCopy()), dayIndexRecordFor(otherRecordings.first()));
    EXPECT_FALSE(QFileInfo::exists(w->folders().cache + u"another.db"_s));
}

TEST_F(ListingTest, AnIndexLinkThatLeavesTheCameraIsNotFetched)
{
    fill(otherRecordings);
    // Appended to the camera address, these 23 characters would name another host.
    const qsizetype before = cam.requests().size();
    w.listing->complete(u"<a href=\"@127.0.0.2:9/abcdefg.db\">x</a>\r\n"_s);
    EXPECT_EQ(cam.requests().size(), before);
    EXPECT_FALSE(w.engine().isBusy()); // no run was queued for it
    EXPECT_EQ(rows(), QStringList{SelectAllRow});
    EXPECT_TRUE(w->listNote().contains(u"leaves the camera"_s)) << w->listNote().toStdString();
}

TEST_F(ListingTest, SnapshotModeListsThePicturesOfThePageAndLeavesTheButtons)
{
    w.snapshotModeBox->click();
    fill(otherRecordings);
    tickAndEnable(1);
    w.listing->complete(page(u"/sd/"_s + Day + u"/images000/"_s));
    EXPECT_EQ(rows(), withSelectAll(snapshots));
    EXPECT_TRUE(w.downloadButton->isEnabled());
    EXPECT_TRUE(w.previewButton->isEnabled());
    EXPECT_EQ(w->listNote(), QString());
}

TEST_F(ListingTest, SnapshotModeStillFetchesTheIndexButListsTheLinks)
{
    w.snapshotModeBox->click();
    w.listing->complete(page(u"/sd/"_s + Day + u'/'));
    EXPECT_EQ(indexRequests().size(), 1);
    EXPECT_EQ(rows(), QStringList{SelectAllRow}); // the day page links no picture
    // Said, or the day would look as if it had no snapshots.
    EXPECT_EQ(w->listNote(),
              u"\"AVI or JPG\" is ticked: the list shows the pictures this page links to, and it "
              u"links none. Open the day's images000 folder, or untick \"AVI or JPG\" for the "
              u"videos."_s);
}

// Ticking "AVI or JPG" over a day's videos: the click empties the rows and disables the buttons,
// so Show JPG can never show a video's name over a blank picture; the note on the mode comes
// without showing the page again, and unticking lists the videos again.
TEST_F(ListingTest, TheModeSwitchEmptiesTheVideoRowsAndSaysWhyAtOnce)
{
    w.listing->complete(page(u"/sd/"_s + Day + u'/'));
    ASSERT_EQ(rows(), withSelectAll(recordings));
    tickAndEnable(1);
    const qsizetype loads = w.listing->navigations.size();

    w.snapshotModeBox->click();
    EXPECT_EQ(w.previewButton->text(), u"Show JPG"_s);
    EXPECT_EQ(rows(), QStringList{SelectAllRow});
    EXPECT_FALSE(w.downloadButton->isEnabled());
    EXPECT_FALSE(w.previewButton->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !w->listingInProgress() && !w->listNote().isEmpty(); }));
    EXPECT_TRUE(w->listNote().startsWith(u"\"AVI or JPG\" is ticked"_s)) << w->listNote().toStdString();
    EXPECT_EQ(w.listing->navigations.size(), loads) << "the page is not loaded again";

    w.snapshotModeBox->click();
    EXPECT_EQ(w.previewButton->text(), u"Play AVI"_s);
    ASSERT_TRUE(waitUntil([&] { return rows() == withSelectAll(recordings); }));
    EXPECT_EQ(w->listNote(), QString());
}

TEST_F(ListingTest, AFolderPageNarrowsTheListToItsFolder)
{
    fill(otherRecordings + recordings);
    tickAndEnable(2);
    w.listing->complete(page(u"/sd/"_s + Day + u"/record000/"_s));
    EXPECT_EQ(rows(), withSelectAll(recordings));
    EXPECT_TRUE(w.selection->isChecked(1)); // the ticked row moved up, tick and all
    EXPECT_TRUE(w.downloadButton->isEnabled());
    EXPECT_TRUE(indexRequests().isEmpty());
}

// No rows of another page stay under a new one: a page that lists nothing (the live page, the
// browser's page for a camera it cannot reach) empties the list.
TEST_F(ListingTest, APageWithoutIndexOrFolderEmptiesTheList)
{
    for (const QString& pageText :
         {page(u"/"_s), u"<html><body>This site can't be reached</body></html>"_s}) {
        fill(recordings);
        tickAndEnable(3);
        w.listing->complete(pageText);
        EXPECT_EQ(rows(), QStringList{SelectAllRow});
        EXPECT_FALSE(w.downloadButton->isEnabled());
        EXPECT_FALSE(w.previewButton->isEnabled());
    }
}

TEST_F(ListingTest, ANewerPageSupersedesOneStillFetchingItsIndex)
{
    fill(otherRecordings + recordings);
    const QString folderPage = page(u"/sd/"_s + OtherDay + u"/record000/"_s);
    // The folder page completes while the day page's index is in transfer.
    bool fired = false;
    forEveryJob(w.engine(), w.form.get(), [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::started, w.form.get(), [&] {
            if (!fired) {
                fired = true;
                w.listing->complete(folderPage);
            }
        });
    });
    w.listing->complete(page(u"/sd/"_s + Day + u'/') + u"<a href=\"/sd/20261212/recdata.db\">next</a>\r\n"_s);
    ASSERT_TRUE(fired);
    // The day page's run stopped at its wait: its fetch given up (perhaps before the camera was
    // asked), no second fetch, and its index was not listed.
    EXPECT_LE(indexRequests().size(), 1);
    for (const QString& request : indexRequests()) {
        EXPECT_TRUE(request.startsWith(u"/sd/"_s + Day)) << request.toStdString();
    }
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

// On a camera that has stopped sending a day's index, the next page the user opens is listed at
// once: the fetch of the page it replaced is given up, not waited for and retried.
TEST_F(ListingTest, ANewerPageGivesUpTheIndexFetchOfThePageItReplaced)
{
    const QString stalledIndex = u"/sd/%1/recdata.db"_s.arg(Day);
    FakeCam stalling{
        card.root(),
        {u"--user"_s, u"admin"_s, u"--password"_s, u"se:cr@t"_s, u"--stall"_s, stalledIndex + u"=100"_s}};
    w.addressField->setText(stalling.address());
    w.showCardButton->click();
    const QString dayPage = page(u"/sd/"_s + Day + u'/');
    const QString otherPage = page(u"/sd/"_s + OtherDay + u'/');
    bool fired = false;
    forEveryJob(w.engine(), w.form.get(), [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::progress, w.form.get(), [&](const TransferProgress& p) {
            if (!fired && p.received > 0) { // the stalled index is on its way
                fired = true;
                w.listing->complete(otherPage);
            }
        });
    });

    w.listing->complete(dayPage);

    ASSERT_TRUE(fired);
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
    EXPECT_TRUE(w->listNote().isEmpty()) << w->listNote().toStdString();
    // The stalled index once, never again, then the other day's.
    EXPECT_EQ(indexRequestsOf(stalling),
              (QStringList{stalledIndex + u" 200"_s, u"/sd/%1/recdata.db 200"_s.arg(OtherDay)}));
    EXPECT_FALSE(QFileInfo::exists(w->folders().cache + u".recdata.db.part"_s));
}

TEST_F(ListingTest, APageThatCannotGiveItsSourceLeavesNoRowsOfThePageBeforeInVideoMode)
{
    fill(recordings);
    w.listing->source = std::nullopt;
    Q_EMIT w.listing->documentComplete();
    EXPECT_EQ(rows(), QStringList{SelectAllRow});
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

TEST_F(ListingTest, APageThatCannotGiveItsSourceIsReportedInSnapshotModeAndTheListStays)
{
    w.snapshotModeBox->click();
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
    QString indexCopy() const { return w->folders().cache + u"recdata.db"_s; }
};

TEST_F(DayIndexTest, AMissingFileChangesNothing)
{
    w.selection->addRow(u"/sd/20261211/record000/a.avi"_s);
    w.selection->setChecked(1, true);
    w->onRowChecked(1);
    w->loadDayIndex();
    EXPECT_EQ(w.selection->rowCount(), 2);
    EXPECT_TRUE(w.selection->isChecked(1));
    EXPECT_TRUE(w.downloadButton->isEnabled());
}

TEST_F(DayIndexTest, AnUnreadableFileIsReportedAfterTheListWasEmptied)
{
    w.selection->addRow(u"/sd/20261211/record000/a.avi"_s);
    w.selection->setChecked(1, true);
    w->onRowChecked(1);
    ASSERT_TRUE(QDir().mkdir(indexCopy())); // a folder cannot be read as the index
    w->loadDayIndex();
    ASSERT_EQ(w.messages->errors.size(), 1);
    EXPECT_TRUE(w.messages->errors.first().contains(u"recdata.db"_s));
    EXPECT_EQ(w.selection->rowCount(), 1);
    EXPECT_FALSE(w.downloadButton->isEnabled());
    EXPECT_FALSE(w.previewButton->isEnabled());
}

} // namespace
