/*
 * Tests FolderLock, which locks a folder through its .camsd-lock file and reports Held, Busy or
 * Failed along with an errorString, and FolderLockJob, which takes that lock through the event
 * loop. A lock job tries once under LockPolicy::Try, or keeps trying under Retry after one waiting
 * signal. It emits one finished carrying a FolderHold, hands a held lock to its callback, and then
 * deletes itself. The tests cover exclusion within one process, moving a lock, release when the
 * holding process dies, refusal of lock files that are not regular files, the wording of system
 * errors, and cancelling a wait.
 */
#include "automation/folderlock.h"

#include "support/eventloop.h"
#include "support/files.h"
#include "support/printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

class FolderLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }

    QString folder() const { return m_tmp.path() + u"/downloads"_s; }
    QString lockFile() const { return folder() + u"/.camsd-lock"_s; }
    QString elsewhere(const QString& name) const { return m_tmp.path() + u'/' + name; }

private:
    QTemporaryDir m_tmp;
};

TEST_F(FolderLockTest, TwoLocksOnOneFolderExcludeEachOtherInOneProcess)
{
    // With the umask cleared, the lock file's mode shows exactly what FolderLock asks for. The old
    // mask is put back at once.
    const mode_t oldMask = ::umask(0);
    std::optional<FolderLock> first(std::in_place, folder());
    const LockState firstState = first->tryLock();
    ::umask(oldMask);
    ASSERT_EQ(firstState, LockState::Held) << first->errorString().toStdString();
    // Readable and writable by all that the umask lets through: another user sharing the folder
    // must be able to open it too.
    EXPECT_EQ(QFileInfo(lockFile()).permissions() & 0x0666, QFileDevice::Permissions(0x0666));
    // Asking again while already holding the lock stays Held.
    EXPECT_EQ(first->tryLock(), LockState::Held);

    // flock belongs to the open file description, so a second open conflicts even here.
    FolderLock second(folder() + u'/');
    EXPECT_EQ(second.tryLock(), LockState::Busy);
    EXPECT_EQ(second.tryLock(), LockState::Busy);

    // Moved, it is still held; let go only when its last owner goes.
    std::optional<FolderLock> moved(std::in_place, std::move(*first));
    first.reset();
    EXPECT_EQ(second.tryLock(), LockState::Busy);
    moved.reset();
    EXPECT_EQ(second.tryLock(), LockState::Held);
    // Releasing the lock leaves the lock file in place.
    EXPECT_TRUE(QFileInfo(lockFile()).isFile());
}

TEST_F(FolderLockTest, TheLockOfAKilledProcessIsFree)
{
    // The child reports through the pipe whether it took the lock, H for held.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock, reports, then waits in pause until it is killed, so it never
    // returns into the test framework.
    if (child == 0) {
        ::close(ready[0]);
        FolderLock lock(folder());
        const char state = lock.tryLock() == LockState::Held ? 'H' : 'x';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &state, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char state = 0;
    // read blocks until the child has written its byte.
    const ssize_t n = ::read(ready[0], &state, 1); // EOF if the child died first
    ::close(ready[0]);
    FolderLock ours(folder());
    // The lock is tried while the child is alive. The assertions wait until after kill and
    // waitpid, so a failing one cannot leave the child running.
    const LockState whileAlive = ours.tryLock();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(state, 'H');
    EXPECT_EQ(whileAlive, LockState::Busy);
    // The kernel drops the dead process's lock when its descriptors close, so no stale lock file
    // blocks anyone.
    EXPECT_EQ(ours.tryLock(), LockState::Held) << ours.errorString().toStdString();
}

TEST_F(FolderLockTest, ALockFileThatIsNoRegularFileIsRefusedAndNotWrittenThrough)
{
    const QString target = elsewhere(u"target"_s);
    writeFile(target, "someone's file");
    struct Case
    {
        QString what;
        std::function<bool()> make;
        QString reason;
    };
    // Each case puts something other than a regular file at the lock path. Links must be refused,
    // not followed.
    const Case cases[] = {
        {u"link to a file"_s, [&] { return QFile::link(target, lockFile()); }, u"is a symbolic link"_s},
        {u"link to nothing"_s, [&] { return QFile::link(elsewhere(u"absent"_s), lockFile()); },
         u"is a symbolic link"_s},
        {u"FIFO"_s, [&] { return ::mkfifo(QFile::encodeName(lockFile()).constData(), 0600) == 0; },
         u"is not a regular file"_s},
        {u"folder"_s, [&] { return QDir().mkdir(lockFile()); }, u"is not a regular file"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        ASSERT_TRUE(c.make());
        FolderLock lock(folder());
        EXPECT_EQ(lock.tryLock(), LockState::Failed);
        // The message is the lock file's path followed by the reason for the case.
        EXPECT_EQ(lock.errorString(), u"the lock file "_s + lockFile() + u' ' + c.reason);
        // A link or FIFO is removed as a file and a folder with rmdir, so the next case starts
        // clean.
        ASSERT_TRUE(QFile::remove(lockFile()) || QDir().rmdir(lockFile()));
    }
    // The link's target was not written to, and the dangling link did not create its target.
    EXPECT_EQ(readFile(target), "someone's file");
    EXPECT_FALSE(QFileInfo::exists(elsewhere(u"absent"_s)));
}

TEST_F(FolderLockTest, AFolderThatIsMissingOrNotWritableFailsWithTheSystemsReason)
{
    FolderLock missing(elsewhere(u"missing"_s));
    EXPECT_EQ(missing.tryLock(), LockState::Failed);
    // The message joins the lock file's path and the system's text. elsewhere({}) ends in a slash,
    // which chopped removes.
    EXPECT_EQ(missing.errorString(),
              u"cannot open the lock file %1/missing/.camsd-lock: No such file or directory"_s.arg(
                  elsewhere({}).chopped(1)));

    // Root bypasses file permissions, so this part cannot fail for root.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write anywhere";
    }
    // Without write permission on the folder, the lock file cannot be created.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    FolderLock readOnly(folder());
    const LockState refused = readOnly.tryLock();
    const QString reason = readOnly.errorString();
    // Write permission is restored before any check, so a failing check still leaves the temporary
    // folder removable.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    EXPECT_EQ(refused, LockState::Failed);
    EXPECT_EQ(reason, u"cannot open the lock file "_s + lockFile() + u": Permission denied"_s);

    // A lock file that is there already needs no write permission: a folder shared read-only
    // with a second user still keeps the two apart.
    writeFile(lockFile(), {});
    ASSERT_TRUE(QFile::setPermissions(lockFile(), QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    FolderLock shared(folder());
    // An existing lock file, even one that is only readable, can still be locked.
    const LockState held = shared.tryLock();
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    EXPECT_EQ(held, LockState::Held) << shared.errorString().toStdString();
}

// What a lock job said: its waiting signals, its one finished, and the lock it handed over.
struct LockJobRun
{
    int waiting = 0;
    int finished = 0;
    FolderHold hold;
    std::optional<FolderLock> kept;
    QPointer<FolderLockJob> job;

    LockJobRun(const QString& folder, LockPolicy policy, QObject* owner)
    {
        // hold returns the job at once. The callback takes over the lock, and kept then owns it
        // after the job is gone.
        job = FolderLockJob::hold(
            folder, policy, [this](FolderLock&& lock) { kept.emplace(std::move(lock)); }, owner);
        // Connections use owner as context, so they end together with the owner of each case.
        QObject::connect(job, &FolderLockJob::waiting, owner, [this] { ++waiting; });
        QObject::connect(job, &FolderLockJob::finished, owner, [this](const FolderHold& h) {
            hold = h;
            ++finished;
        });
    }
    bool waitEnd()
    {
        // The job ends only through the event loop, so this wait spins it until finished has been
        // seen.
        return waitUntil([this] { return finished > 0; });
    }
};

TEST_F(FolderLockTest, AWaitingJobSaysSoOnceAndHoldsTheFolderOnceItsHolderLetsGo)
{
    std::optional<FolderLock> holder(std::in_place, folder());
    ASSERT_EQ(holder->tryLock(), LockState::Held);
    QObject owner;
    LockJobRun run(folder(), LockPolicy::Retry, &owner);
    // Under Retry, a busy folder makes the job emit waiting and keep trying rather than finish.
    ASSERT_TRUE(waitUntil([&] { return run.waiting > 0; }));
    EXPECT_EQ(run.finished, 0);
    // Releasing the holder lets a later try by the job succeed.
    holder.reset();

    ASSERT_TRUE(run.waitEnd());
    EXPECT_EQ(run.hold.state, LockState::Held);
    EXPECT_FALSE(run.hold.error.failed());
    // Waiting came only once for the whole wait.
    EXPECT_EQ(run.waiting, 1);
    ASSERT_TRUE(run.kept.has_value());
    FolderLock other(folder());
    // The lock now lives in run.kept, so a further lock on the folder is Busy.
    EXPECT_EQ(other.tryLock(), LockState::Busy);
    // Gone after its one finished, taking nothing with it.
    ASSERT_TRUE(waitUntil([&] { return run.job.isNull(); }));
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(other.tryLock(), LockState::Busy);
}

TEST_F(FolderLockTest, ACancelEndsAWaitAtOnceWithoutTheLock)
{
    FolderLock holder(folder());
    ASSERT_EQ(holder.tryLock(), LockState::Held);
    QObject owner;
    LockJobRun run(folder(), LockPolicy::Retry, &owner);
    ASSERT_TRUE(waitUntil([&] { return run.waiting > 0; }));
    // cancel ends the wait at once: finished has fired before cancel returns, with Busy, Cancelled
    // and no lock handed over.
    run.job->cancel();
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.hold.state, LockState::Busy);
    EXPECT_EQ(run.hold.error.kind, Error::Kind::Cancelled);
    EXPECT_FALSE(run.kept.has_value());
    run.job->cancel(); // a second cancel finds it finished
    // Delivering deferred deletes shows that the job had queued its own deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(run.job.isNull());
    EXPECT_EQ(run.finished, 1);
}

TEST_F(FolderLockTest, AJobThatNeedNotWaitEndsOnItsFirstTry)
{
    // The lock file is opened only by tryLock, so building the lock before the folder exists is
    // fine.
    FolderLock holder(folder() + u"/busy"_s);
    ASSERT_TRUE(QDir().mkpath(folder() + u"/busy"_s));
    ASSERT_EQ(holder.tryLock(), LockState::Held);
    ASSERT_TRUE(QDir().mkpath(folder() + u"/free"_s));
    struct Case
    {
        QString folder;
        LockState state;
        Error::Kind kind;
        bool kept;
    };
    // An empty folder path needs no lock. It ends Held with no error, but no lock is handed over.
    const Case cases[] = {
        {folder() + u"/free"_s, LockState::Held, Error::Kind::None, true},
        {folder() + u"/busy"_s, LockState::Busy, Error::Kind::FolderBusy, false},
        {elsewhere(u"missing"_s), LockState::Failed, Error::Kind::FolderUnusable, false},
        {QString(), LockState::Held, Error::Kind::None, false}, // nothing to lock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QObject owner;
        LockJobRun run(c.folder, LockPolicy::Try, &owner);
        // Even a first try that decides at once finishes later through the event loop, never
        // inside hold.
        EXPECT_EQ(run.finished, 0); // not before the caller could connect
        ASSERT_TRUE(run.waitEnd());
        EXPECT_EQ(run.hold.state, c.state);
        EXPECT_EQ(run.hold.error.kind, c.kind);
        EXPECT_EQ(run.kept.has_value(), c.kept);
        // Under Try, waiting is never emitted.
        EXPECT_EQ(run.waiting, 0);
        if (c.kind == Error::Kind::FolderUnusable) {
            // A folder that cannot be used names itself in the error, both in the detail and in
            // path.
            EXPECT_TRUE(run.hold.error.detail.contains(c.folder)) << run.hold.error.detail.toStdString();
            EXPECT_EQ(run.hold.error.path, c.folder);
        }
    }
}

} // namespace
