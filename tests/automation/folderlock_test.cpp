#include "automation/folderlock.h"

#include "support/files.h"
#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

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
    const mode_t oldMask = ::umask(0);
    std::optional<FolderLock> first(std::in_place, folder());
    const LockState firstState = first->tryLock();
    ::umask(oldMask);
    ASSERT_EQ(firstState, LockState::Held) << first->errorString().toStdString();
    // Readable and writable by all that the umask lets through: another user sharing the folder
    // must be able to open it too.
    EXPECT_EQ(QFileInfo(lockFile()).permissions() & 0x0666, QFileDevice::Permissions(0x0666));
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
    EXPECT_TRUE(QFileInfo(lockFile()).isFile());
}

TEST_F(FolderLockTest, TheLockOfAKilledProcessIsFree)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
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
    const ssize_t n = ::read(ready[0], &state, 1); // EOF if the child died first
    ::close(ready[0]);
    FolderLock ours(folder());
    const LockState whileAlive = ours.tryLock();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(state, 'H');
    EXPECT_EQ(whileAlive, LockState::Busy);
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
        EXPECT_EQ(lock.errorString(), u"the lock file "_s + lockFile() + u' ' + c.reason);
        ASSERT_TRUE(QFile::remove(lockFile()) || QDir().rmdir(lockFile()));
    }
    EXPECT_EQ(readFile(target), "someone's file");
    EXPECT_FALSE(QFileInfo::exists(elsewhere(u"absent"_s)));
}

TEST_F(FolderLockTest, AFolderThatIsMissingOrNotWritableFailsWithTheSystemsReason)
{
    FolderLock missing(elsewhere(u"missing"_s));
    EXPECT_EQ(missing.tryLock(), LockState::Failed);
    EXPECT_EQ(missing.errorString(),
              u"cannot open the lock file %1/missing/.camsd-lock: No such file or directory"_s.arg(
                  elsewhere({}).chopped(1)));

    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write anywhere";
    }
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    FolderLock readOnly(folder());
    const LockState refused = readOnly.tryLock();
    const QString reason = readOnly.errorString();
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
    const LockState held = shared.tryLock();
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    EXPECT_EQ(held, LockState::Held) << shared.errorString().toStdString();
}

TEST_F(FolderLockTest, AWaitSaysSoOnceAndEndsWhenTheLockIsFreeOrAStopComes)
{
    std::optional<FolderLock> holder(std::in_place, folder());
    ASSERT_EQ(holder->tryLock(), LockState::Held);

    // The holder lets go while the other waits: on the third question whether to stop.
    std::optional<FolderLock> waiter(std::in_place, folder());
    int asked = 0;
    int waitingSaid = 0;
    const LockState afterRelease = waitForLock(
        *waiter,
        [&] {
            if (++asked == 3) {
                holder.reset();
            }
            return false;
        },
        [&] { ++waitingSaid; });
    EXPECT_EQ(afterRelease, LockState::Held);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(waitingSaid, 1);

    // A stop ends the wait with the lock still busy.
    FolderLock stopped(folder());
    waitingSaid = 0;
    asked = 0;
    EXPECT_EQ(waitForLock(
                  stopped, [&] { return ++asked == 2; }, [&] { ++waitingSaid; }),
              LockState::Busy);
    EXPECT_EQ(waitingSaid, 1);
    EXPECT_EQ(asked, 2);

    // Free, or unusable: no wait, nothing said, no stop asked.
    waiter.reset();
    asked = 0;
    waitingSaid = 0;
    const auto stop = [&] { return ++asked > 0; };
    const auto waiting = [&] { ++waitingSaid; };
    FolderLock free(folder());
    EXPECT_EQ(waitForLock(free, stop, waiting), LockState::Held);
    FolderLock missing(elsewhere(u"missing"_s));
    EXPECT_EQ(waitForLock(missing, stop, waiting), LockState::Failed);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(waitingSaid, 0);
}

} // namespace
