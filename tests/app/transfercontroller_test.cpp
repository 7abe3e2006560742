// The transfers without a window: Download saves the ticked rows under the download folder's
// lock, a click while a run has the camera is refused with a note, and a folder another run
// writes into is waited for.
#include "app/transfercontroller.h"

#include "app/autosavecontroller.h"
#include "app/controllerrig.h"
#include "automation/folderlock.h"
#include "support/files.h"
#include "support/printers.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

constexpr int Bound = 60000; // ms

class TransferControllerTest : public fake::ControllerRig
{
protected:
    TransferController transfers{view, session, rows, shell, log, cache()};

    QString saved(int i) const { return dayFolder() + u'/' + recordings[i].section(u'/', -1); }
};

TEST_F(TransferControllerTest, DownloadSavesTheTickedRowsAndSaysWhere)
{
    startCamera();
    list(recordings, {1, 3});
    transfers.download();
    EXPECT_TRUE(transfers.cameraOwned());
    // A second click while the first one runs is not kept for later.
    transfers.download();
    EXPECT_EQ(view.notes, QStringList{u"Busy: a download is running. Wait for its end, or cancel it."_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfers.idle(); }, Bound));
    EXPECT_EQ(view.followed, QList<RunDialog>{RunDialog::Download});
    EXPECT_EQ(readFile(saved(0)), card.contents(recordings[0]));
    EXPECT_FALSE(QFileInfo::exists(saved(1)));
    EXPECT_EQ(readFile(saved(2)), card.contents(recordings[2]));
    EXPECT_EQ(view.savedNote, u"2 saved in %1"_s.arg(QDir::toNativeSeparators(dayFolder())));
    EXPECT_FALSE(session.holdsFolder());
    transfers.showSavedFolder();
    EXPECT_EQ(shell.shownFolders, QStringList{dayFolder()});
}

TEST_F(TransferControllerTest, AFolderAnotherRunWritesIntoIsWaitedFor)
{
    startCamera();
    list(recordings, {1});
    std::optional<FolderLock> other(std::in_place, downloads.path());
    ASSERT_EQ(other->tryLock(), LockState::Held);
    transfers.download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.notes.isEmpty(); }, Bound));
    EXPECT_TRUE(view.notes.first().startsWith(u"Waiting for another run to finish saving into"_s))
        << view.notes.first().toStdString();
    EXPECT_TRUE(transfers.cameraOwned());
    other.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saved(0)) && transfers.idle(); }, Bound));
    EXPECT_EQ(view.notes.last(), QString()); // the wait's note goes
}

TEST_F(TransferControllerTest, AQuitEndsTheWaitAndClosesOnceTheEngineIsIdle)
{
    startCamera();
    list(recordings, {1});
    std::optional<FolderLock> other(std::in_place, downloads.path());
    ASSERT_EQ(other->tryLock(), LockState::Held);
    transfers.download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.notes.isEmpty(); }, Bound));
    transfers.quit();
    transfers.cancelAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfers.idle(); }, Bound));
    EXPECT_GE(view.closes, 1);
    other.reset();
    transfers.download(); // nothing starts once the window closes
    EXPECT_TRUE(transfers.idle());
    EXPECT_FALSE(QFileInfo::exists(saved(0)));
}

// A download folder the user named that is not there (a share not mounted) is made neither by a
// Download nor by the auto-save: both end before any request, with the quoted box and the reason
// under the list. The program's own default folder is another matter (the auto-save's tests).
TEST_F(TransferControllerTest, AMissingNamedFolderIsMadeByNoRunAndTheReasonIsSaid)
{
    struct Case
    {
        const char* name;
        bool autoSave;
    };
    for (const Case c : {Case{"Download", false}, Case{"auto-save", true}}) {
        SCOPED_TRACE(c.name);
        view.errors.clear();
        view.notes.clear();
        startCamera();
        const QString missing = downloads.path() + u"/share"_s;
        CameraProfile profile = session.profile();
        profile.folder = missing + u'/';
        session.setProfile(profile);
        AutoSaveController autoSave{view, session, transfers, clock, log};
        list(recordings, {1});
        if (c.autoSave) {
            autoSave.run();
        } else {
            transfers.download();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !autoSave.inProgress() && transfers.idle(); }, Bound));
        const QString dayFolder = missing + u'/' + fake::Yesterday;
        EXPECT_EQ(view.errors, QStringList{u"Cannot create \"%1\" !"_s.arg(dayFolder)});
        ASSERT_FALSE(view.notes.isEmpty());
        EXPECT_TRUE(view.notes.last().contains(
            u"%1 cannot be made: the download folder %2 is not there"_s.arg(dayFolder, missing + u'/')))
            << view.notes.last().toStdString();
        if (c.autoSave) {
            // On the desktop too, in the window's words rather than the core's.
            ASSERT_FALSE(view.notices.isEmpty());
            EXPECT_TRUE(view.notices.last().contains(u"is not there"_s)) << view.notices.last().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(missing));
        for (const LoggedRequest& r : cam->loggedRequests()) {
            EXPECT_FALSE(r.path.endsWith(u".avi"_s)) << r.path.toStdString();
        }
        EXPECT_TRUE(logText().contains(u"cannot create the folder %1"_s.arg(dayFolder)))
            << logText().toStdString();
    }
}

// The auto-save lists the day's videos whatever the mode: Show JPG must not fetch one and show
// it as a blank picture under its name. Pictures ticked among them are shown.
TEST_F(TransferControllerTest, ShowJpgSkipsVideosAndSaysWhenOnlyVideosAreTicked)
{
    startCamera();
    view.snapshots = true;
    list(recordings, {1, 2});
    transfers.preview();
    EXPECT_TRUE(view.followed.isEmpty()) << "nothing fetched";
    ASSERT_FALSE(view.notes.isEmpty());
    EXPECT_EQ(view.notes.last(), u"\"AVI or JPG\" is ticked, and no ticked row is a picture: untick \"AVI or "
                                 u"JPG\" to play the videos."_s);

    const QString picture = card.addSnapshot(fake::Yesterday, u"080000"_s);
    list(recordings + QStringList{picture}, {1, 4});
    transfers.preview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfers.idle(); }, Bound));
    EXPECT_EQ(view.followed, QList<RunDialog>{RunDialog::Preview});
    EXPECT_EQ(rows.clickIndex(), 4) << "the picture's row, past the ticked video";
}

} // namespace
