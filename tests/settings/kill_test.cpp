// The settings file under a process killed at random moments while it writes: every reader finds
// one whole version of the file, and the next write works.
#include "settings/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

mode_t modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Two versions that differ in every key and in length, so that any mixture or cut shows.
Settings versionA()
{
    Settings s;
    s.password = u"first password"_s;
    s.url = u"192.168.1.20:8080"_s;
    s.userName = u"admin"_s;
    s.directory = u"/srv/camera/"_s;
    s.lastDay = true;
    s.clearDays = 7;
    return s;
}

Settings versionB()
{
    Settings s;
    s.password = u"a much longer second password, with spaces and = signs"_s;
    s.url = u"http://camera.example.lan:80"_s;
    s.userName = u"operator"_s;
    s.directory = u"/home/someone/Videos/camera recordings/"_s;
    s.autoClose = true;
    s.autoClear = true;
    s.clearDays = 365;
    s.aviJpg = true;
    return s;
}

// The file before the writer starts: a section of another program, and older values.
const QByteArray Original = "[Other]\r\nkept=yes\r\n[IP_Cam]\r\nURL=10.0.0.1\r\nClear=3\r\n";

// Loops writing A and B until killed; tells the parent through ready when it begins.
[[noreturn]] void writeForever(const QString& file, int ready)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(ready, &byte, 1);
    ::close(ready);
    const Settings versions[] = {versionA(), versionB()};
    for (unsigned i = 0;; ++i) {
        if (!writeSettings(file, versions[i % 2])) {
            ::_exit(3);
        }
    }
}

TEST(SettingsUnderKill, EveryReaderFindsOneWholeVersion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(u"camsd.ini"_s);

    // The bytes each whole version leaves, whichever version came before it.
    ASSERT_TRUE(writeBytes(file, Original));
    ASSERT_TRUE(writeSettings(file, versionA()));
    const QByteArray bytesA = readBytes(file);
    ASSERT_TRUE(writeSettings(file, versionB()));
    const QByteArray bytesB = readBytes(file);
    QElapsedTimer clock;
    clock.start();
    constexpr int Timed = 20;
    for (int i = 0; i < Timed; ++i) {
        ASSERT_TRUE(writeSettings(file, i % 2 == 0 ? versionA() : versionB()));
    }
    ASSERT_EQ(readBytes(file), bytesB);
    ASSERT_TRUE(writeSettings(file, versionA()));
    ASSERT_EQ(readBytes(file), bytesA);
    const auto oneWrite = std::max<qint64>(clock.nsecsElapsed() / 1000 / Timed, 1);

    // Kills fall anywhere from before the first write to within the fourth.
    std::mt19937_64 random(std::random_device{}());
    std::uniform_int_distribution<qint64> delay(0, 4 * oneWrite);
    constexpr int Kills = 100;
    int original = 0, wholeA = 0, wholeB = 0;
    QStringList leftBehind;
    for (int kill = 0; kill < Kills; ++kill) {
        ASSERT_TRUE(writeBytes(file, Original));
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            writeForever(file, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);
        char byte = 0;
        const bool started = ::read(pipeEnds[0], &byte, 1) == 1;
        ::close(pipeEnds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer failed, status " << status;

        const QByteArray found = readBytes(file);
        if (found == Original) {
            ++original;
        } else if (found == bytesA) {
            ++wholeA;
        } else if (found == bytesB) {
            ++wholeB;
        } else {
            FAIL() << "kill " << kill << " left neither version:\n" << found.toStdString();
        }
        EXPECT_EQ(modeOf(file), 0600U) << "kill " << kill;

        // Whatever the kill left beside the file is in the way of no later write, readable by the
        // owner only, and no partial copy either.
        ASSERT_TRUE(writeSettings(file, versionB()));
        ASSERT_EQ(readBytes(file), bytesB);
        const QStringList beside =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : beside) {
            if (name != u"camsd.ini"_s) {
                leftBehind << name;
                EXPECT_EQ(modeOf(dir.filePath(name)) & 077, 0U) << name.toStdString();
                const QByteArray copy = readBytes(dir.filePath(name));
                EXPECT_TRUE(copy == bytesA || copy == bytesB) << name.toStdString();
                ASSERT_TRUE(QFile::remove(dir.filePath(name)));
            }
        }
    }
    const SettingsRead last = readSettings(file, dir.path() + u'/');
    ASSERT_FALSE(last.error.failed());
    EXPECT_EQ(last.values, versionB());

    // The figures of the run, for the record.
    std::cout << Kills << " kills within " << 4 * oneWrite
              << " us of the writer's start (one write: " << oneWrite << " us): original " << original
              << ", A " << wholeA << ", B " << wholeB << "; files left beside it: " << leftBehind.size()
              << " " << leftBehind.join(u' ').toStdString() << "\n";
    RecordProperty("original", original);
    RecordProperty("wholeA", wholeA);
    RecordProperty("wholeB", wholeB);
    RecordProperty("leftBehind", static_cast<int>(leftBehind.size()));
}

} // namespace
