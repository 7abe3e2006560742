// camsd-cli --cameras with cameras at once, against fakecams of their own: in-process on buffers, and
// as the built program where Ctrl-C matters.
#include "automation/folderlock.h"
#include "cli/console.h"
#include "cli/run.h"
#include "support/card.h"
#include "support/cli.h"
#include "support/eventloop.h"
#include "support/fakecam.h"
#include "support/files.h"

#include <QBuffer>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

constexpr int RunBoundMs = 120000;
const QString Today = u"20250612"_s;
const QString Yesterday = u"20250611"_s;

QString fileName(const QString& serverPath)
{
    return serverPath.mid(serverPath.lastIndexOf(u'/') + 1);
}

// The lines of text, each split at the first ": " into the camera's name and the rest, in order.
std::map<QString, QStringList> linesByCamera(const QString& text)
{
    std::map<QString, QStringList> lines;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(u": "_s);
        lines[at < 0 ? QString() : line.left(at)].append(line.mid(at + 2));
    }
    return lines;
}

// A recording fetched is always whole, or not there: no partial file is left anywhere below dir.
QStringList partialFiles(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(u".part"_s) || path.endsWith(u".part.meta"_s)) {
            found.append(path);
        }
    }
    return found;
}

// What a new pipe holds before its writer has to wait; 0 when it cannot be told.
int pipeCapacity()
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return 0;
    }
    const int size = ::fcntl(fds[0], F_GETPIPE_SZ);
    ::close(fds[0]);
    ::close(fds[1]);
    return std::max(size, 0);
}

// The thread of process pid that waits to write on its standard output, the pipe being full; 0
// while none does. A thread's "syscall" names its call and that call's arguments only while it
// waits in it.
pid_t threadWaitingToPrint(qint64 pid)
{
    QDirIterator tasks(u"/proc/%1/task"_s.arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        const QList<QByteArray> call = readFile(tasks.next() + u"/syscall"_s).split(' ');
        if (call.size() > 1 && call[0].toLong() == SYS_write && call[1] == "0x1") {
            return tasks.fileName().toInt();
        }
    }
    return 0;
}

// A folder of settings files, one per camera, each camera with its own card, fakecam and download
// folder.
class CamerasAtOnceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { useUtcZone(); }

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(cameras()));
    }

    QString cameras() const { return work.filePath(u"cameras"_s); }
    QString folderOf(const QString& name) const { return work.filePath(u"dl-"_s + name); }
    QString saved(const QString& name, const QString& serverPath) const
    {
        return folderOf(name) + u'/' + serverPath.mid(4, 8) + u'/' + fileName(serverPath);
    }

    void addCamera(const QString& name, const QString& address)
    {
        ASSERT_TRUE(QDir().mkpath(folderOf(name)));
        writeCameraSettings(cameras() + u'/' + name + u".ini"_s,
                            {.address = address, .directory = folderOf(name), .lineEnd = "\n"});
    }

    // In-process, with retry pauses of a millisecond.
    CliRun run(const QStringList& args)
    {
        return runCli(args, quickSetup(QDate::fromString(Today, u"yyyyMMdd"_s)));
    }

    QTemporaryDir work;
};

// The same cameras, one after another, at once, and with the default: each saved whole, with its
// own closing line and metrics.
TEST_F(CamerasAtOnceTest, EveryCameraIsSavedWholeOneAfterAnotherOrAtOnce)
{
    const QStringList names = {u"drive"_s, u"garden"_s, u"gate"_s, u"yard"_s};
    std::map<QString, std::unique_ptr<TestCard>> cards;
    std::map<QString, QStringList> paths;
    std::vector<std::unique_ptr<FakeCam>> cams;
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto card = std::make_unique<TestCard>();
        paths[names[i]] = card->addDay(Yesterday, {1000 + i, 70000 + 3 * i, 250000 + i});
        cams.push_back(std::make_unique<FakeCam>(card->root()));
        addCamera(names[i], cams.back()->address());
        cards[names[i]] = std::move(card);
    }
    const QString metrics = work.filePath(u"camsd.prom"_s);

    for (const QStringList& parallel :
         {QStringList{u"--parallel"_s, u"1"_s}, QStringList{u"--parallel"_s, u"4"_s}, QStringList{}}) {
        SCOPED_TRACE(parallel.join(u' ').toStdString());
        for (const QString& name : names) {
            ASSERT_TRUE(QDir(folderOf(name) + u'/' + Yesterday).removeRecursively());
        }
        QFile::remove(metrics);
        const CliRun r =
            run(parallel + QStringList{u"--cameras"_s, cameras(), u"--metrics"_s, metrics, u"save"_s});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        std::map<QString, QStringList> wanted;
        for (const QString& name : names) {
            wanted[name] = QStringList{u"saved 3, failed 0, skipped 0"_s};
            for (const QString& path : paths[name]) {
                EXPECT_EQ(readFile(saved(name, path)), cards[name]->contents(path)) << name.toStdString();
            }
            EXPECT_TRUE(partialFiles(folderOf(name)).isEmpty());
        }
        EXPECT_EQ(linesByCamera(r.out), wanted) << r.out.toStdString();
        const QString text = QString::fromUtf8(readFile(metrics));
        for (const QString& name : names) {
            EXPECT_TRUE(text.contains(u"camsd_files_saved{camera=\"%1\"} 3\n"_s.arg(name)))
                << text.toStdString();
            EXPECT_TRUE(text.contains(u"camsd_last_success_timestamp_seconds{camera=\"%1\"} "_s.arg(name)));
        }
    }
}

// Every camera's settings file is opened once a run, however many steps read what it holds (the
// check that it is one, the values, "Clear", the folders two cameras may share).
TEST_F(CamerasAtOnceTest, EachSettingsFileIsOpenedOnceARun)
{
    TestCard card;
    card.addDay(Yesterday, {100});
    FakeCam cam(card.root());
    addCamera(u"a"_s, cam.address());
    addCamera(u"b"_s, cam.address());
    const QString one = work.filePath(u"one.ini"_s);
    ASSERT_TRUE(QFile::copy(cameras() + u"/a.ini"_s, one));
    struct Case
    {
        QStringList args;
        QStringList files;
        int exitCode = 0;
    };
    const Case cases[] = {
        {{u"--settings"_s, one, u"days"_s}, {one}},
        {{u"--settings"_s, one, u"clear"_s, u"--dry-run"_s}, {one}},
        {{u"--settings"_s, one, u"sync"_s}, {one}},
        {{u"--cameras"_s, cameras(), u"sync"_s}, {cameras() + u"/a.ini"_s, cameras() + u"/b.ini"_s}},
        // Nothing saved lies in the window: the run fails after the settings were read.
        {{u"--cameras"_s, cameras(), u"--camera"_s, u"b"_s, u"--saved-only"_s, u"export"_s, u"--from"_s,
          u"2020-01-01 08:00"_s, u"--to"_s, u"2020-01-01 09:00"_s, u"-o"_s, work.filePath(u"out.mkv"_s)},
         {cameras() + u"/b.ini"_s},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        std::map<int, QString> watched;
        for (const QString& file : c.files) {
            const int wd = ::inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_OPEN);
            ASSERT_GE(wd, 0);
            watched[wd] = file;
        }
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        std::map<QString, int> opens;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n = 0; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                ++opens[watched[event->wd]];
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        for (const QString& file : c.files) {
            EXPECT_EQ(opens[file], 1) << file.toStdString();
        }
    }
}

// Many lines from every camera at the same time: each line whole, under its camera's name, and
// each camera's lines in its own order.
TEST_F(CamerasAtOnceTest, LinesOfCamerasAtOnceComeWholeUnderTheirNames)
{
    const QStringList names = {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    std::vector<std::unique_ptr<TestCard>> cards;
    std::vector<std::unique_ptr<FakeCam>> cams;
    std::map<QString, QStringList> wanted;
    for (const QString& name : names) {
        cards.push_back(std::make_unique<TestCard>());
        for (int i = 0; i < 300; ++i) {
            const QString start =
                u"%1%2%3"_s.arg(i / 60, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')).arg(u"00"_s);
            const QString end =
                u"%1%2%3"_s.arg(i / 60, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')).arg(u"59"_s);
            wanted[name].append(cards.back()->addRecording(Yesterday, start, end, 10));
        }
        cams.push_back(std::make_unique<FakeCam>(cards.back()->root()));
        addCamera(name, cams.back()->address());
    }

    const CliRun r = run({u"--cameras"_s, cameras(), u"--parallel"_s, u"4"_s, u"list"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(u'\n'));
    EXPECT_EQ(linesByCamera(r.out), wanted);
}

// The consoles of cameras at once, each on its own thread, on one pair of streams: every line whole,
// under its own name, in its own order; a message of several lines gets the name on each.
TEST(CamerasAtOnceConsoleTest, LinesOfConsolesOnManyThreadsComeWhole)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    constexpr int Lines = 2000;
    const QStringList names = {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    {
        cli::Console shared(out, err, false, 80);
        std::vector<std::thread> threads;
        for (const QString& name : names) {
            threads.emplace_back([&shared, name] {
                cli::Console own(shared, name + u": "_s);
                for (int i = 0; i < Lines; ++i) {
                    own.out(u"line %1 of a text long enough to be written in more than one go"_s.arg(i));
                    own.error(u"message %1\nits second line"_s.arg(i));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    std::map<QString, QStringList> wantedOut, wantedErr;
    for (const QString& name : names) {
        for (int i = 0; i < Lines; ++i) {
            wantedOut[name].append(
                u"line %1 of a text long enough to be written in more than one go"_s.arg(i));
            wantedErr[name].append(u"camsd-cli: message %1"_s.arg(i));
            wantedErr[name].append(u"its second line"_s);
        }
    }
    EXPECT_TRUE(linesByCamera(QString::fromUtf8(out.data())) == wantedOut);
    EXPECT_TRUE(linesByCamera(QString::fromUtf8(err.data())) == wantedErr);
}

// A camera that is off, one with a file it cannot fetch, one saved: each its own status, the run
// the worst of them, however many run at once.
TEST_F(CamerasAtOnceTest, TheExitStatusIsTheWorstOfTheCameras)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100, 200});
    FakeCam cam(card.root());
    FakeCam failing(card.root(), {u"--status"_s, paths[1] + u"=404"_s});
    FakeCam gone(card.root());
    const QString closed = gone.address();
    gone.stop();
    addCamera(u"fine"_s, cam.address());
    addCamera(u"half"_s, failing.address());
    addCamera(u"off"_s, closed);

    for (const QString& parallel : {u"1"_s, u"2"_s, u"4"_s}) {
        SCOPED_TRACE(parallel.toStdString());
        const CliRun r = run({u"--cameras"_s, cameras(), u"--parallel"_s, parallel, u"save"_s});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        const std::map<QString, QStringList> out = linesByCamera(r.out);
        EXPECT_EQ(out, (std::map<QString, QStringList>{{u"fine"_s, {u"saved 2, failed 0, skipped 0"_s}},
                                                       {u"half"_s, {u"saved 1, failed 1, skipped 0"_s}}}))
            << r.out.toStdString();
        const std::map<QString, QStringList> err = linesByCamera(r.err);
        ASSERT_EQ(err.count(u"off"_s), 1u) << r.err.toStdString();
        EXPECT_TRUE(err.at(u"off"_s).constFirst().startsWith(u"camsd-cli: cannot reach the camera"_s));
        ASSERT_EQ(err.count(u"half"_s), 1u) << r.err.toStdString();
        EXPECT_TRUE(err.at(u"half"_s).constFirst().startsWith(u"camsd-cli: failed "_s));
        EXPECT_EQ(err.count(u"fine"_s), 0u);
        for (const QString& path : paths) {
            EXPECT_EQ(readFile(saved(u"fine"_s, path)), card.contents(path));
        }
        EXPECT_EQ(readFile(saved(u"half"_s, paths[0])), card.contents(paths[0]));
    }
}

// A name from the camera that holds a line break and a closing line's words: under its camera's
// name, refused on a line of its own, and no closing line is made up from it.
TEST_F(CamerasAtOnceTest, ANameThatHoldsALineBreakPrintsNoLineOfItsOwn)
{
    TestCard card;
    const QString video = card.addRecording(Yesterday, u"080000"_s, u"081000"_s, 100);
    const QString hostile = u"/sd/%1/record000/\nsaved 99, failed 0.avi"_s.arg(Yesterday);
    card.writeDayIndex(Yesterday,
                       {dayIndexRecordFor(video), dayIndexRecord(u"20250611090000"_s, 60, hostile)});
    card.writeFile(hostile.mid(4), "camera file");
    card.writeFile(Yesterday + u"/images000/x\nsaved 99, failed 0.jpg"_s, jpegBytes());
    FakeCam cam(card.root());
    TestCard cleanCard;
    cleanCard.addDay(Yesterday, {100});
    FakeCam clean(cleanCard.root());
    addCamera(u"hostile"_s, cam.address());
    addCamera(u"other"_s, clean.address());

    const CliRun r =
        run({u"--cameras"_s, cameras(), u"--parallel"_s, u"2"_s, u"save"_s, u"--snapshots"_s, u"both"_s});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(linesByCamera(r.out),
              (std::map<QString, QStringList>{{u"hostile"_s, {u"saved 1, failed 2, skipped 0"_s}},
                                              {u"other"_s, {u"saved 1, failed 0, skipped 0"_s}}}))
        << r.out.toStdString();
    const std::map<QString, QStringList> err = linesByCamera(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err.toStdString();
    const QStringList& lines = err.at(u"hostile"_s);
    ASSERT_EQ(lines.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains(u"/record000/\\x0asaved 99, failed 0.avi\" holds the control character"_s))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(u"/images000/x\\x0asaved 99, failed 0.jpg: its name holds"_s))
        << lines[1].toStdString();
}

// The first camera waits for its folder, which another run holds until the second camera has ended:
// with cameras at once the second does not wait for the first.
TEST_F(CamerasAtOnceTest, ACameraWaitingForItsFolderHoldsUpNoOther)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {100, 200});
    FakeCam cam(card.root());
    addCamera(u"first"_s, cam.address());
    addCamera(u"second"_s, cam.address());
    const QString metrics = work.filePath(u"camsd.prom"_s);
    std::optional<FolderLock> other(std::in_place, folderOf(u"first"_s));
    ASSERT_EQ(other->tryLock(), LockState::Held);

    // The run's own event loop turns this: it lets go of the folder once the second camera is in the
    // metrics file, that is, once it has ended; or after a bound, so that a fault fails the test
    // instead of hanging it.
    bool secondEndedFirst = false;
    QTimer poll;
    const QDeadlineTimer bound(RunBoundMs / 2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!other) {
            return;
        }
        secondEndedFirst = readFile(metrics).contains("{camera=\"second\"}");
        if (secondEndedFirst || bound.hasExpired()) {
            other.reset();
        }
    });
    poll.start(10);

    const CliRun r = run({u"--cameras"_s, cameras(), u"--metrics"_s, metrics, u"save"_s});
    EXPECT_TRUE(secondEndedFirst);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"second: saved 2, failed 0, skipped 0\nfirst: saved 2, failed 0, skipped 0\n"_s);
    EXPECT_EQ(r.err,
              u"first: camsd-cli: waiting for another run in %1 to finish\n"_s.arg(folderOf(u"first"_s)));
    for (const QString& name : {u"first"_s, u"second"_s}) {
        for (const QString& path : paths) {
            EXPECT_EQ(readFile(saved(name, path)), card.contents(path)) << name.toStdString();
        }
    }
}

TEST_F(CamerasAtOnceTest, AParallelThatIsNoWholeNumberOfOneOrMoreIsAUsageError)
{
    addCamera(u"one"_s, u"127.0.0.1:1"_s);
    const struct
    {
        QStringList args;
        QString error;
    } cases[] = {
        {{u"--parallel"_s, u"0"_s}, u"--parallel wants a whole number of cameras, 1 or more (\"0\")"_s},
        {{u"--parallel"_s, u"-2"_s}, u"1 or more (\"-2\")"_s},
        {{u"--parallel"_s, u"two"_s}, u"1 or more (\"two\")"_s},
        {{u"--parallel"_s, u"1.5"_s}, u"1 or more (\"1.5\")"_s},
        {{u"--parallel"_s, u""_s}, u"1 or more (\"\")"_s},
        {{u"--parallel"_s, u"99999999999"_s}, u"1 or more (\"99999999999\")"_s},
        {{u"--parallel"_s, u"2"_s, u"--parallel"_s, u"3"_s}, u"--parallel is given more than once"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = run(c.args + QStringList{u"--cameras"_s, cameras(), u"days"_s});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(u"camsd-cli: "_s)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    }
    // Without --cameras there is nothing to run at once: a mistake, not a setting to ignore.
    const CliRun r = run({u"--parallel"_s, u"2"_s, u"--url"_s, u"127.0.0.1:1"_s, u"days"_s});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u"--parallel goes with --cameras"_s)) << r.err.toStdString();
}

// Ctrl-C or a stop from the service manager, while two cameras are each in the middle of a file:
// both stop, no partial file is left, and the camera whose turn had not come never starts.
TEST_F(CamerasAtOnceTest, AStopEndsEveryCameraUnderWayAndStartsNoOther)
{
    TestCard card;
    const QStringList paths = card.addDay(Yesterday, {300000});
    // The recording stalls after its first bytes, until the client hangs up.
    FakeCam first(card.root(), {u"--stall"_s, paths[0] + u"=100000"_s});
    FakeCam second(card.root(), {u"--stall"_s, paths[0] + u"=100000"_s});
    FakeCam third(card.root());
    addCamera(u"a"_s, first.address());
    addCamera(u"b"_s, second.address());
    addCamera(u"c"_s, third.address());
    const auto gets = [&](const FakeCam& cam) {
        qsizetype n = 0;
        for (const LoggedRequest& r : cam.loggedRequests()) {
            n += r.method == u"GET" && r.path == paths[0] ? 1 : 0;
        }
        return n;
    };

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const qsizetype before = gets(first);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CAMSD_TODAY"_s, Today);
        env.insert(u"TZ"_s, u"UTC"_s);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CAMSD_CLI), {u"--cameras"_s, cameras(), u"--parallel"_s, u"2"_s, u"save"_s});
        ASSERT_TRUE(p.waitForStarted(RunBoundMs));
        ASSERT_TRUE(waitUntil([&] { return gets(first) > before && gets(second) > before; }));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(RunBoundMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString errText = QString::fromUtf8(p.readAllStandardError());
        const std::map<QString, QStringList> err = linesByCamera(errText);
        const std::map<QString, QStringList> out =
            linesByCamera(QString::fromUtf8(p.readAllStandardOutput()));
        for (const QString& name : {u"a"_s, u"b"_s}) {
            ASSERT_EQ(err.count(name), 1u) << errText.toStdString();
            EXPECT_EQ(err.at(name).constLast(), u"camsd-cli: interrupted"_s) << errText.toStdString();
            EXPECT_TRUE(partialFiles(folderOf(name)).isEmpty())
                << partialFiles(folderOf(name)).join(u' ').toStdString();
            EXPECT_FALSE(QFileInfo::exists(saved(name, paths[0])));
        }
        // The camera whose turn never came was not saved, and says so.
        ASSERT_EQ(err.count(u"c"_s), 1u) << errText.toStdString();
        EXPECT_EQ(err.at(u"c"_s), QStringList{u"camsd-cli: interrupted before it started"_s});
        EXPECT_EQ(err.size(), 3u) << errText.toStdString();
        EXPECT_EQ(out.count(u"c"_s), 0u);
        EXPECT_TRUE(third.loggedRequests().isEmpty());
    }
}

// Ctrl-C while the first of three cameras' clear is under way: the clear is not cut short, but the
// run ends with status 1 and "interrupted", and the two cameras that never started say so and keep
// their old days. The first camera's clear is held in the middle of printing what it removed: its
// lines fill the pipe, which the test reads only after the stop. The stop goes to that camera's
// own thread, as the system may send a process's signal to any of its threads: sent to the process,
// it may be handled only once the test has read the pipe and the clear has ended.
TEST_F(CamerasAtOnceTest, AStopDuringAClearOfThreeCamerasEndsItAsInterrupted)
{
    const QString old = u"20200101"_s;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) {
        addCamera(name, u"http://127.0.0.1:9"_s); // never asked: a clear works on the folder alone
        ASSERT_TRUE(QDir().mkpath(folderOf(name) + u'/' + old));
    }
    // Twice what a pipe holds, in lines as long as the clear prints them.
    const qsizetype lineBytes = u"a: %1/20000101\n"_s.arg(folderOf(u"a"_s)).toUtf8().size();
    const int pipeHolds = pipeCapacity();
    ASSERT_GT(pipeHolds, 0);
    QStringList days;
    for (QDate d(2000, 1, 1); days.size() * lineBytes < 2 * pipeHolds; d = d.addDays(1)) {
        days << d.toString(u"yyyyMMdd"_s);
    }
    ASSERT_LT(days.constLast(), old);
    days << old;
    const auto clearedA = [&] {
        return QDir(folderOf(u"a"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
    };

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        for (const QString& day : days) {
            ASSERT_TRUE(QDir().mkpath(folderOf(u"a"_s) + u'/' + day));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CAMSD_TODAY"_s, Today);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CAMSD_CLI), {u"--cameras"_s, cameras(), u"--parallel"_s, u"1"_s, u"clear"_s});
        ASSERT_TRUE(p.waitForStarted(RunBoundMs));
        // No event loop meanwhile: QProcess would read the pipe empty.
        const auto pid = static_cast<pid_t>(p.processId());
        const QString process = u"/proc/%1"_s.arg(pid);
        pid_t clearing = 0;
        const QDeadlineTimer bound(RunBoundMs);
        while (QFileInfo::exists(process) && (clearing = threadWaitingToPrint(pid)) == 0 &&
               !bound.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(clearing, 0);
        ASSERT_TRUE(clearedA());
        ASSERT_EQ(::tgkill(pid, clearing, signal), 0);
        ASSERT_TRUE(p.waitForFinished(RunBoundMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString errText = QString::fromUtf8(p.readAllStandardError());
        const std::map<QString, QStringList> err = linesByCamera(errText);
        const std::map<QString, QStringList> out =
            linesByCamera(QString::fromUtf8(p.readAllStandardOutput()));
        ASSERT_EQ(out.count(u"a"_s), 1u);
        EXPECT_EQ(out.at(u"a"_s).size(), days.size());
        ASSERT_EQ(err.count(u"a"_s), 1u) << errText.toStdString();
        EXPECT_EQ(err.at(u"a"_s), QStringList{u"camsd-cli: interrupted"_s});
        for (const QString& name : {u"b"_s, u"c"_s}) {
            ASSERT_EQ(err.count(name), 1u) << errText.toStdString();
            EXPECT_EQ(err.at(name), QStringList{u"camsd-cli: interrupted before it started"_s});
            EXPECT_TRUE(QFileInfo(folderOf(name) + u'/' + old).isDir());
            EXPECT_EQ(out.count(name), 0u);
        }
    }
}

} // namespace
} // namespace camsd
