// The export as a job: its thread, its signals on the caller's thread, its error as a value, its
// cancel and the download folder's lock it holds.
#include "export/exportjob.h"

#include "support/eventloop.h"
#include "support/files.h"
#include "support/videos.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// What a job said, in order, and on which thread.
struct JobRun
{
    // Every progress report in the order it arrived; the first test checks that the per mille
    // never falls from one report to the next.
    std::vector<ExportProgress> progress;
    QStringList leftOut;
    int finished = 0;
    ExportOutcome outcome;
    bool elsewhere = false; // something came on another thread than the test's
    // A QPointer, so it reads null once the job object is deleted; the cancel test checks it
    // before calling cancelAndWait.
    QPointer<ExportJob> job;

    // Starts the job and connects to it straight away. The lambdas run in owner's context, so they
    // run on owner's thread and stop once owner is destroyed. Connecting after start relies on no
    // signal being delivered before control returns to the event loop; the first test checks that
    // finished is still 0 here.
    JobRun(const ExportPlan& plan, const QString& target, QObject* owner,
           std::optional<FolderLock> lock = std::nullopt)
    {
        job = ExportJob::start(plan, target, owner, std::move(lock));
        // Notes whether any signal ran on a thread other than the application's main thread.
        const auto here = [this] {
            elsewhere = elsewhere || QThread::currentThread() != QCoreApplication::instance()->thread();
        };
        QObject::connect(job, &ExportJob::progress, owner, [this, here](const ExportProgress& p) {
            here();
            progress.push_back(p);
        });
        QObject::connect(job, &ExportJob::leftOut, owner, [this, here](const LeftOutPart& part) {
            here();
            leftOut.append(part.name);
        });
        QObject::connect(job, &ExportJob::finished, owner, [this, here](const ExportOutcome& o) {
            here();
            outcome = o;
            ++finished;
        });
    }
    // Runs the event loop through waitUntil until finished has arrived; returns false if waitUntil
    // gives up first.
    bool waitEnd()
    {
        return waitUntil([this] { return finished > 0; });
    }
};

class ExportJobTest : public testing::Test
{
protected:
    // The demo recordings are made once for the whole suite, in a temporary directory that lives
    // until TearDownTestSuite. At least two are needed.
    static void SetUpTestSuite()
    {
        s_made = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_made->isValid());
        s_mjpeg = demoRecordings(s_made->filePath(u"card"_s));
        ASSERT_GE(s_mjpeg.size(), 2);
    }
    static void TearDownTestSuite() { s_made.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(out()));
    }

    // Recordings of 2 s each from 08:00 on, saved into the download folder: the demo's, or bytes.
    ExportPlan plan(const std::vector<QByteArray>& recordings)
    {
        QStringList paths;
        for (size_t i = 0; i < recordings.size(); ++i) {
            // Recording i runs from second 2i to second 2i+2 after 08:00. With three recordings
            // the names end in 080000_080002, 080002_080004 and 080004_080006.
            const int s = int(i) * 2;
            paths.append(work.filePath(u"dl/20261211/P261211_0800%1_0800%2.avi"_s.arg(s, 2, 10, QChar(u'0'))
                                           .arg(s + 2, 2, 10, QChar(u'0'))));
            writeFile(paths.last(), recordings[i]);
        }
        // The window runs from 08:00 to 09:00 camera time, which covers every recording these
        // tests make.
        const QDateTime from = cameraTime(QDate(2026, 12, 11), QTime(8, 0));
        return planExport(paths, from, from.addSecs(3600));
    }
    QByteArray demo(int i) const { return readFile(s_mjpeg[i]); }
    QString out() const { return work.filePath(u"out"_s); }

    QTemporaryDir work;
    static inline std::unique_ptr<QTemporaryDir> s_made;
    static inline QStringList s_mjpeg;
};

TEST_F(ExportJobTest, AJobJoinsOffTheCallersThreadAndSaysAllOnIt)
{
    // The middle part is 4096 zero bytes, which the job must leave out while it joins the other
    // two. At 8 frames each, those two make the 16 counted below.
    const ExportPlan joined = plan({demo(0), QByteArray(4096, '\0'), demo(1)});
    FolderLock lock(work.filePath(u"dl"_s));
    // The job is given this held lock, so a second FolderLock on the same folder reports Busy
    // until the job lets go of it.
    ASSERT_EQ(lock.tryLock(), LockState::Held);
    QObject owner;
    JobRun run(joined, out() + u"/yard.mkv"_s, &owner, std::move(lock));
    EXPECT_EQ(run.finished, 0); // not before the caller could connect
    FolderLock other(work.filePath(u"dl"_s));
    EXPECT_EQ(other.tryLock(), LockState::Busy);

    ASSERT_TRUE(run.waitEnd());
    EXPECT_FALSE(run.elsewhere);
    EXPECT_FALSE(run.outcome.error.failed()) << run.outcome.error.detail.toStdString();
    EXPECT_EQ(run.outcome.totals.frames, 16);
    EXPECT_EQ(run.leftOut, QStringList{u"P261211_080002_080004.avi"_s});
    ASSERT_FALSE(run.progress.empty());
    // The per mille never falls from one report to the next, and it ends no higher than 1000.
    for (size_t i = 1; i < run.progress.size(); ++i) {
        EXPECT_LE(exportPermille(run.progress[i - 1]), exportPermille(run.progress[i]));
    }
    EXPECT_LE(exportPermille(run.progress.back()), 1000);
    EXPECT_EQ(filesBelow(out()), QStringList{u"yard.mkv"_s});
    EXPECT_EQ(other.tryLock(), LockState::Held); // let go of before finished
}

TEST_F(ExportJobTest, WhatGoesWrongIsItsErrorValueAndLeavesNothing)
{
    struct Case
    {
        const char* name;
        std::vector<QByteArray> recordings;
        QString file;
        Error::Kind kind;
        QString detail; // what the detail holds
    };
    // Asking for .avi is refused before anything is joined, with a message that points to .mkv. A
    // plan whose only recording is zeros fails. Its expected detail is empty, and an empty QString
    // is contained in any text. In both cases the error names the target, and out/ stays empty.
    const Case cases[] = {
        {"a container that cannot hold it", {demo(0)}, u"yard.avi"_s, Error::Kind::ExportRefused, u".mkv"_s},
        {"no recording gives a frame",
         {QByteArray(4096, '\0')},
         u"yard.mkv"_s,
         Error::Kind::ExportFailed,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's recordings, so each case starts from an empty download
        // folder.
        QDir(work.filePath(u"dl"_s)).removeRecursively();
        QObject owner;
        const QString target = out() + u'/' + c.file;
        JobRun run(plan(c.recordings), target, &owner);
        ASSERT_TRUE(run.waitEnd());
        EXPECT_EQ(run.outcome.error.kind, c.kind);
        EXPECT_FALSE(run.outcome.error.detail.isEmpty());
        EXPECT_TRUE(run.outcome.error.detail.contains(c.detail)) << run.outcome.error.detail.toStdString();
        EXPECT_EQ(run.outcome.error.path, target);
        EXPECT_EQ(filesBelow(out()), QStringList{});
    }
}

TEST_F(ExportJobTest, ACancelEndsItWithNothingWrittenAndOneFinished)
{
    const ExportPlan joined = plan({demo(0), demo(1)});
    {
        // Before it started: it never starts.
        QObject owner;
        JobRun run(joined, out() + u"/early.mkv"_s, &owner);
        // A cancel right after start, before the event loop has run, ends the job as Cancelled
        // with no progress at all.
        run.job->cancel();
        ASSERT_TRUE(run.waitEnd());
        EXPECT_EQ(run.outcome.error.kind, Error::Kind::Cancelled);
        EXPECT_TRUE(run.progress.empty());
    }
    {
        // Under way, for a caller that goes at once: when the wait returns, the file is whole or
        // not there, and the finished that still comes comes once.
        QObject owner;
        JobRun run(joined, out() + u"/late.mkv"_s, &owner);
        // Waits until the job has started, shown by a progress report, or has already ended, so
        // the cancel comes either while it works or after it is done.
        ASSERT_TRUE(waitUntil([&] { return !run.progress.empty() || run.finished > 0; }));
        // The job object may already have been deleted after a quick end; the QPointer is then
        // null.
        if (run.job) {
            run.job->cancelAndWait();
        }
        const QStringList left = filesBelow(out());
        // Once cancelAndWait returns, the output is settled: either there is no file, or the whole
        // late.mkv is there, never a partial or temporary one.
        EXPECT_TRUE(left.isEmpty() || left == QStringList{u"late.mkv"_s}) << left.join(u' ').toStdString();
        ASSERT_TRUE(run.waitEnd());
        EXPECT_EQ(run.finished, 1);
        // The outcome must agree with the file: it is Cancelled exactly when nothing was written,
        // and when the file exists the outcome is not Cancelled.
        EXPECT_EQ(run.outcome.error.kind == Error::Kind::Cancelled, left.isEmpty());
    }
}

} // namespace
} // namespace camsd
