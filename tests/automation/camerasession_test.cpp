// A day's save through the camera session, against fakecam: the index, the entries, the save of
// those entries, and how a question answered later, a cancel and a declined overwrite end it.
#include "automation/camerasession.h"

#include "support/card.h"
#include "support/fakecam.h"
#include "support/jobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

const QString Day = u"20250612"_s;

DaySaveRequest dayRequest()
{
    DaySaveRequest request;
    request.day = Day;
    return request;
}

// Answers the overwrite question on a later turn of the event loop, as a person would.
class LaterHooks final : public DaySaveHooks
{
public:
    bool overwrite = true;
    int asked = 0;
    std::function<void(SaveJob&)> onBatch;

    void confirmOverwrite(const QString&, int, const std::function<void(bool)>& answer) override
    {
        ++asked;
        QTimer::singleShot(0, [answer, yes = overwrite] { answer(yes); });
    }
    void batchStarted(SaveJob& job, const QStringList&) override
    {
        if (onBatch) {
            onBatch(job);
        }
    }
};

class SessionTest : public ::testing::Test
{
protected:
    TestCard card;
    QStringList paths = card.addDay(Day, {3000, 4000});
    QTemporaryDir downloads, work;
    std::optional<FakeCam> cam;

    CameraSession& session()
    {
        if (!m_session) {
            cam.emplace(card.root());
            CameraProfile p;
            p.address = cam->address();
            p.folder = downloads.path() + u'/';
            p.workDir = work.path();
            p.limits.firstPause = std::chrono::milliseconds(10);
            m_session = std::make_unique<CameraSession>(p);
        }
        return *m_session;
    }
    QString local(const QString& serverPath) const
    {
        return downloads.path() + u'/' + Day + u'/' + serverPath.section(u'/', -1);
    }

private:
    std::unique_ptr<CameraSession> m_session;
};

TEST_F(SessionTest, SavesADayFromItsIndexAndListsTheCardsDays)
{
    LaterHooks hooks;
    const DaySaveReport report = finish(session().saveDay(dayRequest(), hooks));
    EXPECT_EQ(report.end, DaySaveReport::End::Done) << report.why.toStdString();
    EXPECT_EQ(report.saved, 2);
    EXPECT_EQ(report.index.entries.size(), 2);
    for (const QString& path : paths) {
        EXPECT_EQ(QFileInfo(local(path)).size(), card.contents(path).size()) << path.toStdString();
    }
    EXPECT_EQ(hooks.asked, 0); // nothing was there to overwrite

    const CardDays days = finish(session().listDays());
    EXPECT_FALSE(days.error.failed()) << days.error.detail.toStdString();
    EXPECT_EQ(days.listing.days, QStringList{Day});
    EXPECT_EQ(finish(session().listDay(Day)).entries, report.index.entries);
}

// The window's first save into the folder it makes for itself: a camsd-cli run started meanwhile
// must find the folder held, not a folder that the save is about to make without a lock.
TEST_F(SessionTest, AFolderMadeForTheRunIsHeldAgainstACliRunAtOnce)
{
    CameraProfile p = session().profile();
    p.folder = downloads.path() + u"/Videos/camsd/"_s;
    p.makeDownloadFolder = true;
    session().setProfile(p);

    const FolderHold hold = finish(session().holdFolder(LockPolicy::Try));
    ASSERT_EQ(hold.state, LockState::Held) << hold.error.detail.toStdString();
    ASSERT_TRUE(QFileInfo(p.folder).isDir());
    EXPECT_TRUE(session().holdsFolder());

    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, work.path()); // no settings file: the defaults
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(CAMSD_CLI),
              {u"--url"_s, cam->address(), u"--dir"_s, p.folder, u"--no-wait"_s, u"save"_s, Day});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 4) << cli.readAll().toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.folder + Day));

    session().releaseFolder();
    LaterHooks hooks;
    EXPECT_EQ(finish(session().saveDay(dayRequest(), hooks)).end, DaySaveReport::End::Done);
}

TEST_F(SessionTest, AnOverwriteAnsweredLaterDecidesTheRun)
{
    struct Case
    {
        const char* name;
        bool overwrite;
        DaySaveReport::End end;
    };
    for (const Case& c : {Case{"Declined", false, DaySaveReport::End::Declined},
                          Case{"Overwritten", true, DaySaveReport::End::Done}}) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(downloads.path() + u'/' + Day);
        for (const QString& path : paths) {
            QFile file(local(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("old");
        }
        LaterHooks hooks;
        hooks.overwrite = c.overwrite;
        DaySaveRequest request = dayRequest();
        request.skipSaved = false;
        const DaySaveReport report = finish(session().saveDay(request, hooks));
        EXPECT_EQ(hooks.asked, 1);
        EXPECT_EQ(report.end, c.end);
        EXPECT_EQ(QFileInfo(local(paths[0])).size(), c.overwrite ? card.contents(paths[0]).size() : 3);
    }
}

TEST_F(SessionTest, ACancelledRunEndsAsCancelledWithItsJob)
{
    LaterHooks hooks;
    DaySaveJob* job = session().saveDay(dayRequest(), hooks);
    QPointer<DaySaveJob> watched = job;
    hooks.onBatch = [job](SaveJob&) { job->cancel(); };
    const DaySaveReport report = finish(job);
    EXPECT_EQ(report.end, DaySaveReport::End::Cancelled);
    EXPECT_LT(report.saved, 2);
    // The one lifetime rule: the job lets itself go once its end was delivered.
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

} // namespace
} // namespace camsd
