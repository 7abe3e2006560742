// camsd-cli as a user runs it, against fakecam, with settings and folders of the test's own: in-process
// on buffers, and as the built program where signals, a terminal or its exit status matter.
#include "automation/folderlock.h"
#include "cli/run.h"
#include "support/card.h"
#include "support/cli.h"
#include "support/clock.h"
#include "support/eventloop.h"
#include "support/fakecam.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// Bound in milliseconds on every wait for the built program to start or finish, and on the polling
// loops, so that a hang fails the test after two minutes instead of blocking the suite.
constexpr int RunBoundMs = 120000;
// The day the program takes as today, in-process through quickSetup and for the built program
// through CAMSD_TODAY; with it, the default day of save and list, yesterday, is always 20250611.
const QString Today = u"20250612"_s;
const QString Yesterday = u"20250611"_s;

// The part after the last slash; lastIndexOf gives -1 when there is none, so a name without a
// slash comes back whole.
QString fileName(const QString& serverPath)
{
    return serverPath.mid(serverPath.lastIndexOf(u'/') + 1);
}

// The recordings (not the index, listing or HEAD requests) that were fetched, in request order.
QStringList recordingGets(const FakeCam& cam)
{
    QStringList paths;
    for (const LoggedRequest& r : cam.loggedRequests()) {
        // A logged request counts only if it is a GET ending in .avi, which leaves out recdata.db,
        // listing pages and every HEAD size check.
        if (r.method == u"GET" && r.path.endsWith(u".avi")) {
            paths.append(r.path);
        }
    }
    return paths;
}

// Each test gets a fresh temporary work folder holding camsd.ini, the download folder "dl" and any
// password file. It drives the program either in-process through run or as the built binary
// through runProgram, then compares stdout, stderr, the exit status and the files left behind.
class CliTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { useUtcZone(); }

    void SetUp() override
    {
        // Every path below lives in this temporary folder; if it could not be made, no later check
        // would mean anything.
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(downloads()));
    }

    QString downloads() const { return work.filePath(u"dl"_s); }
    // mid(4, 8) skips "/sd/" and takes the eight characters of the day, so the path must begin
    // that way; a path of another shape would give a wrong folder.
    QString local(const QString& serverPath) const
    {
        // "/sd/<day>/record000/<name>" lands as <downloads>/<day>/<name>.
        return downloads() + u'/' + serverPath.mid(4, 8) + u'/' + fileName(serverPath);
    }

    // A settings file as the window writes it; the password under "Version".
    QString settings(const QString& address, const QString& user = u"admin"_s,
                     const QString& password = u"admin"_s, const QString& extra = {})
    {
        // Every call writes the same camsd.ini in the work folder, so a later call replaces what
        // an earlier one wrote; the path returned is what the tests pass as --settings.
        return writeCameraSettings(work.filePath(u"camsd.ini"_s), {.address = address,
                                                                   .directory = downloads(),
                                                                   .user = user,
                                                                   .password = password,
                                                                   .extra = extra.toUtf8()});
    }

    // Always the same file, ended with one newline as editors leave it; a second call overwrites
    // the first.
    QString passwordFile(const QString& password)
    {
        const QString path = work.filePath(u"password"_s);
        writeFile(path, password.toUtf8() + "\n");
        return path;
    }

    // The system's environment plus today and UTC; today is read from the member at each call, so
    // a test that changes it affects every program it starts afterwards.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CAMSD_TODAY"_s, today);
        // The camera's Date is in UTC; so is the day it names here, wherever the test runs.
        env.insert(u"TZ"_s, u"UTC"_s);
        return env;
    }

    // In-process, with retry pauses of a millisecond.
    CliRun run(const QStringList& args)
    {
        // today is read at every call, so a test may change it between runs. The FixedClock gives
        // the metrics a known time; setup holds only its address, which stays valid because runCli
        // returns before the clock goes out of scope.
        cli::RunSetup setup = quickSetup(QDate::fromString(today, u"yyyyMMdd"_s));
        const FixedClock clock(now);
        setup.clock = &clock;
        return runCli(args, setup);
    }

    // The built program.
    CliRun runProgram(const QStringList& args)
    {
        // -1 marks a program that did not exit normally, so a crash or a signal never matches an
        // expected status.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(CAMSD_CLI), args);
        EXPECT_TRUE(p.waitForFinished(RunBoundMs)) << args.join(u' ').toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // With the camera and the settings pointing at it (password in the settings).
    CliRun run(const FakeCam& cam, QStringList args)
    {
        // camsd.ini is rewritten before each run, so it always names the camera given, even after
        // an earlier step pointed it elsewhere.
        return run(QStringList{u"--settings"_s, settings(cam.address())} + args);
    }

    // Removed with everything in it when the fixture ends.
    QTemporaryDir work;
    // Tests move it between runs to shift the day the program sees; both run and environment read
    // it.
    QString today = Today;                                                        // by this computer's clock
    // Metrics tests advance it between runs to tell one run's timestamps from another's.
    QDateTime now = QDateTime(QDate(2025, 6, 12), QTime(3, 0), QTimeZone::utc()); // the metrics' clock
};

// Besides the prefix and the wanted part, the error text must hold exactly one newline: a second
// message, or one without its newline, fails the check.
void expectOneErrorLine(const CliRun& r, const QString& part)
{
    EXPECT_TRUE(r.err.startsWith(u"camsd-cli: "_s)) << r.err.toStdString();
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(part)) << r.err.toStdString();
}

// --help must exit 0 with nothing on stderr and name every command form, option, file the program
// writes and the CAMSD_TODAY variable.
TEST_F(CliTest, HelpDocumentsEveryCommandOptionSettingAndExitStatus)
{
    const CliRun r = run({u"--help"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty());
    for (const QString& word : {u"list [DAY | --from TIME --to TIME]"_s,
                                u"save [DAY | --from TIME --to TIME]"_s,
                                u"days"_s,
                                u"sync"_s,
                                u"verify [DAY | --since DAY]"_s,
                                u"--verify-files"_s,
                                u"clear"_s,
                                u"--settings FILE"_s,
                                u"--url"_s,
                                u"--user"_s,
                                u"--password-file"_s,
                                u"--dir"_s,
                                u"--skip-existing"_s,
                                u"--since"_s,
                                u"--days"_s,
                                u"--dry-run"_s,
                                u"--no-wait"_s,
                                u"--snapshots WHICH"_s,
                                u"--cameras FOLDER"_s,
                                u"--parallel N"_s,
                                u"--metrics FILE"_s,
                                u".camsd-lock"_s,
                                u"camsd.ini"_s,
                                u"Exit status"_s,
                                u"CAMSD_TODAY"_s}) {
        EXPECT_TRUE(r.out.contains(word)) << word.toStdString();
    }
    EXPECT_TRUE(r.out.contains(u"--keep-free SIZE"_s));
    // Each status from 0 to 4 must open an indented line of its own ("\n  N  "), as a row of the
    // exit status table, not merely occur somewhere in the text.
    for (int status = 0; status <= 4; ++status) {
        EXPECT_TRUE(r.out.contains(u"\n  %1  "_s.arg(status))) << status;
    }
}

// The tests above and below run in-process; main must hand the run's status on as the program's.
TEST_F(CliTest, TheProgramExitsWithTheStatusOfItsRun)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    const QString ini = settings(cam.address());
    struct Case
    {
        QStringList args;
        int exitCode;
    };
    // A known command gives 0 and an unknown one the usage status 2, read from the process's own
    // exit code.
    const Case cases[] = {
        {{u"--settings"_s, ini, u"days"_s}, 0},
        {{u"--settings"_s, ini, u"fetch"_s}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(runProgram(c.args).exitCode, c.exitCode);
    }
    // With the camera stopped and retries off, days cannot reach it and the program exits 3
    // without waiting on retries.
    cam.stop();
    EXPECT_EQ(runProgram({u"--settings"_s, ini, u"--retries"_s, u"0"_s, u"days"_s}).exitCode, 3);
}

TEST_F(CliTest, BadUsageExitsWithStatusTwoBeforeAnythingElse)
{
    // A camera that is not there: usage errors must come before any attempt to reach it.
    const QString ini = settings(u"127.0.0.1:1"_s);
    struct Case
    {
        QStringList args;
        QString message;
    };
    // Each case must end with status 2, nothing on stdout and one error line naming the fault; the
    // --password cases pass a secret that the error line must never repeat.
    const Case cases[] = {
        {{}, u"no command"_s},
        {{u"fetch"_s}, u"unknown command"_s},
        {{u"list"_s, u"2025061"_s}, u"not a day"_s},
        {{u"save"_s, u"20250231"_s}, u"not a day"_s},
        {{u"list"_s, u"2025o611"_s}, u"not a day"_s},
        {{u"list"_s, Yesterday, Today}, u"too many arguments"_s},
        {{u"days"_s, Yesterday}, u"too many arguments"_s},
        {{u"sync"_s, u"--skip-existing"_s}, u"--skip-existing belongs to save"_s},
        {{u"save"_s, u"--since"_s, Yesterday}, u"--since belongs to sync"_s},
        {{u"sync"_s, u"--since"_s, u"yesterday"_s}, u"not a day"_s},
        {{u"list"_s, u"--dry-run"_s}, u"--dry-run belongs to clear"_s},
        {{u"clear"_s, u"--days"_s, u"0"_s}, u"1 to 365"_s},
        {{u"clear"_s, u"--days"_s, u"366"_s}, u"1 to 365"_s},
        {{u"clear"_s, u"--days"_s, u"ten"_s}, u"1 to 365"_s},
        {{u"list"_s, u"--url"_s}, u"Missing value"_s},
        {{u"list"_s, u"--url"_s, u"a"_s, u"--url"_s, u"b"_s}, u"more than once"_s},
        {{u"list"_s, u"--password"_s, u"s3cr3t-pw"_s}, u"Unknown option"_s},
        {{u"list"_s, u"--password=s3cr3t-pw"_s}, u"Unknown option"_s},
        {{u"save"_s, u"--connections"_s, u"5"_s}, u"1 to 4"_s},
        {{u"list"_s, u"--snapshots"_s, u"pictures"_s}, u"--snapshots takes videos, snapshots or both"_s},
        {{u"sync"_s, u"--snapshots"_s, u"Both"_s}, u"--snapshots takes videos, snapshots or both"_s},
        {{u"days"_s, u"--snapshots"_s, u"both"_s}, u"--snapshots belongs to list, save and sync"_s},
        {{u"save"_s, u"--connections"_s, u"0"_s}, u"1 to 4"_s},
        {{u"save"_s, u"--retries"_s, u"-1"_s}, u"0 to 100"_s},
        {{u"save"_s, u"--retries"_s, u"many"_s}, u"0 to 100"_s},
        {{u"list"_s, u"--verify"_s}, u"--verify belongs to save and sync"_s},
        {{u"days"_s, u"--no-wait"_s}, u"--no-wait belongs to save, sync, verify"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = run(QStringList{u"--settings"_s, ini} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        expectOneErrorLine(r, c.message);
        // A refused option's value never appears in the message, even when the parser does not
        // know the option.
        EXPECT_FALSE(r.err.contains(u"s3cr3t-pw"_s));
    }
}

TEST_F(CliTest, UnusableSettingsExitWithStatusTwo)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    const QString ini = settings(cam.address());
    const QString noUrl = work.filePath(u"nourl.ini"_s);
    writeFile(noUrl, u"[IP_Cam]\nURL=\nDirectory=%1\n"_s.arg(downloads()).toUtf8());
    const QString missing = work.filePath(u"missing/x"_s);
    const QString emptyPassword = work.filePath(u"empty-password"_s);
    writeFile(emptyPassword, "\n");
    const QString randomBytes = work.filePath(u"random.ini"_s);
    {
        // 4096 bytes from a fixed linear sequence seeded with 12345, each byte the top eight bits
        // of the next value, so the file is the same on every run and is not text.
        QByteArray bytes(4096, '\0');
        quint32 x = 12345;
        for (char& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = char(x >> 24);
        }
        writeFile(randomBytes, bytes);
    }
    const QString noSection = work.filePath(u"nosection.ini"_s);
    writeFile(noSection, "[Other]\nURL=127.0.0.1:1\n");
    const QString huge = work.filePath(u"huge.ini"_s);
    // The section and address are valid; the 64 KiB comment line alone puts the file over the size
    // limit the error names.
    writeFile(huge, "[IP_Cam]\nURL=127.0.0.1:1\n;" + QByteArray(64 * 1024, 'x') + "\n");
    const QString aFile = work.filePath(u"a-file"_s);
    writeFile(aFile, "x");
    struct Case
    {
        QStringList args;
        QString message;
    };
    // Each case must fail with status 2 and one error line, whether the fault lies in the
    // settings, the password file, --dir or --cacert.
    const Case cases[] = {
        {{u"--settings"_s, work.filePath(u"none.ini"_s), u"list"_s}, u"does not exist"_s},
        {{u"--settings"_s, work.path(), u"list"_s}, u"cannot read the settings file"_s},
        {{u"--settings"_s, ini, u"--password-file"_s, missing, u"list"_s},
         u"cannot read the password file"_s},
        {{u"--settings"_s, ini, u"--password-file"_s, work.path(), u"list"_s},
         u"cannot read the password file"_s},
        {{u"--settings"_s, noUrl, u"days"_s}, u"no camera address"_s},
        {{u"--settings"_s, ini, u"--password-file"_s, emptyPassword, u"list"_s}, u"is empty"_s},
        {{u"--settings"_s, ini, u"--password-file"_s, u"/dev/zero"_s, u"list"_s}, u"not a regular file"_s},
        {{u"--settings"_s, randomBytes, u"list"_s}, u"is not a settings file: it is not text"_s},
        {{u"--settings"_s, noSection, u"list"_s}, u"has no [IP_Cam] section"_s},
        {{u"--settings"_s, huge, u"list"_s}, u"larger than 64 KiB"_s},
        {{u"--settings"_s, ini, u"--dir"_s, aFile, u"save"_s}, u"names a file"_s},
        {{u"--settings"_s, ini, u"--dir"_s, missing, u"save"_s}, u"does not exist"_s},
        {{u"--settings"_s, ini, u"--dir"_s, missing, u"sync"_s}, u"does not exist"_s},
        {{u"--settings"_s, ini, u"--dir"_s, missing, u"clear"_s}, u"does not exist"_s},
        {{u"--settings"_s, ini, u"--cacert"_s, missing, u"days"_s}, u"cannot read the certificate file"_s},
        {{u"--settings"_s, ini, u"--cacert"_s, aFile, u"days"_s}, u"holds no certificate"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        expectOneErrorLine(r, c.message);
    }
    // No case may create the missing folder named by --dir or --password-file.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(u"missing"_s)));
    // Nor may any case fetch a recording, though the camera behind ini is up.
    EXPECT_TRUE(recordingGets(cam).isEmpty());
}

// Settings without an address once meant the built-in private one, with the user's login. Run in a
// network namespace of its own, so that a fault could reach no real camera.
TEST_F(CliTest, SettingsWithoutAnAddressEndWithStatusTwoAndConnectNothing)
{
    QProcess probe;
    // Whether this system lets an unprivileged user make a network namespace; without one the test
    // is skipped rather than run on the real network.
    probe.start(u"unshare"_s, {u"-rn"_s, u"true"_s});
    if (!probe.waitForFinished(RunBoundMs) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        GTEST_SKIP() << "no network namespace of its own (unshare -rn) here";
    }
    // Runs the built program in a network namespace of its own, with XDG_CONFIG_HOME in the work
    // folder, so the default settings path is one the test knows and has not created.
    const auto inNamespace = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert(u"XDG_CONFIG_HOME"_s, work.filePath(u"config"_s));
        p.setProcessEnvironment(env);
        p.start(u"unshare"_s, QStringList{u"-rn"_s, QStringLiteral(CAMSD_CLI)} + args);
        EXPECT_TRUE(p.waitForFinished(RunBoundMs));
        return CliRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                      QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
    };
    // As editors write it: LF, CR LF and a lone CR, each with and without an end on the last line.
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        for (const bool lastEnd : {true, false}) {
            // A settings file with a user name and a download folder but no URL line, in one of
            // six line-ending forms.
            const QByteArray body = "[IP_Cam]" + end + "UserName=admin" + end +
                                    "Directory=" + QFile::encodeName(downloads()) +
                                    (lastEnd ? end : QByteArray());
            const QString ini = work.filePath(u"nourl.ini"_s);
            writeFile(ini, body);
            SCOPED_TRACE(body.toPercentEncoding().toStdString());
            const CliRun r = inNamespace({u"--settings"_s, ini, u"sync"_s});
            EXPECT_EQ(r.exitCode, 2);
            // Status 2 and one error line naming this very file, whatever its line ends.
            expectOneErrorLine(r, u"no camera address in %1"_s.arg(ini));
        }
    }
    // No settings file at all: the window's, which is not there yet.
    const CliRun none = inNamespace({u"days"_s});
    EXPECT_EQ(none.exitCode, 2);
    // The default settings path falls under the XDG_CONFIG_HOME set in inNamespace.
    expectOneErrorLine(none, u"no camera address in %1"_s.arg(work.filePath(u"config/camsd/camsd.ini"_s)));
}

TEST_F(CliTest, ListPrintsTheEntriesOfTheDayIndexInFileOrder)
{
    TestCard card;
    // Two days on the card; yesterday's index is rewritten below to name only its third and first
    // files.
    const QStringList yesterday = card.addDay(Yesterday, {10, 20, 30});
    const QStringList other = card.addDay(u"20250601"_s, {10, 20});
    // The index decides, not the folder: its order is kept and it may name fewer files.
    card.writeDayIndex(Yesterday, {dayIndexRecordFor(yesterday[2]), dayIndexRecordFor(yesterday[0])});
    FakeCam cam(card.root());

    struct Case
    {
        QStringList args;
        QStringList lines;
    };
    // Without a day, list reads yesterday and prints its index's entries, third then first; with a
    // day it prints that day's entries in their own order.
    const Case cases[] = {
        {{u"list"_s}, {yesterday[2], yesterday[0]}},
        {{u"list"_s, u"20250601"_s}, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = run(cam, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // One path per line, each ended by a newline.
        EXPECT_EQ(r.out, c.lines.join(u'\n') + u'\n');
        EXPECT_TRUE(r.err.isEmpty());
    }
    // Listing fetches only indexes: no recording is asked for and nothing is written locally.
    EXPECT_TRUE(recordingGets(cam).isEmpty());
    EXPECT_TRUE(filesBelow(downloads()).isEmpty());
}

TEST_F(CliTest, SaveWritesEveryRecordingIntoItsDayFolderByteExact)
{
    TestCard card;
    // An empty file, a one-byte file and one of 300 KiB plus 7 bytes, so empty and odd-sized
    // transfers must all come out byte for byte.
    const QStringList paths = card.addDay(Yesterday, {0, 1, 300 * 1024 + 7});
    const QStringList other = card.addDay(u"20250601"_s, {5000});
    FakeCam cam(card.root());

    // Without a day, save takes yesterday only; 20250601 stays on the card until it is saved by
    // name below.
    const CliRun r = run(cam, {u"save"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, u"saved 3, failed 0, skipped 0\n"_s);
    EXPECT_TRUE(r.err.isEmpty()) << "no progress line off a terminal: " << r.err.toStdString();
    for (const QString& path : paths) {
        EXPECT_EQ(readFile(local(path)), card.contents(path)) << path.toStdString();
    }
    // Nothing else: no other day, no leftover partial file; the day's record of files saved whole,
    // and the folder's lock file.
    QStringList expected{u".camsd-lock"_s, Yesterday + u"/.camsd-saved"_s};
    for (const QString& path : paths) {
        expected.append(Yesterday + u'/' + fileName(path));
    }
    // filesBelow is compared to a sorted list, so the expected names are sorted too.
    expected.sort();
    EXPECT_EQ(filesBelow(downloads()), expected);

    // A day named on the command line is saved into that day's folder.
    const CliRun day = run(cam, {u"save"_s, u"20250601"_s});
    EXPECT_EQ(day.exitCode, 0);
    EXPECT_EQ(readFile(local(other[0])), card.contents(other[0]));
}

TEST_F(CliTest, SettingsValuesCanBeReplacedOnTheCommandLine)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100});
    FakeCam cam(card.root(), {u"--user"_s, u"op"_s, u"--password"_s, u"from-file"_s});
    const QString elsewhere = work.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Every value in the settings is wrong; the options put each right.
    const QString ini = settings(u"127.0.0.1:1"_s, u"nobody"_s, u"wrong"_s);
    const CliRun r =
        run({u"--settings"_s, ini, u"--url"_s, cam.address(), u"--user"_s, u"op"_s, u"--password-file"_s,
             passwordFile(u"from-file"_s), u"--dir"_s, elsewhere, u"save"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(elsewhere + u'/' + Yesterday + u'/' + fileName(paths[0])), card.contents(paths[0]));
    // Nothing lands in the download folder the settings name.
    EXPECT_TRUE(filesBelow(downloads()).isEmpty());
}

TEST_F(CliTest, AFileTheCameraRefusesCountsAsFailed)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100, 200, 300});
    // Only the second file is answered with 500; the others are served.
    FakeCam cam(card.root(), {u"--status"_s, paths[1] + u"=500"_s});

    const CliRun r = run(cam, {u"save"_s});
    // One failed file makes the status 1, while the other two are still saved whole and the
    // closing line counts all three outcomes.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, u"saved 2, failed 1, skipped 0\n"_s);
    expectOneErrorLine(r, paths[1]);
    // The one error line names both the refused file and the camera's status.
    EXPECT_TRUE(r.err.contains(u"500"_s));
    EXPECT_EQ(readFile(local(paths[0])), card.contents(paths[0]));
    EXPECT_FALSE(QFileInfo::exists(local(paths[1])));
    EXPECT_EQ(readFile(local(paths[2])), card.contents(paths[2]));
}

TEST_F(CliTest, SkipExistingFetchesOnlyWhatIsNotCompleteLocally)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {1000, 2000, 3000});
    FakeCam cam(card.root());

    // With nothing local, --skip-existing fetches all three, in index order.
    const CliRun first = run(cam, {u"save"_s, u"--skip-existing"_s});
    EXPECT_EQ(first.out, u"saved 3, failed 0, skipped 0\n"_s);
    EXPECT_EQ(recordingGets(cam), paths);

    // A copy cut short, and one longer than the camera's, are not complete.
    writeFile(local(paths[0]), card.contents(paths[0]).left(999));
    writeFile(local(paths[2]), card.contents(paths[2]) + "x");
    const qsizetype before = recordingGets(cam).size();
    // The 999-byte copy is one byte short and the other one byte long, so both are fetched again;
    // only the untouched middle file is skipped.
    const CliRun second = run(cam, {u"save"_s, u"--skip-existing"_s});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, u"saved 2, failed 0, skipped 1\n"_s);
    EXPECT_EQ(recordingGets(cam).mid(before), (QStringList{paths[0], paths[2]}));
    for (const QString& path : paths) {
        EXPECT_EQ(readFile(local(path)), card.contents(path));
    }

    // Every file was saved whole by camsd-cli: the day's record vouches for them, nothing is asked.
    const qsizetype again = recordingGets(cam).size();
    // Counted before the third run, so the slice after it holds that run's requests alone.
    const qsizetype asked = cam.loggedRequests().size();
    const CliRun third = run(cam, {u"save"_s, u"--skip-existing"_s});
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_EQ(third.out, u"saved 0, failed 0, skipped 3\n"_s);
    EXPECT_EQ(cam.loggedRequests().mid(asked).size(), 1); // the index alone

    // --verify asks the camera anyway; its size checks, one per file, share one connection.
    const CliRun verified = run(cam, {u"save"_s, u"--skip-existing"_s, u"--verify"_s});
    EXPECT_EQ(verified.exitCode, 0);
    EXPECT_EQ(verified.out, u"saved 0, failed 0, skipped 3\n"_s);
    EXPECT_EQ(recordingGets(cam).size(), again);
    // The last three HEADs are the --verify run's, one per file in index order, each answered 200;
    // one client port for all three shows they went over one connection.
    QList<LoggedRequest> heads;
    for (const LoggedRequest& r : cam.loggedRequests()) {
        if (r.method == u"HEAD") {
            heads.append(r);
        }
    }
    ASSERT_GE(heads.size(), 3);
    heads = heads.mid(heads.size() - 3);
    for (qsizetype i = 0; i < heads.size(); ++i) {
        EXPECT_EQ(heads[i].path, paths[i]);
        EXPECT_EQ(heads[i].status, 200);
        EXPECT_EQ(heads[i].clientPort, heads[0].clientPort);
    }

    // Without the option every file is fetched again.
    const CliRun plain = run(cam, {u"save"_s});
    EXPECT_EQ(plain.out, u"saved 3, failed 0, skipped 0\n"_s);
}

TEST_F(CliTest, ACameraWhoseHeadTellsNoSizeIsAskedAnotherWayOrSaysSo)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {1000, 2000});
    for (const QString& path : paths) {
        writeFile(local(path), card.contents(path));
    }
    struct Case
    {
        const char* what;
        QStringList fakecam;
        QString out;
        bool fetchedAgain; // every file, with a notice said once
    };
    // The files are already in the download folder but not recorded as saved by camsd-cli, so
    // --verify must learn their sizes: the first two cases still let it without a full GET, the
    // third leaves no size in any answer.
    const Case cases[] = {
        {"HEAD not implemented: the first byte's range tells the size",
         {u"--head-status"_s, u"501"_s},
         u"saved 0, failed 0, skipped 2\n"_s,
         false},
        {"HEAD without a length: the same",
         {u"--head-no-length"_s},
         u"saved 0, failed 0, skipped 2\n"_s,
         false},
        {"no size in any answer",
         {u"--head-status"_s, u"501"_s, u"--chunked-reset"_s, u"/sd/*=100000000"_s},
         u"saved 2, failed 0, skipped 0\n"_s,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCam cam(card.root(), c.fakecam);
        const CliRun r = run(cam, {u"save"_s, u"--skip-existing"_s, u"--verify"_s});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        // Only GETs of recordings answered 200 are counted, the answers that carry a whole file.
        qsizetype wholeGets = 0;
        for (const LoggedRequest& request : cam.loggedRequests()) {
            wholeGets += request.method == u"GET" && request.path.endsWith(u".avi") && request.status == 200;
        }
        if (c.fetchedAgain) {
            expectOneErrorLine(r, u"the camera gives no file sizes"_s);
            EXPECT_EQ(wholeGets, 2 + 2); // the size questions, then the files
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
            EXPECT_EQ(wholeGets, 0);
        }
        for (const QString& path : paths) {
            EXPECT_EQ(readFile(local(path)), card.contents(path));
        }
    }
}

TEST_F(CliTest, WithoutTheDaysIndexNothingIsDownloadedAndNoFolderMade)
{
    TestCard card;
    card.addDay(u"20250601"_s, {100, 200});
    card.addDay(Today, {100});
    FakeCam cam(card.root());

    // With or without --skip-existing, yesterday's missing index (the card holds only 20250601 and
    // today) gives status 1 and one error naming the day and the 404.
    for (const QStringList& args : {QStringList{u"save"_s}, QStringList{u"save"_s, u"--skip-existing"_s}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun r = run(cam, args);
        EXPECT_EQ(r.exitCode, 1);
        expectOneErrorLine(r, Yesterday);
        EXPECT_TRUE(r.err.contains(u"404"_s)) << r.err.toStdString();
    }
    const CliRun list = run(cam, {u"list"_s});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_TRUE(list.out.isEmpty());
    expectOneErrorLine(list, Yesterday);

    // No day folder is made before the index has been read.
    EXPECT_TRUE(QDir(downloads()).isEmpty());
    EXPECT_TRUE(recordingGets(cam).isEmpty());
}

TEST_F(CliTest, AnIndexFarLargerThanADaysIsRefusedWithoutFetchingItWhole)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    const QString index = u"/sd/"_s + Yesterday + u"/recdata.db"_s;
    // 32 MiB, twice the 16 MiB limit the error names.
    const qint64 size = qint64(32) << 20;
    card.writeFile(index.mid(4), QByteArray(size, 'x'));
    FakeCam cam(card.root());

    const CliRun r = run(cam, {u"list"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    expectOneErrorLine(r, Yesterday);
    EXPECT_TRUE(r.err.contains(u"larger than 16 MiB"_s)) << r.err.toStdString();
    EXPECT_EQ(cam.requests().size(), 1) << "a file too large is not asked for again";
    EXPECT_LT(cam.bytesServed(index), size) << "the transfer ends when its length is announced";
}

TEST_F(CliTest, DaysListsTheCardsDayFoldersAscending)
{
    TestCard card;
    card.addDay(u"20250610"_s, {10});
    card.addDay(u"20241231"_s, {10});
    card.addDay(u"20250101"_s, {10});
    // Look-alikes that are not day folders.
    card.writeFile(u"misc/readme.txt"_s, "x");
    card.writeFile(u"2025061/a.txt"_s, "x");
    card.writeFile(u"202506100/a.txt"_s, "x");
    // A plain file with a day's name is no folder.
    card.writeFile(u"20250611"_s, "a file, not a folder");
    // Eight digits that are no date.
    card.writeFile(u"00000000/a.txt"_s, "x");
    card.writeFile(u"99999999/a.txt"_s, "x");
    card.writeFile(u"20250230/a.txt"_s, "x");
    FakeCam cam(card.root());

    const CliRun r = run(cam, {u"days"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Only the three real day folders, ascending though they were added out of order.
    EXPECT_EQ(r.out, u"20241231\n20250101\n20250610\n"_s);
    EXPECT_TRUE(r.err.isEmpty());
}

TEST_F(CliTest, TheCardIsReadInEveryListingFormAndFromEveryFormOfTheAddress)
{
    TestCard card;
    const QStringList recordings =
        card.addDay(u"20250609"_s, {1000, 1100}) + card.addDay(u"20250610"_s, {1200});
    struct Case
    {
        QString listingStyle;
        QString address; // %1: 127.0.0.1:PORT
    };
    // Each listing style the fake camera can give is paired with one way of writing the address:
    // with or without a scheme, with or without a trailing slash, with the /sd path, and with an
    // upper-case scheme.
    const Case cases[] = {
        {u"camera"_s, u"http://%1/"_s},
        {u"relative"_s, u"%1"_s},
        {u"single"_s, u"%1/"_s},
        {u"unquoted"_s, u"http://%1/sd"_s},
        {u"noslash"_s, u"HTTP://%1/sd/"_s},
        {u"xml"_s, u"http://%1/"_s},
        {u"json"_s, u"%1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.listingStyle + u' ' + c.address).toStdString());
        // The download folder is emptied for each case, so its sync must fetch all three files
        // again.
        QDir(downloads()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloads()));
        FakeCam cam(card.root(), {u"--listing-style"_s, c.listingStyle});
        // The address is the case's pattern filled in with this camera's host and port.
        const QString ini = settings(c.address.arg(cam.address()));

        const CliRun days = run({u"--settings"_s, ini, u"days"_s});
        EXPECT_EQ(days.exitCode, 0) << days.err.toStdString();
        EXPECT_EQ(days.out, u"20250609\n20250610\n"_s);

        const CliRun sync = run({u"--settings"_s, ini, u"sync"_s});
        EXPECT_EQ(sync.exitCode, 0) << sync.err.toStdString();
        // Three recordings over two days, all fetched.
        EXPECT_EQ(sync.out, u"saved 3, failed 0, skipped 0\n"_s);
        for (const QString& path : recordings) {
            EXPECT_EQ(readFile(local(path)), card.contents(path)) << path.toStdString();
        }
        // No request ever doubled the slash of the address.
        for (const LoggedRequest& r : cam.loggedRequests()) {
            EXPECT_FALSE(r.path.startsWith(u"//"_s)) << r.path.toStdString();
        }
    }
}

TEST_F(CliTest, ACardListingWithoutDaysIsNeverAnEmptySuccessUnlessTheCardIsEmpty)
{
    // Folders that are no days: the listing has links, but none this program can save from.
    TestCard other;
    other.writeFile(u"misc/readme.txt"_s, "x");
    FakeCam otherCam(other.root());
    // A page that is no listing at all: the camera answered, but with nothing this program reads.
    FakeCam pageCam(other.root(), {u"--status"_s, u"/sd/=200"_s});
    // days and sync both fail with status 1 on a listing that names no day folder, and say which
    // of the two kinds of listing it was.
    for (const QString& command : {u"days"_s, u"sync"_s}) {
        SCOPED_TRACE(command.toStdString());
        const CliRun r = run(otherCam, {command});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        expectOneErrorLine(
            r, u"the card listing at http://%1/sd/ names no day folder"_s.arg(otherCam.address()));
        const CliRun page = run(pageCam, {command});
        EXPECT_EQ(page.exitCode, 1);
        expectOneErrorLine(page, u"the page at http://%1/sd/ is no folder listing camsd can read: it links "
                                 u"nothing below /sd/"_s.arg(pageCam.address()));
    }

    // A card that really holds no day folder: nothing to do, and said.
    TestCard empty;
    FakeCam emptyCam(empty.root());
    // The empty card ends with status 0, yet one line on stderr says it holds nothing.
    const CliRun days = run(emptyCam, {u"days"_s});
    EXPECT_EQ(days.exitCode, 0);
    EXPECT_TRUE(days.out.isEmpty());
    expectOneErrorLine(days, u"the card holds no recordings"_s);
    const CliRun sync = run(emptyCam, {u"sync"_s});
    EXPECT_EQ(sync.exitCode, 0);
    // sync still prints its closing line, with zeros.
    EXPECT_EQ(sync.out, u"saved 0, failed 0, skipped 0\n"_s);
    expectOneErrorLine(sync, u"the card holds no recordings"_s);
    EXPECT_TRUE(QDir(downloads()).isEmpty());
}

TEST_F(CliTest, SyncCatchesUpOnWhatIsMissingOrIncompleteOldestFirst)
{
    TestCard card;
    const QStringList a = card.addDay(u"20250608"_s, {1000, 1100, 1200});
    const QStringList b = card.addDay(u"20250609"_s, {2000, 2100, 2200});
    const QStringList c = card.addDay(u"20250610"_s, {3000, 3100});
    FakeCam cam(card.root());

    // The outage: A arrived whole, B in part (one file missing, one cut short), C not at all.
    for (const QString& path : a) {
        writeFile(local(path), card.contents(path));
    }
    writeFile(local(b[0]), card.contents(b[0]));
    writeFile(local(b[2]), card.contents(b[2]).left(500));

    const CliRun first = run(cam, {u"sync"_s});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    // Of eight recordings, four are whole locally (all of A and B's first) and skipped; B's
    // missing and short files and both of C's are saved.
    EXPECT_EQ(first.out, u"saved 4, failed 0, skipped 4\n"_s);
    EXPECT_TRUE(first.err.isEmpty());
    // Fetched oldest day first, and within a day in index order.
    EXPECT_EQ(recordingGets(cam), (QStringList{b[1], b[2], c[0], c[1]}));
    for (const QString& path : a + b + c) {
        EXPECT_EQ(readFile(local(path)), card.contents(path)) << path.toStdString();
    }

    const qsizetype before = recordingGets(cam).size();
    const CliRun second = run(cam, {u"sync"_s});
    EXPECT_EQ(second.exitCode, 0);
    // The second sync finds all eight whole and fetches nothing.
    EXPECT_EQ(second.out, u"saved 0, failed 0, skipped 8\n"_s);
    EXPECT_EQ(recordingGets(cam).size(), before);
}

TEST_F(CliTest, SyncSinceLeavesEarlierDaysAlone)
{
    TestCard card;
    card.addDay(u"20250608"_s, {100});
    const QStringList later = card.addDay(u"20250610"_s, {100, 200});
    FakeCam cam(card.root());

    // --since 20250609 leaves out 20250608; of the later days the card holds only 20250610, so its
    // two files alone are fetched.
    const CliRun r = run(cam, {u"sync"_s, u"--since"_s, u"20250609"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, u"saved 2, failed 0, skipped 0\n"_s);
    EXPECT_EQ(recordingGets(cam), later);
    EXPECT_FALSE(QFileInfo::exists(downloads() + u"/20250608"_s));
}

TEST_F(CliTest, ACardWhoseDaysAllLackTheirIndexIsNoEmptySuccess)
{
    TestCard card;
    card.addDay(u"20250609"_s, {100});
    card.addDay(u"20250610"_s, {100});
    // A server that serves the folders but not the index files this program reads.
    FakeCam cam(card.root(), {u"--status"_s, u"/sd/20250609/recdata.db=404"_s, u"--status"_s,
                              u"/sd/20250610/recdata.db=404"_s});
    const CliRun r = run(cam, {u"sync"_s});
    EXPECT_EQ(r.exitCode, 1);
    // No index on any day: the closing line still prints, with zeros, but the run is no success.
    EXPECT_EQ(r.out, u"saved 0, failed 0, skipped 0\n"_s);
    expectOneErrorLine(r, u"none of the 2 day folder(s) of the card has its index (recdata.db)"_s);
    EXPECT_TRUE(recordingGets(cam).isEmpty());
}

TEST_F(CliTest, SyncPassesOverADayWithoutIndexAndRetriesWhatFailed)
{
    TestCard card;
    const QStringList a = card.addDay(u"20250608"_s, {100, 200});
    card.addSnapshot(u"20250609"_s, u"101010"_s);
    const QStringList c = card.addDay(u"20250610"_s, {300});
    // A day whose index is not there holds no recordings: passed over, not a failure.
    const QStringList noIndex{u"--status"_s, u"/sd/20250609/recdata.db=404"_s};
    // Filled inside the block, so the failing camera is stopped before the second one opens.
    QStringList firstGets;
    {
        // Besides the missing index of 20250609, the second file of 20250608 is refused with 500
        // and the index of 20250610 with 503.
        FakeCam failing(card.root(), noIndex + QStringList{u"--status"_s, a[1] + u"=500"_s, u"--status"_s,
                                                           u"/sd/20250610/recdata.db=503"_s});
        // --retries 0 makes each failure final at once.
        const CliRun r = run(failing, {u"sync"_s, u"--retries"_s, u"0"_s});
        EXPECT_EQ(r.exitCode, 1);
        // a[0] is saved and a[1] failed; the 503 index is an error line of its own but counts as
        // no file.
        EXPECT_EQ(r.out, u"saved 1, failed 1, skipped 0\n"_s);
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains(a[1]) && lines[0].contains(u"500"_s)) << r.err.toStdString();
        EXPECT_TRUE(lines[1].contains(u"20250610"_s) && lines[1].contains(u"503"_s)) << r.err.toStdString();
        firstGets = recordingGets(failing);
    }
    EXPECT_EQ(firstGets, (QStringList{a[0], a[1]}));
    // Only 20250608 got a folder: 20250610's index never arrived and 20250609 has none.
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"20250608"_s});

    // This camera serves everything but the index of 20250609.
    FakeCam cam(card.root(), noIndex);
    const CliRun r = run(cam, {u"sync"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // a[0] is skipped as whole; a[1] and c[0] are fetched.
    EXPECT_EQ(r.out, u"saved 2, failed 0, skipped 1\n"_s);
    EXPECT_EQ(recordingGets(cam), (QStringList{a[1], c[0]}));
    for (const QString& path : a + c) {
        EXPECT_EQ(readFile(local(path)), card.contents(path));
    }
}

// The requests of a run about one day's recordings (GET or HEAD), in order.
QStringList recordingRequests(const FakeCam& cam, const QString& day, qsizetype from)
{
    // Only requests from the from-th logged one on are looked at, so a caller can pass the log's
    // size taken before a run to see that run alone.
    QStringList requests;
    for (const LoggedRequest& r : cam.loggedRequests().mid(from)) {
        if (r.path.startsWith(u"/sd/"_s + day + u"/record000/"_s)) {
            // Each as "METHOD name", so a HEAD and a GET of the same file can be told apart.
            requests << r.method + u' ' + fileName(r.path);
        }
    }
    return requests;
}

// One clock setup of StillRecordedTest: a name for the test and this computer's day at the first
// sync.
struct StillRecordedCase
{
    const char* name;
    QString firstToday; // this computer's day at the first sync
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const StillRecordedCase& c, std::ostream* os)
{
    *os << c.name;
}

// CliTest, run once for each StillRecordedCase.
class StillRecordedTest : public CliTest, public ::testing::WithParamInterface<StillRecordedCase>
{
};

// The last recording of the card's newest day, saved minutes after its name ends, may still grow on
// the camera, whatever this computer's clock says: the next sync asks about it alone and fetches it
// again, and once the camera's clock is past it in every zone, a further sync asks nothing.
TEST_P(StillRecordedTest, AGrownRecordingIsFetchedAgainOnceItIsOver)
{
    const StillRecordedCase& c = GetParam();
    const QString day = u"20250612"_s;
    TestCard card;
    const QStringList paths = card.addDay(day, {2000, 3000}); // 08:00-08:10, 08:10-08:20
    const QString growing = paths[1];

    today = c.firstToday;
    int port = 0; // the same camera later: its record names it by address
    {
        // The camera's clock is 08:25 that day, five minutes after the second recording's name
        // ends, so it may still be growing.
        FakeCam cam(card.root(), {u"--date"_s, u"2025-06-12 08:25:00"_s});
        port = cam.port();
        const CliRun first = run(cam, {u"sync"_s});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        // Both are saved on the first sync, whatever this computer's day.
        EXPECT_EQ(first.out, u"saved 2, failed 0, skipped 0\n"_s);
    }
    // The camera went on writing the recording after it was saved.
    QFile grown(card.filePath(growing));
    ASSERT_TRUE(grown.open(QIODevice::Append));
    grown.write(QByteArray(1000, 'g'));
    grown.close();

    // The next day here, and the camera's clock at 21:00 of the recordings' day, so the second
    // recording is over in any zone; the same port makes it the camera the record names.
    today = u"20250613"_s;
    FakeCam cam(card.root(), {u"--date"_s, u"2025-06-12 21:00:00"_s, u"--port"_s, QString::number(port)});
    const CliRun second = run(cam, {u"sync"_s});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The first file is skipped without a question; the grown one is asked about by HEAD, then
    // fetched whole.
    EXPECT_EQ(second.out, u"saved 1, failed 0, skipped 1\n"_s);
    EXPECT_EQ(readFile(local(growing)), card.contents(growing));
    EXPECT_EQ(recordingRequests(cam, day, 0),
              (QStringList{u"HEAD "_s + fileName(growing), u"GET "_s + fileName(growing)}));

    const qsizetype before = cam.loggedRequests().size();
    const CliRun third = run(cam, {u"sync"_s});
    EXPECT_EQ(third.out, u"saved 0, failed 0, skipped 2\n"_s);
    // A third sync asks about neither file.
    EXPECT_EQ(recordingRequests(cam, day, before), QStringList());
}

// The three cases differ only in this computer's day at the first sync; the test expects the same
// outcome from each and names each run after its case.
INSTANTIATE_TEST_SUITE_P(
    Clocks, StillRecordedTest,
    ::testing::Values(StillRecordedCase{"ThisComputerOnTheSameDay", u"20250612"_s},
                      // A computer whose day is over (another zone, a clock ahead) changes nothing.
                      StillRecordedCase{"ThisComputersDayIsOver", u"20250613"_s},
                      StillRecordedCase{"ThisComputerADayBehind", u"20250611"_s}),
    [](const auto& p) { return std::string(p.param.name); });

// A listing page without a Date (a small server's CGI listing) hides nothing: the camera's clock
// comes from the index, which carried one, and a second sync of a day that is over asks for no file.
TEST_F(CliTest, AListingWithoutADateLeavesTheCamerasClockToTheIndex)
{
    const QString day = u"20250612"_s;
    TestCard card;
    const QString snapshot = card.addSnapshot(day, u"070000"_s); // before the recordings: no end for them
    card.addDay(day, {2000, 3000});                              // 08:00-08:10, 08:10-08:20
    // The camera's clock is 21:00 of the recordings' day and today here is the day after, so both
    // recordings are over.
    FakeCam cam(card.root(), {u"--date"_s, u"2025-06-12 21:00:00"_s, u"--listing-no-date"_s});
    today = u"20250613"_s;
    const CliRun first = run(cam, {u"sync"_s, u"--snapshots"_s, u"both"_s});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // Two recordings and the snapshot are saved on the first sync.
    ASSERT_EQ(first.out, u"saved 3, failed 0, skipped 0\n"_s);

    const qsizetype before = cam.loggedRequests().size();
    // The second sync skips all three and asks for no .avi or .jpg, by GET or by HEAD.
    const CliRun second = run(cam, {u"sync"_s, u"--snapshots"_s, u"both"_s});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, u"saved 0, failed 0, skipped 3\n"_s);
    QStringList files;
    for (const LoggedRequest& r : cam.loggedRequests().mid(before)) {
        if (r.path.endsWith(u".avi"_s) || r.path.endsWith(u".jpg"_s)) {
            files << r.method + u' ' + r.path;
        }
    }
    EXPECT_EQ(files, QStringList());
    EXPECT_TRUE(QFileInfo::exists(local(snapshot)));
}

TEST_F(CliTest, SyncGoesOnAfterADayWhoseIndexBreaksOff)
{
    TestCard card;
    const QStringList a = card.addDay(u"20250608"_s, {1000});
    card.addDay(u"20250609"_s, {2000, 2100});
    const QStringList c = card.addDay(u"20250610"_s, {3000});
    // Only the index of 20250609 breaks off; the value after "=" belongs to the fake camera's
    // option.
    FakeCam cam(card.root(), {u"--reset"_s, u"/sd/20250609/recdata.db=100"_s});

    // One retry, then the run gives up on that day and goes on.
    const CliRun r = run(cam, {u"sync"_s, u"--retries"_s, u"1"_s});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // One recording from each of the other two days; the broken day's count as neither saved nor
    // failed, and that day gets no folder.
    EXPECT_EQ(r.out, u"saved 2, failed 0, skipped 0\n"_s);
    expectOneErrorLine(r, u"cannot fetch the index of 20250609"_s);
    for (const QString& path : a + c) {
        EXPECT_EQ(readFile(local(path)), card.contents(path));
    }
    EXPECT_FALSE(QFileInfo::exists(downloads() + u"/20250609"_s));
}

TEST_F(CliTest, SyncDoesNotBringBackWhatClearRemoved)
{
    TestCard card;
    // Today 20250612 and "Clear" 2 keep 20250610 to 20250612.
    card.addDay(u"20250608"_s, {100});
    card.addDay(u"20250609"_s, {100});
    const QStringList kept = card.addDay(u"20250610"_s, {100, 200});
    FakeCam cam(card.root());
    // One settings file, written anew before each run.
    const auto autoClear = [&](const QString& line) {
        return settings(cam.address(), u"admin"_s, u"admin"_s, line + u"\r\nClear=2\r\n"_s);
    };
    // Clear=2 alone, without the switch.
    const auto noAutoClear = [&] {
        return settings(cam.address(), u"admin"_s, u"admin"_s, u"Clear=2\r\n"_s);
    };
    const auto days = [&] { return QDir(downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };

    // Without the auto-clear, sync catches up on every day; clear then removes the old ones.
    EXPECT_EQ(run({u"--settings"_s, noAutoClear(), u"sync"_s}).exitCode, 0);
    EXPECT_EQ(days(), (QStringList{u"20250608"_s, u"20250609"_s, u"20250610"_s}));
    EXPECT_EQ(run({u"--settings"_s, noAutoClear(), u"clear"_s}).exitCode, 0);
    // Only 20250610 is left.
    EXPECT_EQ(days(), QStringList{u"20250610"_s});

    // The switch as people write it, or --days instead.
    for (const QString& how : {u"Auto_Clear=1"_s, u"Auto_Clear=true"_s, u"auto_clear = On"_s,
                               u"AUTO_CLEAR=YES"_s, u"--days 2"_s}) {
        SCOPED_TRACE(how.toStdString());
        // --days 2 goes on the command line with settings that lack the switch; every other case
        // writes the switch into the settings.
        const QStringList args =
            how.startsWith(u"--"_s)
                ? QStringList{u"--settings"_s, noAutoClear(), u"sync"_s, u"--days"_s, u"2"_s}
                : QStringList{u"--settings"_s, autoClear(how), u"sync"_s};
        const qsizetype before = recordingGets(cam).size();
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Said on stdout: a run that did what it is set up to do mails cron nothing.
        EXPECT_EQ(r.out, u"left out 2 day(s) up to 20250609, which clear removes after 2 days\n"
                         u"saved 0, failed 0, skipped 2\n"_s);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(days(), QStringList{u"20250610"_s});
        // No recording is fetched: the two old days are left out and 20250610's two files are
        // skipped.
        EXPECT_EQ(recordingGets(cam).size(), before);
    }
    for (const QString& path : kept) {
        EXPECT_EQ(readFile(local(path)), card.contents(path));
    }
}

TEST_F(CliTest, WhatClearRemovedStaysRemovedForEverySyncUntilSavedOnPurpose)
{
    TestCard card;
    // Today 20250612: clear --days 2 removes 20250609 and older.
    const QStringList old = card.addDay(u"20250608"_s, {100}) + card.addDay(u"20250609"_s, {100});
    card.addDay(u"20250610"_s, {100});
    card.addDay(u"20250611"_s, {100});
    FakeCam cam(card.root());
    const QString ini = settings(cam.address());
    const auto days = [&] { return QDir(downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    const QStringList recent = {u"20250610"_s, u"20250611"_s};

    // The recipe: clear from one timer, sync from another, neither told the other's days.
    EXPECT_EQ(run({u"--settings"_s, ini, u"sync"_s}).exitCode, 0);
    // clear --days 2 removes 20250608 and 20250609 and notes that it did, so later syncs leave
    // them out though no one tells them the days.
    const CliRun clear = run({u"--settings"_s, ini, u"clear"_s, u"--days"_s, u"2"_s});
    EXPECT_EQ(clear.exitCode, 0) << clear.err.toStdString();
    EXPECT_EQ(days(), recent);
    const QString leftOut =
        u"left out 2 day(s) up to 20250609, which an earlier clear removed (save DAY fetches one again)\n"_s;
    // Two syncs in a row: the note holds across runs and is not used up by the first.
    for (int i = 0; i < 2; ++i) {
        const qsizetype before = recordingGets(cam).size();
        const CliRun sync = run({u"--settings"_s, ini, u"sync"_s});
        EXPECT_EQ(sync.exitCode, 0) << sync.err.toStdString();
        EXPECT_EQ(sync.out, leftOut + u"saved 0, failed 0, skipped 2\n"_s);
        EXPECT_TRUE(sync.err.isEmpty()) << sync.err.toStdString();
        EXPECT_EQ(days(), recent);
        EXPECT_EQ(recordingGets(cam).size(), before);
    }

    // A cleared day fetched on purpose is kept; sync neither removes it nor brings back the others.
    const CliRun save = run({u"--settings"_s, ini, u"save"_s, u"20250608"_s});
    EXPECT_EQ(save.exitCode, 0) << save.err.toStdString();
    EXPECT_EQ(readFile(local(old[0])), card.contents(old[0]));
    const CliRun sync = run({u"--settings"_s, ini, u"sync"_s});
    EXPECT_EQ(sync.out, leftOut + u"saved 0, failed 0, skipped 2\n"_s);
    // 20250608, back from the save on purpose, stays; sync still leaves 20250609 out.
    EXPECT_EQ(days(), (QStringList{u"20250608"_s} + recent));

    // A dry run removes nothing and so notes nothing.
    QFile::remove(downloads() + u"/.camsd-cleared"_s);
    // With the note removed, and a dry run that notes nothing, sync fetches 20250609 again: saved
    // 1, and the files of the three other days skipped.
    EXPECT_EQ(run({u"--settings"_s, ini, u"clear"_s, u"--days"_s, u"1"_s, u"--dry-run"_s}).exitCode, 0);
    EXPECT_EQ(run({u"--settings"_s, ini, u"sync"_s}).out, u"saved 1, failed 0, skipped 3\n"_s);
}

TEST_F(CliTest, ARecordOfAnotherCameraVouchesForNothingAndAnOldOneIsAskedAboutOnce)
{
    // Counts the HEAD requests in the camera's whole log.
    const auto heads = [](const FakeCam& cam) {
        const QList<LoggedRequest> requests = cam.loggedRequests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const LoggedRequest& r) { return r.method == u"HEAD"; });
    };
    // Today's recordings on both cards: yesterday's are over for certain.
    TestCard first;
    first.addDay(Yesterday, {100, 200});
    first.addDay(Today, {100});
    // The same names, other recordings.
    TestCard second;
    const QStringList paths = second.addDay(Yesterday, {300, 400});
    second.addDay(Today, {100});
    FakeCam firstCam(first.root());
    FakeCam secondCam(second.root());

    const QStringList save = {u"save"_s, u"--skip-existing"_s};
    // The first camera's two files are saved and the day's record is written.
    EXPECT_EQ(run(firstCam, save).out, u"saved 2, failed 0, skipped 0\n"_s);
    // The folder moved to the second camera: its files are asked about, and fetched, not skipped.
    const CliRun moved = run(secondCam, save);
    EXPECT_EQ(moved.exitCode, 0) << moved.err.toStdString();
    // Fetched again although the local files have the same names.
    EXPECT_EQ(moved.out, u"saved 2, failed 0, skipped 0\n"_s);
    for (const QString& path : paths) {
        EXPECT_EQ(readFile(local(path)), second.contents(path));
    }

    // A record an earlier version wrote names no camera: asked about once, then trusted.
    const QString record = downloads() + u'/' + Yesterday + u"/.camsd-saved"_s;
    // Drops the record's first line, the one starting with "camera ", leaving a record that names
    // no camera.
    QByteArray text = readFile(record);
    ASSERT_TRUE(text.startsWith("camera ")) << text.toStdString();
    writeFile(record, text.mid(text.indexOf('\n') + 1));
    const qsizetype before = heads(secondCam);
    EXPECT_EQ(run(secondCam, save).out, u"saved 0, failed 0, skipped 2\n"_s);
    // Each of the two files is asked about once by HEAD, then trusted as whole,
    EXPECT_EQ(heads(secondCam), before + 2);
    EXPECT_EQ(run(secondCam, save).out, u"saved 0, failed 0, skipped 2\n"_s);
    // and on the next run it is not asked about at all.
    EXPECT_EQ(heads(secondCam), before + 2);
}

TEST_F(CliTest, AnIndexRecordWithANulInsideItsNameIsRefusedAndTheDayStillSaved)
{
    TestCard card;
    const QString a = card.addRecording(Yesterday, u"080000"_s, u"081000"_s, 100);
    const QString b = card.addRecording(Yesterday, u"081000"_s, u"082000"_s, 200);
    // Builds one raw index record: an 18-byte fixed prefix, then the name, padded with NULs to 144
    // bytes.
    const auto record = [](const QByteArray& name) -> QByteArray {
        const QByteArray bytes = "202506110800000600" + name;
        return bytes + QByteArray(144 - bytes.size(), '\0');
    };
    // Read on past its NUL, this one would be the first recording's name once more.
    const QByteArray joined = record(a.left(16).toLatin1() + '\0' + a.mid(16).toLatin1());
    // Records 1 and 3 are good; record 2's name is cut by a NUL after 16 characters, which makes
    // the NUL byte 35 of the record, with 18 prefix bytes and 16 name bytes before it.
    card.writeDayIndex(Yesterday, {record(a.toLatin1()), joined, record(b.toLatin1())});
    FakeCam cam(card.root());

    const CliRun r = run(cam, {u"save"_s});
    EXPECT_EQ(r.exitCode, 1);
    // The refused record counts as one failed file; the two good ones are saved.
    EXPECT_EQ(r.out, u"saved 2, failed 1, skipped 0\n"_s);
    expectOneErrorLine(
        r, u"the index of %1: refused record 2: a NUL byte at position 35 ends its name \"%2\""_s.arg(
               Yesterday, a.left(16)));
    EXPECT_EQ(readFile(local(a)), card.contents(a));
    EXPECT_EQ(readFile(local(b)), card.contents(b));

    const CliRun list = run(cam, {u"list"_s});
    // list prints the two good names and still ends with status 1 for the refused record.
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_EQ(list.out, a + u'\n' + b + u'\n');
    expectOneErrorLine(list, u"refused record 2"_s);
}

// kill -9 while the last recording of a day is on its way, from a camera that gives no sizes: the
// record already names the files saved before it, so the next sync fetches only what was not done.
TEST_F(CliTest, AKilledSyncKeepsTheRecordOfWhatItFinished)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {1000, 1100, 1200, 200000});
    // The last stalls on its first request until the client hangs up; HEAD tells no size.
    FakeCam cam(card.root(), {u"--head-no-length"_s, u"--stall"_s, paths[3] + u"=1000@1"_s});
    const QString ini = settings(cam.address());
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(CAMSD_CLI), {u"--settings"_s, ini, u"sync"_s});
    ASSERT_TRUE(p.waitForStarted(RunBoundMs));
    const QString record = downloads() + u'/' + Yesterday + u"/.camsd-saved"_s;
    // True once the record names the first three files; the fourth stalls, so it cannot be among
    // them.
    const auto recorded = [&] {
        const QByteArray text = QFileInfo::exists(record) ? readFile(record) : QByteArray();
        return std::all_of(paths.begin(), paths.begin() + 3,
                           [&](const QString& path) { return text.contains(fileName(path).toUtf8()); });
    };
    // Once the record names them, the program is killed with SIGKILL, which leaves it no chance to
    // tidy up or write anything more.
    ASSERT_TRUE(waitUntil(recorded)) << "the record never named the files saved";
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(RunBoundMs));

    const qsizetype before = cam.loggedRequests().size();
    const CliRun r = run(cam, {u"sync"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The record alone vouches for the first three, with no HEAD; only the fourth is fetched.
    EXPECT_EQ(r.out, u"saved 1, failed 0, skipped 3\n"_s);
    EXPECT_EQ(recordingRequests(cam, Yesterday, before), QStringList{u"GET "_s + fileName(paths[3])});
    for (const QString& path : paths) {
        EXPECT_EQ(readFile(local(path)), card.contents(path)) << path.toStdString();
    }
}

TEST_F(CliTest, AWorkFolderThatAKilledRunLeftIsRemovedAtTheNextStart)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Kept to be put back after the run, which looks for leftover work folders under TMPDIR.
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Makes a folder with a file in it, and a lock file when asked, as a run of camsd-cli would
    // leave it.
    const auto folder = [&](const QString& name, bool withLockFile) {
        EXPECT_TRUE(QDir().mkpath(temp.filePath(name)));
        writeFile(temp.filePath(name + u"/listing.html"_s), "x");
        if (withLockFile) {
            writeFile(temp.filePath(name + u'/' + QLatin1StringView(FolderLock::FileName)), {});
        }
    };
    folder(u"camsd-cli-killed"_s, true);
    folder(u"camsd-cli-starting"_s, false); // a run that has not locked its folder yet
    folder(u"camsd-cli-running"_s, true);
    // Held by this test, as a run still under way would hold it.
    FolderLock running(temp.filePath(u"camsd-cli-running"_s));
    ASSERT_EQ(running.tryLock(), LockState::Held);
    folder(u"other-program"_s, true);

    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    const CliRun r = run(cam, {u"days"_s});
    // TMPDIR is put back right after the run, before any check.
    qputenv("TMPDIR", tmpBefore);
    // Only "camsd-cli-killed", whose lock no one holds, may go; the folder without a lock, the
    // held one and the other program's stay.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The run's own folder is gone as well.
    EXPECT_EQ(QDir(temp.path())
                  .entryList({u"camsd-cli-*"_s, u"other-*"_s}, QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{u"camsd-cli-running"_s, u"camsd-cli-starting"_s, u"other-program"_s}));
}

TEST_F(CliTest, SyncAgainstTheDemoCardSavesEveryRecordingOnce)
{
    QTemporaryDir demo;
    ASSERT_TRUE(demo.isValid());
    // The fake camera serves a demo card from this folder, which the test then walks to know what
    // the sync should save.
    FakeCam cam({}, {u"--demo"_s, demo.path()});

    const CliRun first = run(cam, {u"sync"_s});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    QStringList recordings;
    QDirIterator it(demo.path(), {u"*.avi"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(demo.path()).relativeFilePath(path); // <day>/record000/<name>
        recordings.append(relative);
        // Each .avi must land in the folder of its day, the first eight characters of its path
        // below the card.
        EXPECT_EQ(readFile(downloads() + u'/' + relative.left(8) + u'/' + QFileInfo(path).fileName()),
                  readFile(path))
            << relative.toStdString();
    }
    ASSERT_FALSE(recordings.isEmpty());
    // Every recording is saved once and fetched once.
    EXPECT_EQ(first.out, u"saved %1, failed 0, skipped 0\n"_s.arg(recordings.size()));
    EXPECT_EQ(recordingGets(cam).size(), recordings.size());

    const CliRun second = run(cam, {u"sync"_s});
    EXPECT_EQ(second.exitCode, 0);
    // The second sync skips them all and fetches nothing more.
    EXPECT_EQ(second.out, u"saved 0, failed 0, skipped %1\n"_s.arg(recordings.size()));
    EXPECT_EQ(recordingGets(cam).size(), recordings.size());
}

TEST_F(CliTest, AStoppedCameraExitsWithStatusThree)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    const QString ini = settings(cam.address());
    // Stopped after its address went into the settings, so the settings name a port where no one
    // answers.
    cam.stop();

    for (const QString& command : {u"list"_s, u"save"_s, u"days"_s, u"sync"_s}) {
        SCOPED_TRACE(command.toStdString());
        const CliRun r = run({u"--settings"_s, ini, command});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(r.out.isEmpty());
        expectOneErrorLine(r, u"cannot reach the camera"_s);
    }
    // Nothing was written, not even a day folder.
    EXPECT_TRUE(QDir(downloads()).isEmpty());
}

TEST_F(CliTest, TheLoginWorksWithBasicAndDigestAndAWrongPasswordExitsWithStatusThree)
{
    // Characters that would break an address if the password went into one unencoded.
    const QString password = u"Pa55:w@rd/#%x"_s;
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100, 200});
    for (const bool digest : {false, true}) {
        SCOPED_TRACE(digest ? "digest" : "basic");
        QStringList args{u"--user"_s, u"op"_s, u"--password"_s, password};
        if (digest) {
            args.append(u"--digest"_s);
        }
        FakeCam cam(card.root(), args);
        // The settings carry the right user and a wrong password.
        const QString ini = settings(cam.address(), u"op"_s, u"not-it"_s);

        for (const QString& command : {u"list"_s, u"save"_s, u"days"_s, u"sync"_s}) {
            SCOPED_TRACE(command.toStdString());
            // Each command stops at the refused login with status 3, and the wrong password is
            // printed nowhere.
            const CliRun wrong = run({u"--settings"_s, ini, command});
            EXPECT_EQ(wrong.exitCode, 3);
            expectOneErrorLine(wrong, u"the camera refused the user name or password"_s);
            EXPECT_FALSE(QString(wrong.out + wrong.err).contains(u"not-it"_s));
        }
        EXPECT_TRUE(QDir(downloads()).isEmpty());

        // The right password, from a file, replaces the settings' one.
        const QStringList right{u"--settings"_s, ini, u"--password-file"_s, passwordFile(password)};
        const CliRun list = run(right + QStringList{u"list"_s});
        EXPECT_EQ(list.out, paths.join(u'\n') + u'\n');
        const CliRun save = run(right + QStringList{u"save"_s});
        EXPECT_EQ(save.exitCode, 0) << save.err.toStdString();
        // The size check before skipping sends the login as well.
        const CliRun skip = run(right + QStringList{u"save"_s, u"--skip-existing"_s});
        EXPECT_EQ(skip.out, u"saved 0, failed 0, skipped 2\n"_s);
        // Neither the password nor its first four characters appear in any output, so a cut or
        // partly encoded form would fail the check too.
        for (const CliRun& r : {list, save, skip}) {
            EXPECT_FALSE(QString(r.out + r.err).contains(password));
            EXPECT_FALSE(QString(r.out + r.err).contains(u"Pa55"_s));
        }
        // Emptied so that the digest pass starts like the basic one.
        QDir(downloads()).removeRecursively();
        QDir().mkpath(downloads());
    }
}

TEST_F(CliTest, ThePasswordIsNeverPrintedInMessages)
{
    // The camera rejects every file: the messages name addresses, never with the login in them.
    const QString password = u"Zq9-secret"_s;
    TestCard card;
    card.addDay(Yesterday, {100});
    // Every recording of yesterday is answered with 500, so the runs print errors that name
    // addresses; 19990101 has no index on the card, which gives yet another error.
    FakeCam cam(card.root(), {u"--user"_s, u"admin"_s, u"--password"_s, password, u"--status"_s,
                              u"/sd/"_s + Yesterday + u"/record000/*=500"_s});
    const QString ini = settings(cam.address(), u"admin"_s, password);
    for (const QStringList& args : {QStringList{u"save"_s}, QStringList{u"sync"_s}, QStringList{u"list"_s},
                                    QStringList{u"days"_s}, QStringList{u"save"_s, u"19990101"_s}}) {
        const CliRun r = run(QStringList{u"--settings"_s, ini} + args);
        // The password appears in no output of any of the five runs.
        EXPECT_FALSE(QString(r.out + r.err).contains(password)) << QString(r.out + r.err).toStdString();
    }
}

TEST_F(CliTest, NamesFromTheCameraThatLeaveTheFolderOrTheCameraAreNeverUsed)
{
    TestCard card;
    const QStringList good = card.addDay(Yesterday, {100});
    const QString start = Yesterday + u"080000"_s;
    const QString badEntries[] = {
        u"/sd/../../../../tmp/escape.avi"_s,   // day folder "../../.."
        u"/sd/"_s + Yesterday + u"/.."_s,      // file name ".."
        u"@evilhost1234567/record000/a.avi"_s, // moves the address to another host
        u"//127.0.0.2:1/record000/b.avi"_s,    // a network-path reference
    };
    // One good record, then each bad entry with the same start time.
    QList<QByteArray> records{dayIndexRecordFor(good[0])};
    for (const QString& entry : badEntries) {
        records.append(dayIndexRecord(start, 60, entry));
    }
    card.writeDayIndex(Yesterday, records);
    FakeCam cam(card.root());

    const CliRun r = run(cam, {u"save"_s});
    EXPECT_EQ(r.exitCode, 1);
    // Each of the four refusals counts as a failed file; the good one is saved.
    EXPECT_EQ(r.out, u"saved 1, failed 4, skipped 0\n"_s);
    for (const QString& entry : badEntries) {
        EXPECT_TRUE(r.err.contains(u"refused "_s + entry)) << entry.toStdString();
    }
    // Only the index and the good file were asked for, and only the good file was written.
    QStringList requested;
    for (const LoggedRequest& req : cam.loggedRequests()) {
        requested.append(req.path);
    }
    EXPECT_EQ(requested, (QStringList{u"/sd/"_s + Yesterday + u"/recdata.db"_s, good[0]}));
    // The whole work folder holds only the settings, the lock, the day's record and the good file:
    // nothing was written outside the download folder.
    EXPECT_EQ(filesBelow(work.path()),
              (QStringList{u"camsd.ini"_s, u"dl/.camsd-lock"_s, u"dl/"_s + Yesterday + u"/.camsd-saved"_s,
                           u"dl/"_s + Yesterday + u'/' + fileName(good[0])}));
}

TEST_F(CliTest, ClearNamesEveryDayFolderItCouldNotRemoveAndExitsWithStatusOne)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may remove anything";
    }
    writeFile(downloads() + u"/20250501/a.avi"_s, "x");
    writeFile(downloads() + u"/20250502/a.avi"_s, "x");
    const QString locked = downloads() + u"/20250502"_s;
    // Read and enter only: the file in this folder cannot be removed.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString ini = settings(u"127.0.0.1:1"_s, u"admin"_s, u"admin"_s, u"Clear=2\r\n"_s);
    const CliRun r = run({u"--settings"_s, ini, u"clear"_s});
    // Write access is given back right away, so the temporary folder can be removed after the
    // test.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(r.exitCode, 1);
    // The removable day is still printed and removed; only the locked one fails.
    EXPECT_EQ(r.out, downloads() + u"/20250501\n"_s);
    EXPECT_TRUE(r.err.contains(u"cannot clear the day folder "_s + locked +
                               u": cannot remove a.avi: Permission denied"_s))
        << r.err.toStdString();
}

TEST_F(CliTest, ANameWithBlanksIsFetchedAndSavedUnderItsName)
{
    TestCard card;
    const QString path = u"/sd/"_s + Yesterday + u"/record000/front door 1.avi"_s;
    card.writeFile(Yesterday + u"/record000/front door 1.avi"_s, "the recording");
    // The index names a path with blanks, which must be asked for and saved under exactly that
    // name.
    card.writeDayIndex(Yesterday, {dayIndexRecord(Yesterday + u"080000"_s, 60, path)});
    FakeCam cam(card.root());
    const CliRun r = run(cam, {u"save"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"saved 1, failed 0, skipped 0\n"_s);
    EXPECT_EQ(readFile(downloads() + u'/' + Yesterday + u"/front door 1.avi"_s), "the recording");
}

TEST_F(CliTest, ADayFolderThatCannotBeMadeIsNamedWithTheSystemsReason)
{
    TestCard card;
    card.addDay(Yesterday, {100, 200});
    // A file where the day folder belongs makes the folder impossible to create.
    writeFile(downloads() + u'/' + Yesterday, "a file where the day folder would go");
    FakeCam cam(card.root());
    const CliRun r = run(cam, {u"save"_s});
    EXPECT_EQ(r.exitCode, 1);
    // Both files fail, and neither is asked for.
    EXPECT_EQ(r.out, u"saved 0, failed 2, skipped 0\n"_s);
    EXPECT_TRUE(
        r.err.contains(u"cannot create the folder "_s + downloads() + u'/' + Yesterday + u": File exists"_s))
        << r.err.toStdString();
    EXPECT_TRUE(recordingGets(cam).isEmpty());
}

// Only the day being saved, and only plain names of it: an entry of another day, of another
// folder of the card or of no day at all, a marker file, a name given twice.
TEST_F(CliTest, SaveFetchesOnlyTheDaysOwnEntriesIntoItsDayFolder)
{
    TestCard card;
    const QStringList good = card.addDay(Yesterday, {100, 200});
    const QStringList other = card.addDay(u"20250610"_s, {300});
    card.writeFile(u"Pictures/notes.txt"_s, "camera notes");
    card.writeFile(u"abc"_s, "abc");
    card.writeFile(Yesterday + u"/.keep"_s, "");
    card.writeFile(Yesterday + u"/record001/"_s + fileName(good[0]), "a second of that name");
    const QString twice = u"/sd/"_s + Yesterday + u"/record001/"_s + fileName(good[0]);
    const QString start = Yesterday + u"080000"_s;
    const QStringList badEntries{other[0], u"/sd/Pictures/notes.txt"_s, u"/abc"_s,
                                 u"/sd/"_s + Yesterday + u"/.keep"_s, twice};
    QList<QByteArray> records{dayIndexRecordFor(good[0])};
    for (const QString& entry : badEntries) {
        records.append(dayIndexRecord(start, 60, entry));
    }
    records.append(dayIndexRecordFor(good[1]));
    card.writeDayIndex(Yesterday, records);
    // The user's own files in the download folder stay as they are.
    writeFile(downloads() + u"/Pictures/notes.txt"_s, "mine");
    writeFile(downloads() + u"/20250610/"_s + fileName(other[0]), "kept");
    FakeCam cam(card.root());

    // The day is given by name.
    const CliRun r = run(cam, {u"save"_s, Yesterday});
    EXPECT_EQ(r.exitCode, 1);
    // The two good files saved, and each of the five bad entries a failure.
    EXPECT_EQ(r.out, u"saved 2, failed 5, skipped 0\n"_s);
    for (const QString& entry : badEntries) {
        EXPECT_TRUE(r.err.contains(u"refused "_s + entry + u": "_s)) << entry.toStdString();
    }
    EXPECT_TRUE(r.err.contains(u"not eight digits"_s));
    EXPECT_TRUE(r.err.contains(u"begins with \".\""_s));
    EXPECT_TRUE(r.err.contains(u"not to "_s + Yesterday));
    // The name given twice may be told in either wording.
    EXPECT_TRUE(r.err.contains(u"already"_s) || r.err.contains(u"earlier entry"_s));
    // The only dot files are camsd's own record of what it saved whole and its lock.
    EXPECT_EQ(filesBelow(work.path()),
              (QStringList{u"camsd.ini"_s, u"dl/.camsd-lock"_s, u"dl/20250610/"_s + fileName(other[0]),
                           u"dl/"_s + Yesterday + u"/.camsd-saved"_s,
                           u"dl/"_s + Yesterday + u'/' + fileName(good[0]),
                           u"dl/"_s + Yesterday + u'/' + fileName(good[1]), u"dl/Pictures/notes.txt"_s}));
    EXPECT_EQ(readFile(downloads() + u"/Pictures/notes.txt"_s), "mine");
    EXPECT_EQ(readFile(local(good[0])), card.contents(good[0]));
    EXPECT_EQ(recordingGets(cam), (QStringList{good[0], good[1]}));
}

TEST_F(CliTest, ClearRemovesOldDayFoldersAndKeepsMarkedOnes)
{
    // Today 20250612 and "Clear" 2 keep 20250610 to 20250612.
    const QStringList days{u"20250612"_s, u"20250610"_s, u"20250609"_s, u"20250601"_s, u"20250501"_s};
    for (const QString& day : days) {
        writeFile(downloads() + u'/' + day + u"/a.avi"_s, "x");
    }
    // The .keep file marks 20250601 to be kept, though it is older than the cut.
    writeFile(downloads() + u"/20250601/.keep"_s, {});
    writeFile(downloads() + u"/notes/a.txt"_s, "x");
    const QString ini = settings(u"127.0.0.1:1"_s, u"admin"_s, u"admin"_s, u"Clear=2\r\n"_s);
    // The folders to remove, one per line, oldest first; the dry run and the real one print the
    // same.
    const QString old = downloads() + u"/20250501\n"_s + downloads() + u"/20250609\n"_s;
    const auto remaining = [&] { return QDir(downloads()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    const QStringList all = remaining();

    const CliRun dry = run({u"--settings"_s, ini, u"clear"_s, u"--dry-run"_s});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.out, old);
    // The dry run removes nothing.
    EXPECT_EQ(remaining(), all);

    const CliRun real = run({u"--settings"_s, ini, u"clear"_s});
    EXPECT_EQ(real.exitCode, 0);
    EXPECT_EQ(real.out, old);
    // "notes" is no day and is left alone.
    EXPECT_EQ(remaining(), (QStringList{u"20250601"_s, u"20250610"_s, u"20250612"_s, u"notes"_s}));

    // --days replaces the settings' value.
    const CliRun one = run({u"--settings"_s, ini, u"clear"_s, u"--days"_s, u"1"_s});
    // --days 1 keeps 20250611 and 20250612, so 20250610 goes now.
    EXPECT_EQ(one.out, downloads() + u"/20250610\n"_s);
    EXPECT_EQ(remaining(), (QStringList{u"20250601"_s, u"20250612"_s, u"notes"_s}));
}

// Runs the program with its stderr on a pseudo-terminal; returns what the terminal received.
QByteArray runOnTerminal(const QStringList& args, const QProcessEnvironment& env, int& exitCode)
{
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 24;
    // A pseudo-terminal 200 columns wide; if none can be opened the test fails and nothing is
    // returned.
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty: " << errno;
        return {};
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray screen;
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
            screen.append(buffer, n);
        }
    };
    QProcess p;
    p.setProcessEnvironment(env);
    // Only the child's stderr is the terminal; its stdout stays a pipe, so the summary line never
    // reaches the screen.
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, drain);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start(QStringLiteral(CAMSD_CLI), args);
    ::close(slave);
    // Waits for the program's exit or the run bound, whichever comes first, while the notifier
    // drains the terminal as output arrives.
    if (p.state() != QProcess::NotRunning) {
        QTimer::singleShot(RunBoundMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A last drain picks up what arrived after the final notification.
    drain();
    ::close(master);
    // -1 while the program still runs after the bound.
    exitCode = p.state() == QProcess::NotRunning ? p.exitCode() : -1;
    return screen;
}

TEST_F(CliTest, AProgressLineIsRedrawnOnATerminalOnly)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {5000, 6000});
    FakeCam cam(card.root());
    int exitCode = -1;
    const QByteArray screen =
        runOnTerminal({u"--settings"_s, settings(cam.address()), u"save"_s}, environment(), exitCode);
    EXPECT_EQ(exitCode, 0);
    // Each file is drawn after a carriage return: the day, its number out of two, then its name.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(screen.contains(
            u"\r%1: file %2 of 2  %3"_s.arg(Yesterday).arg(i + 1).arg(fileName(paths[i])).toUtf8()))
            << screen.toStdString();
    }
    // The line is erased at the end, so the summary starts on a clean line.
    EXPECT_TRUE(screen.endsWith("\r\x1b[K")) << screen.toStdString();
    // No line feed reaches the terminal: the summary goes to stdout, which is not on it.
    EXPECT_FALSE(screen.contains('\n'));
}

TEST_F(CliTest, AStopDuringATransferLeavesNoPartialFile)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {200, 400 * 1024});
    // The second file, of 400 KiB, is served slowly, so it is still on its way when the stop
    // comes.
    FakeCam cam(card.root(), {u"--slow"_s, paths[1] + u"=20000"_s});
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(CAMSD_CLI), {u"--settings"_s, settings(cam.address()), u"save"_s});
    ASSERT_TRUE(p.waitForStarted(RunBoundMs));

    // Wait until the slow file is on its way: its partial file is there.
    const QString day = downloads() + u'/' + Yesterday;
    // Hidden files of the day folder whose names hold the slow file's: its partial file while it
    // is on its way.
    const auto partials = [&] {
        return QDir(day).entryList(QDir::Files | QDir::Hidden).filter(fileName(paths[1]));
    };
    const QDeadlineTimer deadline(RunBoundMs);
    while (partials().isEmpty() && !deadline.hasExpired() && p.state() == QProcess::Running) {
        QThread::msleep(10);
    }
    ASSERT_FALSE(partials().isEmpty());
    // SIGTERM, as a service manager sends it.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(RunBoundMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"interrupted"_s));
    // The closing line counts what was done; the file that was stopped did not fail.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), u"saved 1, failed 0, skipped 0\n"_s);
    // The first file stays; of the second nothing is left.
    EXPECT_EQ(QDir(day).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u".camsd-saved"_s, fileName(paths[0])}));
}

TEST_F(CliTest, AStopWhileTheIndexIsFetchedIsNoUnreachableCamera)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    const QString index = u"/sd/"_s + Yesterday + u"/recdata.db"_s;
    // The index stalls, so the stop arrives while the run still waits for it.
    FakeCam cam(card.root(), {u"--stall"_s, index + u"=10"_s});
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(CAMSD_CLI), {u"--settings"_s, settings(cam.address()), u"save"_s});
    ASSERT_TRUE(p.waitForStarted(RunBoundMs));
    // The first request, the index, has reached the camera.
    ASSERT_TRUE(cam.waitForRequests(1, std::chrono::milliseconds(RunBoundMs)));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(RunBoundMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), u"camsd-cli: interrupted\n"_s);
    // A stopped run ends with its line as every run does, though it counted nothing.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), u"saved 0, failed 0, skipped 0\n"_s);
    // Nothing was written.
    EXPECT_TRUE(QDir(downloads()).isEmpty());
}

TEST_F(CliTest, AStopDuringASizeCheckThatNeverAnswersEndsWithinASecond)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100});
    writeFile(local(paths[0]), card.contents(paths[0])); // not saved by camsd-cli: its size is asked
    // The fake camera never answers a HEAD.
    FakeCam cam(card.root(), {u"--head-hang"_s});
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(CAMSD_CLI),
            {u"--settings"_s, settings(cam.address()), u"save"_s, u"--skip-existing"_s});
    ASSERT_TRUE(p.waitForStarted(RunBoundMs));
    const auto headAsked = [&] {
        for (const LoggedRequest& r : cam.loggedRequests()) {
            if (r.method == u"HEAD") {
                return true;
            }
        }
        return false;
    };
    const QDeadlineTimer deadline(RunBoundMs);
    while (!headAsked() && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(headAsked());
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    // The second starts with the signal; the HEAD would never end the run, so only the stop can.
    QDeadlineTimer second(1000);
    ASSERT_TRUE(p.waitForFinished(RunBoundMs));
    EXPECT_FALSE(second.hasExpired());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"interrupted"_s));
}

TEST_F(CliTest, AFileSizeLimitFailsTheFileLikeAFullDiskWithNothingLeft)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {1000, 300 * 1024});
    FakeCam cam(card.root());
    QProcess p;
    p.setProcessEnvironment(environment());
    // ulimit -f counts blocks of 512 bytes: 100 KiB, less than the second recording.
    p.start(u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 200 && exec \"$0\" \"$@\""_s, QStringLiteral(CAMSD_CLI),
                           u"--settings"_s, settings(cam.address()), u"save"_s});
    ASSERT_TRUE(p.waitForFinished(RunBoundMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit); // not killed by SIGXFSZ
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), u"saved 1, failed 1, skipped 0\n"_s);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"File too large"_s));
    const QString day = downloads() + u'/' + Yesterday;
    // The cut file leaves nothing: only the record and the first file remain.
    EXPECT_EQ(QDir(day).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u".camsd-saved"_s, fileName(paths[0])}));
}

// On a real small disk: a tmpfs of 3 MiB over the download folder, in a mount namespace of its own.
TEST_F(CliTest, KeepFreeStopsSavingBeforeASmallDiskFillsAndLeavesNoPartial)
{
    // Mounting a tmpfs needs root; a mount namespace keeps it from the rest of the system.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a tmpfs of 3 MiB needs root (unshare -m and mount)";
    }
    if (QProcess::execute(u"unshare"_s, {u"-m"_s, u"true"_s}) != 0) {
        GTEST_SKIP() << "unshare -m is not allowed here";
    }
    TestCard card;
    // Four files of 800 KiB on 3 MiB with 1 MiB to keep free: 3072 KiB less two files leaves 1472
    // KiB, and a third would leave about 672 KiB, so the test expects exactly two saved.
    const QStringList paths = card.addDay(Yesterday, {800 * 1024, 800 * 1024, 800 * 1024, 800 * 1024});
    FakeCam cam(card.root());
    const QString copy = work.filePath(u"copy"_s);
    // The disk is gone with the namespace: what it held is told, and copied out, from inside.
    const QString script = uR"sh(dir=$1 copy=$2; shift 2
mount -t tmpfs -o size=3m tmpfs "$dir" || exit 97
"$@"; echo "status $?"
echo "free $(df -B1 --output=avail "$dir" | tail -n 1)"
cp -a "$dir" "$copy")sh"_s;
    QProcess p;
    p.setProcessEnvironment(environment());
    // The script gets the folder to mount over and the place to copy to, then the program and its
    // arguments.
    p.start(u"unshare"_s,
            {u"-m"_s, u"/bin/sh"_s, u"-c"_s, script, u"sh"_s, downloads(), copy, QStringLiteral(CAMSD_CLI),
             u"--settings"_s, settings(cam.address()), u"--keep-free"_s, u"1M"_s, u"save"_s});
    ASSERT_TRUE(p.waitForFinished(RunBoundMs));
    // The script's own status, that of its last step, the copy; the program's status comes in its
    // "status" line.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList told = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    EXPECT_TRUE(told.contains(u"saved 2, failed 2, skipped 0"_s)) << told.join(u'|').toStdString();
    EXPECT_TRUE(told.contains(u"status 1"_s)) << told.join(u'|').toStdString();
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    // One "nearly full" message for each of the two files left unsaved.
    EXPECT_EQ(errors.count(u"the disk is nearly full ("_s), 2) << errors.toStdString();
    const QString freeLine = told.filter(QRegularExpression(u"^free "_s)).value(0);
    // The free space left on the small disk is at least the 1 MiB kept free.
    EXPECT_GE(freeLine.mid(5).trimmed().toLongLong(), 1024 * 1024) << freeLine.toStdString();
    EXPECT_EQ(filesBelow(copy + u'/' + Yesterday),
              (QStringList{u".camsd-saved"_s, fileName(paths[0]), fileName(paths[1])}));
    EXPECT_EQ(readFile(copy + u'/' + Yesterday + u'/' + fileName(paths[1])), card.contents(paths[1]));
}

TEST_F(CliTest, ACameraThatTakesOneConnectionGetsEveryFileAndOneNotice)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {40000, 41000, 42000, 43000, 44000, 45000});
    // The camera takes one connection at a time, with 20 ms latency, while the run asks for four.
    FakeCam cam(card.root(), {u"--max-connections"_s, u"1"_s, u"--latency"_s, u"20"_s});
    const CliRun r = run(cam, {u"--connections"_s, u"4"_s, u"save"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"saved 6, failed 0, skipped 0\n"_s);
    // The refused connection is told once, not once per file or connection.
    EXPECT_EQ(r.err.count(u"refused another connection"_s), 1) << r.err.toStdString();
    for (const QString& path : paths) {
        EXPECT_EQ(readFile(local(path)), card.contents(path)) << path.toStdString();
    }
}

TEST_F(CliTest, APasswordFileGivesItsFirstLineInTheFormsToolsWrite)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root(), {u"--user"_s, u"admin"_s, u"--password"_s, u"pw"_s});
    const QString ini = settings(cam.address(), u"admin"_s, u"wrong"_s);
    struct Case
    {
        QByteArray contents;
        int exitCode;
    };
    // The password is the first line, up to LF, CR LF or a lone CR; an empty first line is an
    // empty password and status 2, even when "pw" follows a leading CR.
    const Case cases[] = {
        {"pw\n", 0}, {"pw", 0}, {"pw\r\n", 0}, {"pw\nsecond line\n", 0}, {"pw\r", 0},
        {"\n", 2},   {"", 2},   {"\r\n", 2},   {"pw\rsecond line\r", 0}, {"\rpw\r", 2},
    };
    const QString file = work.filePath(u"password"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents.toStdString());
        writeFile(file, c.contents);
        const CliRun r = run({u"--settings"_s, ini, u"--password-file"_s, file, u"days"_s});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(r.out, Yesterday + u'\n');
        } else {
            expectOneErrorLine(r, u"the password file "_s + file + u" is empty"_s);
        }
    }
}

// A switch that reads as neither on nor off stops the run rather than taking it as off.
TEST_F(CliTest, ASwitchInTheSettingsThatIsNeitherOnNorOffIsAUsageError)
{
    // One unclear value for each of three switches.
    for (const QString& line : {u"Auto_Clear=maybe"_s, u"Keyring=enabled"_s, u"AVIJPG=1.0"_s}) {
        SCOPED_TRACE(line.toStdString());
        const QString ini = settings(u"127.0.0.1:1"_s, u"admin"_s, u"admin"_s, line + u"\r\n"_s);
        const CliRun r = run({u"--settings"_s, ini, u"sync"_s});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Key and value split at the first '='; section(1) keeps anything after a later '='.
        const QString key = line.section(u'=', 0, 0);
        const QString value = line.section(u'=', 1);
        expectOneErrorLine(
            r, u"\"%1\" in the settings is \"%2\": it wants true or false (or yes/no, on/off, 1/0)"_s.arg(
                   key, value));
    }
}

// The window clamps a stored "Clear" it cannot use; an unattended clear must not guess how many
// days to keep.
TEST_F(CliTest, AClearSettingThatIsNoDayCountIsAUsageErrorOfClearAlone)
{
    // An old day folder that any clear reaching it would list.
    writeFile(downloads() + u"/20250501/a.avi"_s, "x");
    // Each value is outside 1 to 365 or no whole number; the empty value counts too.
    for (const QString& value : {u"30x"_s, u"0"_s, u"-5"_s, u""_s, u"366"_s, u"1.5"_s}) {
        SCOPED_TRACE(value.toStdString());
        const QString ini = settings(u"127.0.0.1:1"_s, u"admin"_s, u"admin"_s, u"Clear=%1\r\n"_s.arg(value));
        const CliRun dry = run({u"--settings"_s, ini, u"clear"_s, u"--dry-run"_s});
        EXPECT_EQ(dry.exitCode, 2);
        EXPECT_TRUE(dry.out.isEmpty());
        expectOneErrorLine(
            dry, u"\"Clear\" in the settings is \"%1\": it wants a whole number from 1 to 365"_s.arg(value));
        // --days replaces the value, which then does not matter.
        const CliRun days = run({u"--settings"_s, ini, u"clear"_s, u"--dry-run"_s, u"--days"_s, u"3"_s});
        // Status 0, though the invalid Clear is still in the settings.
        EXPECT_EQ(days.exitCode, 0) << days.err.toStdString();
        EXPECT_EQ(days.out, downloads() + u"/20250501\n"_s);
    }
    // Within the range, and without the key (5 days), it is used.
    for (const QString& extra : {u"Clear=365\r\n"_s, u""_s}) {
        const CliRun r = run({u"--settings"_s, settings(u"127.0.0.1:1"_s, u"admin"_s, u"admin"_s, extra),
                              u"clear"_s, u"--dry-run"_s});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, extra.isEmpty() ? downloads() + u"/20250501\n"_s : QString());
    }
}

// A timer's sync and a save by hand in one folder would share the partial files.
TEST_F(CliTest, WithNoWaitARunEndsAtOnceWhileAnotherHoldsTheFolder)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    writeFile(downloads() + u"/20250501/a.avi"_s, "x");
    // Held by this test for the whole run, as another run would hold it.
    FolderLock other(downloads());
    ASSERT_EQ(other.tryLock(), LockState::Held);
    const QStringList before = filesBelow(downloads());

    for (const QStringList& args :
         {QStringList{u"save"_s}, QStringList{u"sync"_s}, QStringList{u"clear"_s}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun r = run(cam, args + QStringList{u"--no-wait"_s});
        // Status 4 for each writing command, before the camera is asked.
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_TRUE(r.out.isEmpty());
        expectOneErrorLine(r, u"another run is writing to "_s + downloads() +
                                  u": not waiting for it (--no-wait)"_s);
    }
    // No request reached the camera, and no file changed.
    EXPECT_TRUE(cam.loggedRequests().isEmpty());
    EXPECT_EQ(filesBelow(downloads()), before);

    // A dry run writes nothing: it takes no lock and needs none.
    const CliRun dry = run(cam, {u"clear"_s, u"--dry-run"_s, u"--no-wait"_s});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.out, downloads() + u"/20250501\n"_s);
}

// Starts the built program and gathers its stderr as it comes through readyReadStandardError, so
// its waiting message can be read while it still runs; the destructor kills a program that still
// runs.
class WaitingRun
{
public:
    WaitingRun(const QProcessEnvironment& env, const QStringList& args)
    {
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err += QString::fromUtf8(m_process.readAllStandardError()); });
        m_process.start(QStringLiteral(CAMSD_CLI), args);
    }
    ~WaitingRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Until it says that it waits.
    bool waitForTheWait()
    {
        // True only if the message came and the program still runs; an early exit also ends the
        // wait, but gives false.
        return waitUntil([this] {
                   return m_err.contains(u"waiting for another run in"_s) ||
                          m_process.state() == QProcess::NotRunning;
               }) &&
               m_process.state() == QProcess::Running;
    }
    QProcess& process() { return m_process; }
    QString err()
    {
        // Takes in what has not been read yet before returning all gathered so far.
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        return m_err;
    }

private:
    QProcess m_process;
    QString m_err;
};

TEST_F(CliTest, ASecondRunWaitsForTheFolderAndGoesOnWhenItIsFree)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100, 200});
    FakeCam cam(card.root());
    // An optional, so reset can let go of the lock in the middle of the test.
    std::optional<FolderLock> other(std::in_place, downloads());
    ASSERT_EQ(other->tryLock(), LockState::Held);

    WaitingRun second(environment(), {u"--settings"_s, settings(cam.address()), u"save"_s});
    ASSERT_TRUE(second.waitForTheWait()) << second.err().toStdString();
    EXPECT_TRUE(cam.loggedRequests().isEmpty());
    // While waiting, the run has neither asked the camera nor made the day folder.
    EXPECT_FALSE(QFileInfo::exists(downloads() + u'/' + Yesterday));

    // Letting go of the lock lets the waiting run go on.
    other.reset();
    ASSERT_TRUE(second.process().waitForFinished(RunBoundMs));
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second.process().readAllStandardOutput()),
              u"saved 2, failed 0, skipped 0\n"_s);
    // The waiting message is the only line on stderr.
    EXPECT_EQ(second.err(), u"camsd-cli: waiting for another run in %1 to finish\n"_s.arg(downloads()));
    for (const QString& path : paths) {
        EXPECT_EQ(readFile(local(path)), card.contents(path));
    }

    // The lock is let go at the end: the next run does not wait.
    const CliRun third = run(cam, {u"save"_s, u"--skip-existing"_s, u"--no-wait"_s});
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
}

TEST_F(CliTest, AStopWhileWaitingForTheFolderEndsTheRunWithinASecond)
{
    FolderLock other(downloads());
    ASSERT_EQ(other.tryLock(), LockState::Held);
    writeFile(downloads() + u"/20250501/a.avi"_s, "x");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // clear needs no camera, so an unreachable address is enough; the lock is the only thing
        // it waits on.
        WaitingRun second(environment(), {u"--settings"_s, settings(u"127.0.0.1:1"_s), u"clear"_s});
        ASSERT_TRUE(second.waitForTheWait()) << second.err().toStdString();
        ::kill(static_cast<pid_t>(second.process().processId()), signal);
        // The second starts right after the signal above.
        const QDeadlineTimer aSecond(1000);
        ASSERT_TRUE(second.process().waitForFinished(RunBoundMs));
        EXPECT_FALSE(aSecond.hasExpired());
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 1);
        EXPECT_TRUE(second.err().endsWith(u"camsd-cli: interrupted\n"_s)) << second.err().toStdString();
        // The old day is still there: the stop came before clear had the folder.
        EXPECT_TRUE(QFileInfo::exists(downloads() + u"/20250501/a.avi"_s));
    }
}

// A day's recordings from hh:00 to the next hour, one an hour.
QStringList addHourly(TestCard& card, const QString& day, int from, int to)
{
    QStringList paths;
    for (int hour = from; hour < to; ++hour) {
        // Hour h as "hh0000", so from 6 to 8 gives 060000-070000 and 070000-080000; the last
        // argument, 1000 + hour, differs from hour to hour.
        const auto at = [](int h) -> QString { return u"%1"_s.arg(h, 2, 10, QChar(u'0')) + u"0000"_s; };
        paths.append(card.addRecording(day, at(hour), at(hour + 1), 1000 + hour));
    }
    return paths;
}

TEST_F(CliTest, SaveFromToSavesEveryRecordingThatOverlapsTheWindowIntoItsDayFolder)
{
    const QString dayBefore = u"20250610"_s;
    TestCard card;
    const QStringList before = addHourly(card, dayBefore, 6, 8); // 06-07, 07-08
    const QStringList last = addHourly(card, Yesterday, 6, 12);  // 06-07 ... 11-12
    FakeCam cam(card.root());

    // A window from 07:30 the day before to 07:30 yesterday.
    const CliRun r =
        run(cam, {u"save"_s, u"--from"_s, u"2025-06-10 07:30"_s, u"--to"_s, u"2025-06-11 07:30"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 07-08 the day before runs past 07:30; 07-08 yesterday starts before the end of the window.
    const QStringList wanted = {before[1], last[0], last[1]};
    // The closing line also counts entries whose name tells no time, here none.
    EXPECT_EQ(r.out, u"saved 3, failed 0, skipped 0, without a time span 0\n"_s);
    EXPECT_EQ(recordingGets(cam), wanted);
    for (const QString& path : wanted) {
        EXPECT_EQ(readFile(local(path)), card.contents(path)) << path.toStdString();
    }
    // Only the overlapping file lands in the day before's folder.
    EXPECT_EQ(QDir(downloads() + u'/' + dayBefore).entryList(QDir::Files), QStringList{fileName(before[1])});
}

TEST_F(CliTest, ListFromToPrintsTheRecordingsOfTheWindowAcrossMidnight)
{
    TestCard card;
    const QStringList before = {card.addRecording(u"20250610"_s, u"060000"_s, u"070000"_s, 100),
                                card.addRecording(u"20250610"_s, u"233000"_s, u"003000"_s, 100)};
    const QStringList last = addHourly(card, Yesterday, 6, 12);
    // A name that tells no time among the day's entries.
    QList<QByteArray> records;
    for (const QString& path : last) {
        records.append(dayIndexRecordFor(path));
    }
    // clip.avi's name tells no time.
    records.append(dayIndexRecord(u"20250611120000"_s, 60, u"/sd/20250611/record000/clip.avi"_s));
    card.writeDayIndex(Yesterday, records);
    FakeCam cam(card.root());

    struct Case
    {
        QString from, to;
        QStringList printed;
        bool leftOut; // the entry without a span was read and left out
    };
    const Case cases[] = {
        // In the folder of the day it started on.
        {u"2025-06-11T00:00"_s, u"2025-06-11T00:30"_s, {before[1]}, true},
        {u"2025-06-11 00:30:00"_s, u"2025-06-11 06:00:01"_s, {last[0]}, true},
        {u"2025-06-11 08:00:00"_s, u"2025-06-11 09:00:01"_s, {last[2], last[3]}, true},
        // Both ends: 05:00-06:00 touches the start of 06:00-07:00 and nothing else.
        {u"2025-06-09 00:00"_s, u"2025-06-10 06:00"_s, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.from + u" - "_s + c.to).toStdString());
        const CliRun r = run(cam, {u"list"_s, u"--from"_s, c.from, u"--to"_s, c.to});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.printed.isEmpty() ? QString() : c.printed.join(u'\n') + u'\n');
        EXPECT_EQ(r.err.contains(u"left out 1 recording(s) whose name tells no time span"_s), c.leftOut)
            << r.err.toStdString();
    }

    // save counts the entry in its closing line and never asks for it.
    const CliRun r =
        run(cam, {u"save"_s, u"--from"_s, u"2025-06-11 11:30"_s, u"--to"_s, u"2025-06-11 23:00"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"saved 1, failed 0, skipped 0, without a time span 1\n"_s);
    // Only 11:00 to 12:00 overlaps; clip.avi is counted and never fetched.
    EXPECT_EQ(recordingGets(cam), QStringList{last[5]});
}

// A folder of settings files as users leave them: CRLF and LF, with and without the last newline.
class CamerasTest : public CliTest
{
protected:
    void SetUp() override
    {
        // The fixture's own SetUp first, for the work and download folders.
        CliTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(cameras()));
    }

    QString cameras() const { return work.filePath(u"cameras"_s); }
    QString folderOf(const QString& name) const { return work.filePath(u"dl-"_s + name); }

    // Writes a settings file with the chosen line end, ending the last line or not; the camera's
    // download folder is made first.
    void addCamera(const QString& name, const QString& address, const QByteArray& newline, bool lastNewline)
    {
        ASSERT_TRUE(QDir().mkpath(folderOf(name)));
        const QStringList lines = {u"[IP_Cam]"_s, u"URL="_s + address, u"UserName=admin"_s,
                                   u"Version=admin"_s, u"Directory="_s + folderOf(name)};
        // The raw line end, "\r\n" or "\n", joins the lines.
        QByteArray text = lines.join(QString::fromLatin1(newline)).toUtf8();
        writeFile(cameras() + u'/' + name + u".ini"_s, lastNewline ? text + newline : text);
    }
};

TEST_F(CamerasTest, EveryCameraRunsUnderItsNameAndOneDownStopsNoOther)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100, 200});
    FakeCam cam(card.root());
    FakeCam gone(card.root());
    const QString closed = gone.address();
    gone.stop();
    addCamera(u"first"_s, cam.address(), "\r\n", true);
    addCamera(u"second"_s, closed, "\n", true);
    addCamera(u"third"_s, cam.address(), "\n", false);
    // A pipe where a settings file is expected must not hold the run up.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cameras() + u"/fifo.ini"_s).constData(), 0600), 0);
    writeFile(cameras() + u"/notes.txt"_s, "not a camera");
    const QString metrics = work.filePath(u"camsd.prom"_s);

    // One after another, so that the lines come in name order.
    const CliRun r =
        run({u"--cameras"_s, cameras(), u"--parallel"_s, u"1"_s, u"--metrics"_s, metrics, u"save"_s});
    // The worst status wins: one unreachable camera gives 3 although the others succeed.
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    for (const QString& name : {u"first"_s, u"third"_s}) {
        for (const QString& path : paths) {
            EXPECT_EQ(readFile(folderOf(name) + u'/' + Yesterday + u'/' + fileName(path)),
                      card.contents(path))
                << name.toStdString();
        }
    }
    EXPECT_EQ(r.out, u"first: saved 2, failed 0, skipped 0\nthird: saved 2, failed 0, skipped 0\n"_s);
    // One line for the fifo and one for the stopped camera; notes.txt is no settings file and
    // makes none.
    const QStringList errors = r.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(errors.size(), 2) << r.err.toStdString();
    // Errors come in name order too: fifo before second.
    EXPECT_TRUE(errors[0].startsWith(u"fifo: camsd-cli: "_s) && errors[0].contains(u"not a regular file"_s))
        << r.err.toStdString();
    EXPECT_TRUE(errors[1].startsWith(u"second: camsd-cli: cannot reach the camera"_s)) << r.err.toStdString();

    const QString text = QString::fromUtf8(readFile(metrics));
    EXPECT_TRUE(text.contains(u"camsd_last_success_timestamp_seconds{camera=\"first\"} "_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"camsd_last_success_timestamp_seconds{camera=\"third\"} "_s));
    // The unreachable camera has a run time but no success time.
    EXPECT_TRUE(text.contains(u"camsd_last_run_timestamp_seconds{camera=\"second\"} "_s));
    EXPECT_FALSE(text.contains(u"camsd_last_success_timestamp_seconds{camera=\"second\"}"_s));
    // Settings that cannot be read end the run before it begins: it is noted all the same, so
    // that an alert sees a camera that is never saved.
    EXPECT_TRUE(text.contains(u"camsd_last_run_timestamp_seconds{camera=\"fifo\"} "_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"camsd_last_success_timestamp_seconds{camera=\"fifo\"}"_s));
}

TEST_F(CamerasTest, TwoCamerasThatSaveIntoOneFolderAreRefusedBeforeEitherRuns)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    addCamera(u"front"_s, cam.address(), "\n", true);
    addCamera(u"yard"_s, cam.address(), "\n", true);
    // The same folder by another name: a link to the first camera's.
    ASSERT_TRUE(QFile::link(folderOf(u"front"_s), work.filePath(u"link"_s)));
    // yard.ini now saves into the link, which points to front's folder.
    writeFile(cameras() + u"/yard.ini"_s, u"[IP_Cam]\nURL=%1\nUserName=admin\nVersion=admin\nDirectory=%2\n"_s
                                              .arg(cam.address(), work.filePath(u"link"_s))
                                              .toUtf8());

    for (const QString& command : {u"sync"_s, u"save"_s, u"clear"_s}) {
        SCOPED_TRACE(command.toStdString());
        const CliRun r = run({u"--cameras"_s, cameras(), command});
        // Status 2 for every writing command, before either camera is asked.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        expectOneErrorLine(
            r, u"the settings files %1/front.ini and %1/yard.ini name the same download folder"_s.arg(
                   cameras()));
    }
    EXPECT_TRUE(cam.loggedRequests().isEmpty());
    EXPECT_TRUE(QDir(folderOf(u"front"_s)).isEmpty());
    // Looking at the cards writes nothing: allowed.
    EXPECT_EQ(run({u"--cameras"_s, cameras(), u"days"_s}).exitCode, 0);
}

// The same folder through a bind mount has another path and no link to resolve: the folders are
// compared as the system knows them. In a mount namespace of its own.
TEST_F(CamerasTest, TwoCamerasWhoseFoldersAreOneThroughABindMountAreRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a bind mount needs root (unshare -m and mount)";
    }
    if (QProcess::execute(u"unshare"_s, {u"-m"_s, u"true"_s}) != 0) {
        GTEST_SKIP() << "unshare -m is not allowed here";
    }
    addCamera(u"front"_s, u"http://127.0.0.1:9"_s, "\n", true);
    addCamera(u"yard"_s, u"http://127.0.0.1:9"_s, "\n", true);
    const QString bound = work.filePath(u"bound"_s);
    ASSERT_TRUE(QDir().mkpath(bound));
    writeFile(cameras() + u"/yard.ini"_s,
              u"[IP_Cam]\nURL=http://127.0.0.1:9\nUserName=admin\nVersion=admin\nDirectory=%1\n"_s.arg(bound)
                  .toUtf8());
    ASSERT_TRUE(QDir().mkpath(folderOf(u"front"_s) + u"/20200101"_s));
    QProcess p;
    p.setProcessEnvironment(environment());
    // Inside the namespace the shell bind-mounts front's folder on bound, then replaces itself
    // with camsd-cli; a failed mount exits 97, which does not match the expected 2.
    p.start(u"unshare"_s,
            {u"-m"_s, u"/bin/sh"_s, u"-c"_s, u"mount --bind \"$1\" \"$2\" || exit 97; shift 2; exec \"$@\""_s,
             u"sh"_s, folderOf(u"front"_s), bound, QStringLiteral(CAMSD_CLI), u"--cameras"_s, cameras(),
             u"clear"_s});
    ASSERT_TRUE(p.waitForFinished(RunBoundMs));
    EXPECT_EQ(p.exitCode(), 2);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(
        err,
        u"camsd-cli: the settings files %1/front.ini and %1/yard.ini name the same download folder "
        u"%2 (as %3): each camera needs a folder of its own\n"_s.arg(cameras(), folderOf(u"front"_s), bound)
            .toStdString());
    // The old day folder is still there: clear ran for neither camera.
    EXPECT_TRUE(QFileInfo(folderOf(u"front"_s) + u"/20200101"_s).isDir());
}

// A settings file whose name is no UTF-8 text is no path a listing gives: it is named, escaped, and
// fails, and the other cameras run.
TEST_F(CamerasTest, ASettingsFileWhoseNameIsNoUtf8TextFailsUnderItsEscapedName)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    addCamera(u"front"_s, cam.address(), "\n", true);
    // A name whose bytes are not UTF-8, so no QString can name the file.
    const QByteArray latin1Name = QFile::encodeName(cameras()) + "/caf\xe9\x1b.ini";
    const QByteArray text = "[IP_Cam]\nURL=" + cam.address().toUtf8() + "\nUserName=admin\nVersion=admin\n";
    // Written with open, since the name exists only as raw bytes; O_EXCL refuses a file already
    // there.
    const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
    ::close(fd);

    const CliRun r = run({u"--cameras"_s, cameras(), u"days"_s});
    // Status 1: front still runs and prints its day.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, u"front: "_s + Yesterday + u'\n');
    EXPECT_EQ(r.err,
              u"caf\\xe9\\x1b: camsd-cli: the name of its settings file is not UTF-8 text: rename it to "
              u"run this camera\n"_s);
}

TEST_F(CamerasTest, AFolderWithoutSettingsFilesIsAUsageError)
{
    writeFile(cameras() + u"/readme.txt"_s, "x");
    // A hidden folder named like a settings file, which is no settings file either.
    ASSERT_TRUE(QDir().mkpath(cameras() + u"/.hidden.ini"_s));
    const struct
    {
        QString folder, error;
    } cases[] = {
        {cameras(), u"holds no settings file (*.ini)"_s},
        {work.filePath(u"missing"_s), u"does not exist"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const CliRun r = run({u"--cameras"_s, c.folder, u"days"_s});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        expectOneErrorLine(r, c.error);
    }
}

// The gauges of one camera, by name, from the metrics file.
std::map<QString, QString> gauges(const QString& path, const QString& camera = u"camera"_s)
{
    std::map<QString, QString> values;
    // The label with its trailing space; at > 0 needs a metric name before it.
    const QString label = u"{camera=\"%1\"} "_s.arg(camera);
    for (const QString& line : QString::fromUtf8(readFile(path)).split(u'\n')) {
        if (const qsizetype at = line.indexOf(label); at > 0) {
            // The metric name before the label, the value text after it.
            values[line.left(at)] = line.mid(at + label.size());
        }
    }
    return values;
}

TEST_F(CliTest, MetricsTellTheLastRunAndKeepTheLastSuccessThroughAFailure)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100, 250});
    // The second file is refused with 404 on the first run only, as the second run shows.
    FakeCam cam(card.root(), {u"--status"_s, paths[1] + u"=404@1"_s});
    const QString folder = work.filePath(u"metrics"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString metrics = folder + u"/camsd.prom"_s;
    // Another camera's lines are its own.
    const QByteArray other = "camsd_last_success_timestamp_seconds{camera=\"yard\"} 1700000000\n";
    // The metrics file already holds another camera's line, which must survive every run.
    writeFile(metrics, other);

    const QDateTime first = now;
    const CliRun failed = run(cam, {u"--metrics"_s, metrics, u"save"_s});
    EXPECT_EQ(failed.exitCode, 1);
    const QString firstTime = QString::number(first.toSecsSinceEpoch());
    // A failed run sets its run time and counts but no success time.
    EXPECT_EQ(gauges(metrics), (std::map<QString, QString>{{u"camsd_last_run_timestamp_seconds"_s, firstTime},
                                                           {u"camsd_files_saved"_s, u"1"_s},
                                                           {u"camsd_files_failed"_s, u"1"_s},
                                                           {u"camsd_bytes_saved"_s, u"100"_s}}));

    // An hour later, so the success time differs from the first run's time.
    now = first.addSecs(3600);
    const CliRun saved = run(cam, {u"--metrics"_s, metrics, u"save"_s, u"--skip-existing"_s});
    EXPECT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    const QString secondTime = QString::number(now.toSecsSinceEpoch());
    EXPECT_EQ(gauges(metrics)[u"camsd_last_success_timestamp_seconds"_s], secondTime);
    // Only the file fetched this time, of 250 bytes, counts.
    EXPECT_EQ(gauges(metrics)[u"camsd_bytes_saved"_s], u"250"_s);

    // The camera gone: the run is told, the success stays the one before.
    cam.stop();
    now = now.addSecs(3600);
    // Exit 3, the camera gone: its run time moves on but the success time stays.
    const CliRun gone = run(cam, {u"--metrics"_s, metrics, u"sync"_s});
    EXPECT_EQ(gone.exitCode, 3);
    EXPECT_EQ(gauges(metrics)[u"camsd_last_run_timestamp_seconds"_s],
              QString::number(now.toSecsSinceEpoch()));
    EXPECT_EQ(gauges(metrics)[u"camsd_last_success_timestamp_seconds"_s], secondTime);
    // The other camera's value is untouched.
    EXPECT_EQ(gauges(metrics, u"yard"_s)[u"camsd_last_success_timestamp_seconds"_s], u"1700000000"_s);

    // Replaced whole each time: no new file of ours is left beside it but its lock.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{u".camsd.prom.lock"_s, u"camsd.prom"_s}));
}

// The files (recordings and snapshots) asked for with method since the first `from` requests.
QStringList fileRequests(const FakeCam& cam, const QString& method, qsizetype from = 0)
{
    QStringList paths;
    for (const LoggedRequest& r : cam.loggedRequests().mid(from)) {
        if (r.method == method && (r.path.endsWith(u".avi"_s) || r.path.endsWith(u".jpg"_s))) {
            paths.append(r.path);
        }
    }
    return paths;
}

TEST_F(CliTest, SnapshotsAreReadFromEveryListingFormForListSaveAndSync)
{
    const QString dayBefore = u"20250610"_s;
    TestCard card;
    const QStringList videos = card.addDay(Yesterday, {1000, 1100});
    // Two picture folders; a picture folder holds more than pictures.
    const QStringList pictures = {card.addSnapshot(Yesterday, u"071500"_s),
                                  card.addSnapshot(Yesterday, u"103022"_s),
                                  u"/sd/20250611/images001/P250611_183347.jpg"_s};
    // The third picture, written by hand into images001.
    card.writeFile(pictures[2].mid(4), jpegBytes(u"images001"_s));
    card.writeFile(Yesterday + u"/images000/notes.txt"_s, "not a picture");
    // A day of snapshots alone.
    const QString older = card.addSnapshot(dayBefore, u"120000"_s);
    qint64 pictureBytes = 0;
    // The total of the pictures' sizes, which the saved-bytes gauge must equal.
    for (const QString& path : pictures) {
        pictureBytes += card.contents(path).size();
    }
    const QString metrics = work.filePath(u"camsd.prom"_s);

    for (const QString& style :
         {u"camera"_s, u"relative"_s, u"single"_s, u"unquoted"_s, u"noslash"_s, u"xml"_s, u"json"_s}) {
        SCOPED_TRACE(style.toStdString());
        QDir(downloads()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloads()));
        FakeCam cam(card.root(), {u"--listing-style"_s, style});

        const CliRun list = run(cam, {u"list"_s, Yesterday, u"--snapshots"_s, u"snapshots"_s});
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        // Snapshots alone lists the three pictures in order; both lists the videos first.
        EXPECT_EQ(list.out, pictures.join(u'\n') + u'\n');
        const CliRun both = run(cam, {u"list"_s, Yesterday, u"--snapshots"_s, u"both"_s});
        EXPECT_EQ(both.exitCode, 0) << both.err.toStdString();
        EXPECT_EQ(both.out, (videos + pictures).join(u'\n') + u'\n');
        EXPECT_TRUE(list.err.isEmpty() && both.err.isEmpty())
            << list.err.toStdString() << both.err.toStdString();

        const CliRun save =
            run(cam, {u"--metrics"_s, metrics, u"save"_s, Yesterday, u"--snapshots"_s, u"snapshots"_s});
        EXPECT_EQ(save.exitCode, 0) << save.err.toStdString();
        EXPECT_EQ(save.out, u"saved 3, failed 0, skipped 0\n"_s);
        EXPECT_EQ(fileRequests(cam, u"GET"_s), pictures) << "the videos are not asked for";
        EXPECT_EQ(gauges(metrics)[u"camsd_files_saved"_s], u"3"_s);
        EXPECT_EQ(gauges(metrics)[u"camsd_bytes_saved"_s], QString::number(pictureBytes));

        const CliRun sync = run(cam, {u"sync"_s, u"--snapshots"_s, u"both"_s});
        EXPECT_EQ(sync.exitCode, 0) << sync.err.toStdString();
        // Over both days: the three pictures already saved are skipped; the two videos and the
        // older day's snapshot are saved.
        EXPECT_EQ(sync.out, u"saved 3, failed 0, skipped 3\n"_s);
        for (const QString& path : videos + pictures + QStringList{older}) {
            EXPECT_EQ(readFile(local(path)), card.contents(path)) << path.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(downloads() + u'/' + Yesterday + u"/notes.txt"_s));

        // What the record vouches for is asked about no more.
        const qsizetype before = cam.loggedRequests().size();
        const CliRun again = run(cam, {u"sync"_s, u"--snapshots"_s, u"both"_s});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        // Six skipped, with no GET and no HEAD of any file.
        EXPECT_EQ(again.out, u"saved 0, failed 0, skipped 6\n"_s);
        EXPECT_TRUE(fileRequests(cam, u"GET"_s, before).isEmpty());
        EXPECT_TRUE(fileRequests(cam, u"HEAD"_s, before).isEmpty());
    }
}

TEST_F(CliTest, ATimeWindowTakesTheSnapshotsTakenInItAndCountsPicturesWithoutATime)
{
    TestCard card;
    const QString video = card.addRecording(Yesterday, u"080000"_s, u"081000"_s, 500);
    const QStringList pictures = {card.addSnapshot(Yesterday, u"071500"_s),
                                  card.addSnapshot(Yesterday, u"081500"_s),
                                  card.addSnapshot(Yesterday, u"091500"_s)};
    // A picture whose name tells no time.
    card.writeFile(Yesterday + u"/images000/snapshot.jpg"_s, jpegBytes(u"no time"_s));
    FakeCam cam(card.root());
    // Up to just before 09:15:00: the snapshot of that second is the next window's.
    const QStringList window = {u"--from"_s, u"2025-06-11 08:00"_s, u"--to"_s, u"2025-06-11 09:15"_s};

    const CliRun list = run(cam, QStringList{u"list"_s, u"--snapshots"_s, u"snapshots"_s} + window);
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out, pictures[1] + u'\n');
    // list reports the picture without a time on stderr.
    expectOneErrorLine(list, u"left out 1 recording(s) whose name tells no time span"_s);

    const CliRun save = run(cam, QStringList{u"save"_s, u"--snapshots"_s, u"both"_s} + window);
    EXPECT_EQ(save.exitCode, 0) << save.err.toStdString();
    // The 08:00-08:10 video and the 08:15 picture; the picture without a time is counted apart.
    EXPECT_EQ(save.out, u"saved 2, failed 0, skipped 0, without a time span 1\n"_s);
    EXPECT_EQ(fileRequests(cam, u"GET"_s), (QStringList{video, pictures[1]}));
    EXPECT_EQ(readFile(local(pictures[1])), card.contents(pictures[1]));
}

TEST_F(CliTest, SnapshotsThatCannotBeReadFailTheDayButNotItsVideos)
{
    const QString dayBefore = u"20250610"_s;
    TestCard card;
    const QStringList videos = card.addDay(Yesterday, {1000, 1100});
    card.addSnapshot(Yesterday, u"071500"_s);
    card.writeFile(Yesterday + u"/images001/P250611_183347.jpg"_s, jpegBytes(u"images001"_s));
    card.addSnapshot(dayBefore, u"120000"_s);

    // One picture folder's listing fails: none of the day's snapshots is taken for all of them.
    {
        FakeCam cam(card.root(), {u"--status"_s, u"/sd/20250611/images001/=500"_s});
        const CliRun save = run(cam, {u"save"_s, Yesterday, u"--snapshots"_s, u"both"_s});
        EXPECT_EQ(save.exitCode, 1);
        // The videos are saved; the snapshots are left for all their folders.
        EXPECT_EQ(save.out, u"saved 2, failed 0, skipped 0\n"_s);
        expectOneErrorLine(save, u"cannot read the snapshots of 20250611: cannot fetch the listing "
                                 u"http://%1/sd/20250611/images001/: "_s.arg(cam.address()));
        EXPECT_EQ(fileRequests(cam, u"GET"_s), videos);
        const CliRun list = run(cam, {u"list"_s, Yesterday, u"--snapshots"_s, u"snapshots"_s});
        EXPECT_EQ(list.exitCode, 1);
        EXPECT_TRUE(list.out.isEmpty()) << list.out.toStdString();
        expectOneErrorLine(list, u"cannot read the snapshots of 20250611"_s);
    }
    // A page that is no folder listing is no day without snapshots.
    {
        FakeCam cam(card.root(), {u"--status"_s, u"/sd/20250611/=200"_s});
        const CliRun save = run(cam, {u"save"_s, Yesterday, u"--snapshots"_s, u"snapshots"_s});
        EXPECT_EQ(save.exitCode, 1);
        expectOneErrorLine(save, u"is no folder listing"_s);
    }
    // A day without its page holds nothing for a sync; every day without one is no success.
    {
        FakeCam cam(card.root(), {u"--status"_s, u"/sd/20250610/=404"_s});
        const CliRun sync = run(cam, {u"sync"_s, u"--snapshots"_s, u"snapshots"_s});
        EXPECT_EQ(sync.exitCode, 0) << sync.err.toStdString();
        EXPECT_EQ(sync.out, u"saved 2, failed 0, skipped 0\n"_s);
    }
    {
        // Every day's page gives 404.
        FakeCam cam(card.root(), {u"--status"_s, u"/sd/2025*=404"_s});
        const CliRun sync = run(cam, {u"sync"_s, u"--snapshots"_s, u"snapshots"_s});
        EXPECT_EQ(sync.exitCode, 1);
        EXPECT_EQ(sync.out, u"saved 0, failed 0, skipped 0\n"_s);
        expectOneErrorLine(sync, u"none of the 2 day folder(s) of the card has a listing page: no snapshots "
                                 u"to save from"_s);
    }
}

// Whether text holds a character that a terminal takes as a command or a line of its own; line
// ends between lines excepted.
bool holdsRawControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        // Controls below 0x20 and the range 0x7F to 0x9F, DEL with the C1 controls; the line feed
        // alone is allowed.
        return c != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f));
    });
}

// Names with ESC, CR, LF and DEL, in the day index and in a picture folder's listing: refused with
// their reason, printed escaped, and nothing written under them.
TEST_F(CliTest, NamesWithControlCharactersAreRefusedAndNeverPrintedRaw)
{
    TestCard card;
    const QString video = card.addRecording(Yesterday, u"080000"_s, u"081000"_s, 500);
    const QString picture = card.addSnapshot(Yesterday, u"071500"_s);
    // In the order of the listing, which sorts them: index records in the same order.
    const QStringList hostile = {u"\nsaved 99, failed 0"_s, u"c\rr"_s, u"d\x7f"_s, u"e\x1b[2J"_s};
    QList<QByteArray> records{dayIndexRecordFor(video)};
    for (const QString& name : hostile) {
        const QString path = u"/sd/%1/record000/%2.avi"_s.arg(Yesterday, name);
        card.writeFile(path.mid(4), "camera file");
        records.append(dayIndexRecord(u"20250611090000"_s, 60, path));
        card.writeFile(u"%1/images000/%2.jpg"_s.arg(Yesterday, name), jpegBytes(name));
    }
    card.writeDayIndex(Yesterday, records);
    // How each name must be printed, each control as \x and two lowercase hex digits.
    const QStringList escaped = {u"\\x0asaved 99, failed 0"_s, u"c\\x0dr"_s, u"d\\x7f"_s, u"e\\x1b[2J"_s};
    const QString controls[] = {u"\\x0a"_s, u"\\x0d"_s, u"\\x7f"_s, u"\\x1b"_s};

    for (const QString& style : {u"camera"_s, u"xml"_s, u"json"_s}) {
        SCOPED_TRACE(style.toStdString());
        QDir(downloads()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloads()));
        FakeCam cam(card.root(), {u"--listing-style"_s, style});
        const CliRun list = run(cam, {u"list"_s, Yesterday, u"--snapshots"_s, u"both"_s});
        EXPECT_EQ(list.exitCode, 1);
        EXPECT_EQ(list.out, video + u'\n' + picture + u'\n');
        const CliRun save = run(cam, {u"save"_s, Yesterday, u"--snapshots"_s, u"both"_s});
        EXPECT_EQ(save.exitCode, 1);
        // Two saved; eight failed: four index records and four pictures.
        EXPECT_EQ(save.out, u"saved 2, failed 8, skipped 0\n"_s);
        for (const CliRun* r : {&list, &save}) {
            EXPECT_FALSE(holdsRawControl(r->out + r->err)) << r->err.toStdString();
            const QStringList lines = r->err.split(u'\n', Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 8) << r->err.toStdString();
            // The four index refusals (records 2 to 5) come first, then the four picture refusals.
            for (qsizetype i = 0; i < hostile.size(); ++i) {
                EXPECT_TRUE(lines[i].startsWith(
                    u"camsd-cli: the index of 20250611: refused record %1: its name "
                    u"\"/sd/20250611/record000/%2.avi\" holds the control character"_s.arg(i + 2)
                        .arg(escaped[i])))
                    << lines[i].toStdString();
                EXPECT_EQ(lines[i + 4],
                          u"camsd-cli: the snapshots of 20250611: refused /sd/20250611/images000/"
                          u"%1.jpg: its name holds the control character %2"_s.arg(escaped[i], controls[i]));
            }
        }
        QStringList written = QDir(downloads() + u'/' + Yesterday).entryList(QDir::Files | QDir::Hidden);
        written.removeAll(u".camsd-saved"_s);
        // Only the good video and picture are written.
        EXPECT_EQ(written, (QStringList{fileName(picture), fileName(video)}));
        EXPECT_EQ(fileRequests(cam, u"GET"_s), (QStringList{video, picture}));
    }
}

// A web server's error or login page where the day's index belongs is named for what it is, and no
// recording is made up from its markup.
TEST_F(CliTest, APageServedAsTheIndexIsNamedSoAndFailsTheDay)
{
    const QString dayBefore = u"20250610"_s;
    TestCard card;
    card.addDay(Yesterday, {100});
    card.addDay(dayBefore, {200});
    struct Case
    {
        const char* what;
        QByteArray page;
        QString kind;
    };
    const Case cases[] = {
        {"nginx's 404 page",
         "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not "
         "Found</h1></center>"
         "\r\n<hr><center>nginx/1.22.1</center>\r\n</body>\r\n</html>\r\n",
         u"an HTML page"_s},
        {"a text answer", "404 page not found\n", u"a text page"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(downloads()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloads()));
        // A page in place of yesterday's index on the card, replaced for each case.
        card.writeFile(Yesterday + u"/recdata.db"_s, c.page);
        FakeCam cam(card.root());
        const QString sentence = u"the index of 20250611 is %1, not an index"_s.arg(c.kind);

        const CliRun list = run(cam, {u"list"_s, Yesterday});
        EXPECT_EQ(list.exitCode, 1);
        EXPECT_TRUE(list.out.isEmpty()) << list.out.toStdString();
        EXPECT_EQ(list.err, u"camsd-cli: "_s + sentence + u'\n');

        const CliRun save = run(cam, {u"save"_s, Yesterday});
        EXPECT_EQ(save.exitCode, 1);
        EXPECT_EQ(save.out, u"saved 0, failed 0, skipped 0\n"_s);
        EXPECT_EQ(save.err, u"camsd-cli: "_s + sentence + u'\n');
        EXPECT_FALSE(QFileInfo::exists(downloads() + u'/' + Yesterday));

        // The other day is saved; the page is that day's failure, not a bad name of a recording.
        const CliRun sync = run(cam, {u"sync"_s});
        EXPECT_EQ(sync.exitCode, 1);
        EXPECT_EQ(sync.out, u"saved 1, failed 0, skipped 0\n"_s);
        EXPECT_EQ(sync.err, u"camsd-cli: "_s + sentence + u'\n');
        // Only the other day's recording is fetched.
        EXPECT_EQ(recordingGets(cam).size(), 1);
    }
}

TEST_F(CliTest, AMetricsFileWhoseFolderIsMissingEndsTheRunBeforeItStarts)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    const CliRun r = run(cam, {u"--metrics"_s, work.filePath(u"nowhere/camsd.prom"_s), u"save"_s});
    EXPECT_EQ(r.exitCode, 2);
    expectOneErrorLine(r, u"the folder of the metrics file"_s);
    // The camera is never asked: the metrics folder is checked before the run.
    EXPECT_TRUE(cam.requests().isEmpty());
    EXPECT_TRUE(QDir(downloads()).isEmpty());
}

} // namespace
} // namespace camsd
