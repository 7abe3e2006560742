// The transfers without a window: Download saves the ticked rows under the download folder's
// lock, a click while a run has the camera is refused with a note, and a folder another run
// writes into is waited for.
#include "app/transfercontroller.h"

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

} // namespace
