// The session's save of entries, against fakecam: the one save behind the window's Download, Retry
// failed and auto-save and the command line's save. What it writes, what it notes in the record of
// saved files, the day folders it makes and takes back, and how a refusal and a cancel end.
#include "automation/camerasession.h"

#include "support/card.h"
#include "support/fakecam.h"
#include "support/jobs.h"
#include "transfer/manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

const QString Day = u"20250612"_s;

class SaveJobTest : public ::testing::Test
{
protected:
    TestCard card;
    QStringList paths = card.addDay(Day, {3000, 4000, 5000});
    QTemporaryDir downloads, work;
    FakeCam cam{card.root()};
    CameraSession session{profile()};

    CameraProfile profile() const
    {
        CameraProfile p;
        p.address = cam.address();
        p.folder = downloads.path() + u'/';
        p.workDir = work.path();
        p.limits.firstPause = std::chrono::milliseconds(10);
        return p;
    }
    QString dayFolder() const { return downloads.path() + u'/' + Day; }
    QString local(const QString& serverPath) const
    {
        return dayFolder() + u'/' + serverPath.section(u'/', -1);
    }
    // The entries saved as a Download saves the ticked rows of a list showing the whole day.
    SaveReport download(const QStringList& entries)
    {
        return finish(session.save({saveItems(session.profile(), entries, {{}, paths, {}, {}})}));
    }
};

TEST_F(SaveJobTest, SavesEntriesByteExactAndNotesThemWithTheGrowthRule)
{
    const SaveReport report = download(paths);
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.saved, 3);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.bytesSaved, 3000 + 4000 + 5000);
    for (const QString& path : paths) {
        QFile file(local(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll(), card.contents(path));
    }
    // A recording followed by another of its day has ended; the last one may still grow, so a
    // later sync asks about it again.
    const SavedFiles record(dayFolder());
    EXPECT_EQ(record.state(paths[0].section(u'/', -1)), SavedState::Complete);
    EXPECT_EQ(record.state(paths[1].section(u'/', -1)), SavedState::Complete);
    EXPECT_EQ(record.state(paths[2].section(u'/', -1)), SavedState::Provisional);
    EXPECT_FALSE(session.busy());
}

TEST_F(SaveJobTest, ANewerDayOnTheCardEndsTheGrowthOfTheLastRecording)
{
    const QList<SaveItem> items =
        saveItems(session.profile(), paths, {Day, paths, u"20250613"_s, QDateTime()});
    ASSERT_EQ(items.size(), 3);
    for (const SaveItem& item : items) {
        EXPECT_FALSE(item.item.provisional) << item.entry.toStdString();
    }
}

TEST_F(SaveJobTest, ARefusedEntryFailsWithoutARequestAndTheOthersAreSaved)
{
    const QString outside = u"/sd/20250612/../../etc/passwd"_s;
    const SaveReport report = download({paths[0], outside});
    ASSERT_EQ(report.items.size(), 2);
    EXPECT_FALSE(report.items[1].refusal.isEmpty());
    ASSERT_EQ(report.results.size(), 2);
    EXPECT_TRUE(report.results[0].ok);
    EXPECT_FALSE(report.results[1].ok);
    EXPECT_EQ(report.saved, 1);
    EXPECT_EQ(report.failed, 1);
    EXPECT_TRUE(QFileInfo::exists(local(paths[0])));
}

TEST_F(SaveJobTest, RetryFailedSavesTheFailedItemsOfTheSaveBefore)
{
    const QString missing = card.filePath(paths[1]);
    ASSERT_TRUE(QFile::rename(missing, missing + u".away"_s));
    const SaveReport first = download(paths);
    EXPECT_EQ(first.saved, 2);
    EXPECT_EQ(first.failed, 1);
    ASSERT_FALSE(first.results[1].ok);
    ASSERT_TRUE(QFile::rename(missing + u".away"_s, missing));

    const SaveReport again = finish(session.save({{first.items[1]}}));
    EXPECT_EQ(again.saved, 1);
    EXPECT_EQ(again.failed, 0);
    QFile file(local(paths[1]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), card.contents(paths[1]));
    EXPECT_EQ(SavedFiles(dayFolder()).state(paths[1].section(u'/', -1)), SavedState::Complete);
}

TEST_F(SaveJobTest, ADayFolderTheSaveMadeAndLeftEmptyGoesAndOneThatWasThereStays)
{
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "there before" : "made by the save");
        QDir(dayFolder()).removeRecursively();
        if (there) {
            ASSERT_TRUE(QDir().mkpath(dayFolder()));
        }
        const QString gone = card.filePath(paths[0]);
        ASSERT_TRUE(QFile::rename(gone, gone + u".away"_s));
        const SaveReport report = download({paths[0]});
        ASSERT_TRUE(QFile::rename(gone + u".away"_s, gone));
        EXPECT_EQ(report.failed, 1);
        // An empty day folder would pass for a day saved already, or one without recordings.
        EXPECT_EQ(QFileInfo(dayFolder()).isDir(), there);
    }
}

TEST_F(SaveJobTest, AMissingDownloadFolderIsMadeOnlyAsTheRequestSays)
{
    struct Case
    {
        const char* name;
        bool needDayFolders;
        bool makeDownloadFolder;
        bool saved;
    };
    const Case cases[] = {
        // A day's save never fills a folder that is not there (a share that is not mounted).
        {"day's save", true, false, false},
        {"day's save into the program's own folder", true, true, true},
        // A Download lets the engine make the whole path as it writes.
        {"download", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downloads.path()).removeRecursively();
        CameraProfile p = profile();
        p.folder = downloads.path() + u"/share/"_s;
        p.makeDownloadFolder = c.makeDownloadFolder;
        session.setProfile(p);
        SaveRequest request{saveItems(p, {paths[0]}, {Day, paths, {}, {}})};
        request.needDayFolders = c.needDayFolders;
        const SaveReport report = finish(session.save(request));
        const QString file = p.folder + Day + u'/' + paths[0].section(u'/', -1);
        EXPECT_EQ(QFileInfo::exists(file), c.saved);
        EXPECT_EQ(report.saved, c.saved ? 1 : 0);
        if (c.saved) {
            EXPECT_TRUE(report.folderError.isEmpty());
        } else {
            EXPECT_EQ(report.folderError.section(u':', 0, 0),
                      u"cannot create the folder "_s + p.folder + Day);
            EXPECT_TRUE(report.results.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(p.folder));
        }
    }
}

TEST_F(SaveJobTest, ACancelBeforeTheStartEndsItAsCancelledWithNothingWritten)
{
    SaveJob* job = session.save({saveItems(session.profile(), paths, {Day, paths, {}, {}})});
    // Made but not started: the session counts it as a run, and a stop of everything reaches it.
    EXPECT_TRUE(session.busy());
    session.cancelAll();
    const SaveReport report = finish(job);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.saved, 0);
    EXPECT_FALSE(QFileInfo::exists(dayFolder()));
    EXPECT_TRUE(waitUntil([&] { return !session.busy(); }));
}

TEST_F(SaveJobTest, APreviewWhoseAddressLeavesTheCameraIsRefusedWithoutARequest)
{
    const Fetched fetched =
        finish(session.fetchPreview(u"http://elsewhere.invalid/x.avi"_s, work.path(), false));
    EXPECT_TRUE(fetched.refused);
    EXPECT_FALSE(fetched.fetch.ok);
    const Fetched shown = finish(session.fetchPreview(paths[0], work.path() + u'/', false));
    EXPECT_FALSE(shown.refused);
    EXPECT_TRUE(shown.fetch.ok);
}

} // namespace
} // namespace camsd
