// The auto-save without a window: the run saves yesterday through the session and says its end
// to the view, the log and the exit status; the overwrite question goes to the view.
#include "app/autosavecontroller.h"

#include "app/controllerrig.h"
#include "app/transfercontroller.h"
#include "support/files.h"
#include "support/printers.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

constexpr int Bound = 60000; // ms

class AutoSaveControllerTest : public fake::ControllerRig
{
protected:
    TransferController transfers{view, session, rows, shell, log, cache()};
    AutoSaveController autoSave{view, session, transfers, clock, log};

    void runToEnd()
    {
        autoSave.run();
        EXPECT_TRUE(autoSave.inProgress());
        EXPECT_TRUE(transfers.cameraOwned());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !autoSave.inProgress() && transfers.idle(); }, Bound));
    }
};

TEST_F(AutoSaveControllerTest, YesterdayIsListedTickedAndSavedAndTheEndIsLogged)
{
    startCamera();
    EXPECT_EQ(autoSave.day(), fake::Yesterday);
    runToEnd();
    ASSERT_TRUE(view.entries.has_value());
    EXPECT_EQ(*view.entries, recordings);
    EXPECT_EQ(view.ticks, 1);
    EXPECT_EQ(view.daySaveEntries, recordings);
    for (const QString& path : recordings) {
        EXPECT_TRUE(QFileInfo::exists(dayFolder() + u'/' + path.section(u'/', -1))) << path.toStdString();
    }
    EXPECT_EQ(autoSave.exitStatus(), 0);
    EXPECT_TRUE(view.notices.isEmpty()) << view.notices.join(u'\n').toStdString();
    EXPECT_TRUE(logText().contains(u"auto-save of 20261211 ended: saved 3, failed 0"_s))
        << logText().toStdString();
    EXPECT_EQ(view.closes, 0);
    EXPECT_FALSE(session.holdsFolder()); // let go once nothing runs
}

// Every end that is not a whole day is a failure a scheduler sees, whoever watches the window.
TEST_F(AutoSaveControllerTest, ADayWithoutItsIndexFailsAndLeavesTheRows)
{
    startCamera({u"--status"_s, u"/sd/20261211/recdata.db=404"_s});
    view.autoCloseTicked = true;
    runToEnd();
    EXPECT_FALSE(view.entries.has_value());
    ASSERT_EQ(view.notes.size(), 1) << view.notes.join(u'\n').toStdString();
    EXPECT_TRUE(view.notes.first().startsWith(u"Auto save: "_s)) << view.notes.first().toStdString();
    EXPECT_EQ(autoSave.exitStatus(), 1);
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices.first().startsWith(u"Auto save of 20261211 failed: "_s));
    EXPECT_EQ(view.closes, 1); // Auto close ends the program whatever the end
    // The log's last word on the run says it failed, and why: "saved 0, failed 0" alone reads
    // like a day without recordings.
    const QString last = logText().trimmed().section(u'\n', -1);
    EXPECT_TRUE(
        last.contains(u"auto-save of 20261211 ended in failure (cannot fetch the index of 20261211"_s))
        << last.toStdString();
    EXPECT_TRUE(last.endsWith(u"saved 0, failed 0"_s)) << last.toStdString();
}

TEST_F(AutoSaveControllerTest, AnExistingDayFolderIsAskedAboutAndANoSavesNothing)
{
    struct Case
    {
        const char* what;
        bool unattended;
        std::chrono::seconds timeout;
    };
    for (const Case& c : {Case{"someone there", false, std::chrono::seconds(0)},
                          Case{"Auto close", true, std::chrono::seconds(30)}}) {
        SCOPED_TRACE(c.what);
        startCamera();
        // A recording of the day saved short before: the run would replace it.
        const QString first = dayFolder() + u'/' + recordings[0].section(u'/', -1);
        writeFile(first, "short");
        view = {};
        view.autoCloseTicked = c.unattended;
        view.answers = {MessageBoxes::Answer::No};
        runToEnd();
        ASSERT_EQ(view.questions.size(), 1);
        EXPECT_TRUE(view.questions.first().contains(dayFolder())) << view.questions.first().toStdString();
        EXPECT_EQ(view.timeouts, std::vector<std::chrono::seconds>{c.timeout});
        EXPECT_EQ(view.daySaveEntries, QStringList());
        EXPECT_EQ(readFile(first), "short");
        EXPECT_FALSE(QFileInfo::exists(dayFolder() + u'/' + recordings[1].section(u'/', -1)));
        EXPECT_TRUE(logText().contains(u"not saving into it, as answered"_s));
    }
}

TEST_F(AutoSaveControllerTest, TheTimerWaitsForThePasswordAndRunsOncePerArming)
{
    startCamera();
    view.passwordPending = true;
    autoSave.onTimer();
    EXPECT_FALSE(autoSave.inProgress());
    view.passwordPending = false;
    autoSave.onTimer();
    EXPECT_TRUE(autoSave.inProgress());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !autoSave.inProgress() && transfers.idle(); }, Bound));
}

} // namespace
