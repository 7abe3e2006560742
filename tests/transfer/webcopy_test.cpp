#include "transfer/webcopy.h"

#include "support/files.h"
#include "support/printers.h"
#include "transfer/manifest.h"

#include "support/card.h"
#include "support/eventloop.h"
#include "support/fakecam.h"
#include "support/jobs.h"
#include "support/loopback.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace camsd {
namespace {

// A request for items with pauses short enough for a test.
TransferRequest requestFor(const QList<WebCopyItem>& items)
{
    TransferRequest request;
    request.items = items;
    request.limits.firstPause = 10ms;
    return request;
}

// runAndWait's results in the Recorder's words; an error text only with a failure.
QStringList outcomes(const QList<WebCopyFileResult>& results)
{
    QStringList out;
    for (const WebCopyFileResult& r : results) {
        out << u"%1 %2%3"_s.arg(r.ok ? u"ok"_s : u"failed"_s)
                   .arg(r.httpStatus)
                   .arg(r.ok == r.error.isEmpty() ? QString() : u" (wrong error text)"_s);
    }
    return out;
}

// The engine's events as text, in the order they arrived.
struct Recorder
{
    explicit Recorder(WebCopy& engine)
    {
        forEveryJob(engine, &context, [this](TransferJob& job) {
            QObject::connect(&job, &TransferJob::started, &context,
                             [this](int count) { events << u"started %1"_s.arg(count); });
            QObject::connect(
                &job, &TransferJob::itemDone, &context, [this](int index, const WebCopyFileResult& r) {
                    events
                        << u"done %1 %2 %3"_s.arg(index).arg(r.ok ? u"ok"_s : u"failed"_s).arg(r.httpStatus);
                    errors << r.error;
                });
            QObject::connect(&job, &TransferJob::finished, &context, [this](bool cancelled) {
                events << (cancelled ? u"finished cancelled"_s : u"finished"_s);
                ++finished;
            });
            QObject::connect(&job, &TransferJob::progress, &context,
                             [this](const TransferProgress& p) { progress << p; });
        });
    }
    QObject context;
    QStringList events;
    QStringList errors;
    QList<TransferProgress> progress;
    int finished = 0;
};

class WebCopyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }

    QString downloads() const { return m_tmp.filePath(u"dl"_s); }

    // A file on the card under a name of the test's choice; returns its server path.
    QString record(const QString& name, const QByteArray& data)
    {
        m_card.writeFile(u"20261211/record000/"_s + name, data);
        return u"/sd/20261211/record000/"_s + name;
    }

    // count files prefix0.avi, prefix1.avi, ... of size + i bytes of the letter first + i; their
    // bodies go to bodies, and their server paths come back.
    QStringList recordSeveral(int count, qsizetype size, char first, const QString& prefix,
                              QList<QByteArray>& bodies)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            bodies << QByteArray(size + i, static_cast<char>(first + i));
            paths << record(u"%1%2.avi"_s.arg(prefix).arg(i), bodies.last());
        }
        return paths;
    }

    std::unique_ptr<FakeCam> startCam(const QStringList& extra = {})
    {
        return std::make_unique<FakeCam>(m_card.root(), extra);
    }

    // A run that fails after 100,000 bytes of path and so leaves its partial in dir.
    void leavePartial(const QString& path, const QString& dir)
    {
        auto cutting = startCam({u"--cut"_s, path + u"=100000"_s});
        WebCopy engine;
        TransferRequest request = requestFor({{cutting->baseUrl() + path, dir, {}}});
        request.retries = 0;
        EXPECT_FALSE(runAndWait(engine, request).value(0).ok);
    }

    // A request for the paths from cam into dir, connections at once.
    static TransferRequest requestFrom(const FakeCam& cam, const QStringList& paths, const QString& dir,
                                       int connections)
    {
        TransferRequest request = requestFor({});
        request.connections = connections;
        for (const QString& path : paths) {
            request.items.append({cam.baseUrl() + path, dir, {}});
        }
        return request;
    }

    TestCard m_card;
    QTemporaryDir m_tmp;
};

TEST_F(WebCopyTest, FetchesItemsInOrderReportingEachOnOneConnection)
{
    const QByteArray a(300 * 1024, 'a');
    const QByteArray b = "bee";
    const QString pathA = record(u"a.avi"_s, a);
    const QString pathB = record(u"b.avi"_s, b);
    auto cam = startCam();

    WebCopy engine;
    Recorder rec(engine);
    const QString dir = downloads() + u"/20261211"_s;
    const QList<WebCopyFileResult> results =
        runAndWait(engine, requestFor({{cam->baseUrl() + pathA, dir, {}},
                                       {cam->baseUrl() + u"/sd/20261211/record000/none.avi"_s, dir, {}},
                                       {cam->baseUrl() + pathB, dir, {}}}));

    EXPECT_EQ(rec.events, (QStringList{u"started 3"_s, u"done 0 ok 200"_s, u"done 1 failed 404"_s,
                                       u"done 2 ok 200"_s, u"finished"_s}));
    EXPECT_EQ(outcomes(results), (QStringList{u"ok 200"_s, u"failed 404"_s, u"ok 200"_s}));
    EXPECT_EQ(readFile(dir + u"/a.avi"_s), a);
    EXPECT_EQ(readFile(dir + u"/b.avi"_s), b);
    EXPECT_EQ(entriesBelow(dir), (QStringList{u"a.avi"_s, u"b.avi"_s}));

    // The dialog's figures: item n of m, named after the URL, ending at the announced size.
    ASSERT_FALSE(rec.progress.isEmpty());
    const TransferProgress& first = rec.progress.front();
    EXPECT_EQ(first.itemNumber, 1);
    EXPECT_EQ(first.itemCount, 3);
    EXPECT_EQ(first.fileName, u"a.avi"_s);
    const auto lastOfA = std::find_if(rec.progress.rbegin(), rec.progress.rend(),
                                      [](const TransferProgress& p) { return p.itemNumber == 1; });
    EXPECT_EQ(lastOfA->received, a.size());
    EXPECT_EQ(lastOfA->size, a.size());

    // An error page is read to its end, so even the 404 leaves the connection to the next item.
    const QList<LoggedRequest> log = cam->loggedRequests();
    ASSERT_EQ(log.size(), 3);
    for (const LoggedRequest& r : log) {
        EXPECT_EQ(r.clientPort, log[0].clientPort) << r.path.toStdString();
    }
}

TEST_F(WebCopyTest, EachItemsFirstReportShowsNothingReceivedOfAnUnknownSize)
{
    // The handle is reused, so before an item's response arrives it still knows the previous one.
    const QList<QByteArray> bodies{QByteArray(300 * 1024, 'a'), "bee"};
    auto cam = startCam();
    WebCopy engine;
    Recorder rec(engine);
    TransferRequest request = requestFor({});
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        const QString path = record(u"%1.avi"_s.arg(i), bodies[i]);
        request.items.append({cam->baseUrl() + path, downloads(), {}});
    }
    runAndWait(engine, request);

    for (qsizetype i = 0; i < bodies.size(); ++i) {
        QList<TransferProgress> reports;
        for (const TransferProgress& p : std::as_const(rec.progress)) {
            if (p.itemNumber == i + 1) {
                reports << p;
            }
        }
        ASSERT_FALSE(reports.isEmpty()) << "item " << i + 1;
        EXPECT_EQ(reports.front().received, 0) << "item " << i + 1;
        EXPECT_EQ(reports.front().size, -1) << "item " << i + 1;
        EXPECT_EQ(reports.back().received, bodies[i].size()) << "item " << i + 1;
        EXPECT_EQ(reports.back().size, bodies[i].size()) << "item " << i + 1;
    }
}

TEST_F(WebCopyTest, TargetFilenameReplacesAnOlderFileInFoldersItCreates)
{
    const QString path = record(u"P261211_080000_081000.avi"_s, "new recording");
    auto cam = startCam();
    const QString dir = downloads() + u"/deep/er/folder"_s;
    writeFile(dir + u"/preview.avi"_s, "older");

    WebCopy engine;
    Recorder rec(engine);
    runAndWait(engine, requestFor({{cam->baseUrl() + path, dir, u"preview.avi"_s}}));

    EXPECT_EQ(rec.events, (QStringList{u"started 1"_s, u"done 0 ok 200"_s, u"finished"_s}));
    EXPECT_EQ(readFile(dir + u"/preview.avi"_s), "new recording");
    EXPECT_EQ(entriesBelow(dir), QStringList{u"preview.avi"_s});
}

TEST_F(WebCopyTest, AFailedTransferKeepsTheOlderFileAndLeavesOnlyAResumablePartial)
{
    struct Case
    {
        const char* what;
        QString name;
        QString option; // fakecam's fault option for the path, with its value after the path
        QString value;
        QString error;             // part of the reason
        bool keepsPartial = false; // bytes arrived: kept hidden for the next attempt
    };
    const Case cases[] = {
        {"missing on the camera", u"gone.avi"_s, {}, {}, u"404"_s},
        {"server error", u"err.avi"_s, u"--status"_s, u"=500"_s, u"500"_s},
        {"body cut short", u"cut.avi"_s, u"--cut"_s, u"=100000"_s, {}, true},
        {"connection reset mid-body", u"reset.avi"_s, u"--reset"_s, u"=100000"_s, {}, true},
        {"stalled mid-body", u"stall.avi"_s, u"--stall"_s, u"=100000"_s, u"too slow"_s, true},
    };
    const QByteArray body(400 * 1024, 'n');
    QStringList faults;
    for (const Case& c : cases) {
        if (!c.option.isEmpty()) {
            faults << c.option << record(c.name, body) + c.value;
        }
    }
    const QString okPath = record(u"ok.avi"_s, "fine");
    auto cam = startCam(faults);
    const QString dir = downloads();

    WebCopy engine;
    TransferRequest request = requestFor({});
    request.limits.lowSpeedTime = 1s;
    request.retries = 0;
    Recorder rec(engine);
    for (const Case& c : cases) {
        writeFile(dir + u'/' + c.name, "older");
        request.items.append({cam->baseUrl() + u"/sd/20261211/record000/"_s + c.name, dir, {}});
    }
    request.items.append({cam->baseUrl() + okPath, dir, {}});
    runAndWait(engine, request);

    ASSERT_EQ(rec.errors.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_TRUE(rec.events[static_cast<qsizetype>(i) + 1].startsWith(u"done %1 failed"_s.arg(i)))
            << c.what;
        EXPECT_TRUE(rec.errors[static_cast<qsizetype>(i)].contains(c.error))
            << c.what << ": " << rec.errors[static_cast<qsizetype>(i)].toStdString();
        EXPECT_EQ(readFile(dir + u'/' + c.name), "older") << c.what;
    }
    // The run goes on after failures, and nothing but the finished files is left, beside the
    // hidden partials of the transfers that got bytes.
    EXPECT_EQ(rec.events.last(), u"finished"_s);
    EXPECT_EQ(readFile(dir + u"/ok.avi"_s), "fine");
    QStringList expected{u"ok.avi"_s};
    for (const Case& c : cases) {
        expected << c.name;
        if (c.keepsPartial) {
            expected << u'.' + c.name + u".part"_s << u'.' + c.name + u".part.meta"_s;
        }
    }
    expected.sort();
    EXPECT_EQ(entriesBelow(dir), expected);
}

TEST_F(WebCopyTest, LoginIsSentOnlyWithUserAndPasswordBoth)
{
    // The login goes out after the camera's 401 asks for it, so a sent login shows as a second
    // request; without one the first 401 is the answer.
    struct Case
    {
        const char* what;
        bool digest;
        QString scheme;
        QString user;
        QString password;
        QString status;
        qsizetype requests;
    };
    const Case cases[] = {
        {"basic", false, u"http://"_s, u"admin"_s, u"s3cr:t@#"_s, u"ok 200"_s, 2},
        {"digest", true, u"http://"_s, u"admin"_s, u"s3cr:t@#"_s, u"ok 200"_s, 2},
        {"scheme in capitals", false, u"HTTP://"_s, u"admin"_s, u"s3cr:t@#"_s, u"ok 200"_s, 2},
        {"wrong password", false, u"http://"_s, u"admin"_s, u"nope"_s, u"failed 401"_s, 2},
        {"wrong password, digest", true, u"http://"_s, u"admin"_s, u"nope"_s, u"failed 401"_s, 2},
        {"no password", false, u"http://"_s, u"admin"_s, {}, u"failed 401"_s, 1},
        {"no user", false, u"http://"_s, {}, u"s3cr:t@#"_s, u"failed 401"_s, 1},
    };
    const QString path = record(u"a.avi"_s, "secret recording");
    for (const Case& c : cases) {
        QStringList login{u"--user"_s, u"admin"_s, u"--password"_s, u"s3cr:t@#"_s};
        if (c.digest) {
            login << u"--digest"_s;
        }
        auto cam = startCam(login);
        QTemporaryDir out;
        WebCopy engine;
        Recorder rec(engine);
        TransferRequest request = requestFor({{c.scheme + cam->address() + path, out.path(), {}}});
        request.user = c.user;
        request.password = c.password;
        runAndWait(engine, request);
        EXPECT_EQ(rec.events.value(1), u"done 0 "_s + c.status) << c.what;
        EXPECT_EQ(QFile::exists(out.filePath(u"a.avi"_s)), c.status.startsWith(u"ok"_s)) << c.what;
        EXPECT_EQ(cam->loggedRequests().size(), c.requests) << c.what;
    }
}

// The stop of the whole engine (an interrupted program, a window that quits): the run in progress
// and the one queued behind it both end cancelled.
TEST_F(WebCopyTest, CancelAllDuringTheSecondItemKeepsTheFirstAndAsksForNothingMore)
{
    const QString one = record(u"one.avi"_s, "first");
    const QString two = record(u"two.avi"_s, QByteArray(200 * 1024, '2'));
    const QString three = record(u"three.avi"_s, "third");
    const QString four = record(u"four.avi"_s, "fourth");
    auto cam = startCam({u"--stall"_s, two + u"=1000"_s});
    const QString dir = downloads();
    writeFile(dir + u"/two.avi"_s, "older");

    WebCopy engine;
    Recorder rec(engine);
    TransferRequest request = requestFor({{cam->baseUrl() + one, dir, {}},
                                          {cam->baseUrl() + two, dir, {}},
                                          {cam->baseUrl() + three, dir, {}}});
    engine.start(request);
    std::optional<bool> queuedCancelled;
    QObject::connect(engine.start(requestFor({{cam->baseUrl() + four, dir, {}}})), &TransferJob::finished,
                     &engine, [&](bool cancelled) { queuedCancelled = cancelled; });
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(rec.progress.begin(), rec.progress.end(),
                           [](const TransferProgress& p) { return p.itemNumber == 2 && p.received > 0; });
    }));
    engine.cancelAll();
    ASSERT_TRUE(waitUntil([&] { return rec.finished == 2; }));

    EXPECT_EQ(rec.events.mid(0, 3),
              (QStringList{u"started 3"_s, u"done 0 ok 200"_s, u"finished cancelled"_s}));
    EXPECT_EQ(queuedCancelled, true);
    EXPECT_EQ(readFile(dir + u"/one.avi"_s), "first");
    EXPECT_EQ(readFile(dir + u"/two.avi"_s), "older");
    EXPECT_EQ(entriesBelow(dir), (QStringList{u"one.avi"_s, u"two.avi"_s}));
    for (const LoggedRequest& r : cam->loggedRequests()) {
        EXPECT_NE(r.path, three);
        EXPECT_NE(r.path, four);
    }
    EXPECT_FALSE(engine.isBusy());

    // Without a run, there is nothing to cancel and nothing to say.
    const qsizetype events = rec.events.size();
    engine.cancelAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.events.size(), events);
}

TEST_F(WebCopyTest, RunsQueueInOrderEachWithTheItemsItWasGiven)
{
    const QString a = record(u"a.avi"_s, QByteArray(256 * 1024, 'a'));
    const QString b = record(u"b.avi"_s, "b");
    const QString c = record(u"c.avi"_s, "c");
    // The first run is slow, so the others are asked for while it is in progress.
    auto cam = startCam({u"--slow"_s, a + u"=1000000"_s});
    const QString dir = downloads();

    WebCopy engine;
    Recorder rec(engine);
    engine.start(requestFor({{cam->baseUrl() + a, dir, {}}, {cam->baseUrl() + b, dir, {}}}));
    EXPECT_TRUE(engine.isBusy());
    engine.start(requestFor({})); // a run without items still starts and finishes
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    const QList<WebCopyFileResult> results = runAndWait(engine, requestFor({{cam->baseUrl() + c, dir, {}}}));
    EXPECT_EQ(outcomes(results), QStringList{u"ok 200"_s}); // its own item's, not the earlier runs'

    EXPECT_TRUE(timerFired); // runAndWait kept the event loop running

    EXPECT_EQ(rec.events, (QStringList{u"started 2"_s, u"done 0 ok 200"_s, u"done 1 ok 200"_s, u"finished"_s,
                                       u"started 0"_s, u"finished"_s, u"started 1"_s, u"done 0 ok 200"_s,
                                       u"finished"_s}));
    EXPECT_EQ(entriesBelow(dir), (QStringList{u"a.avi"_s, u"b.avi"_s, u"c.avi"_s}));
    EXPECT_FALSE(engine.isBusy());
}

TEST_F(WebCopyTest, UnsafeLocalNamesFailWithoutWritingOrRequestingAnything)
{
    const QString path = record(u"a.avi"_s, "a");
    auto cam = startCam();
    const QString dir = downloads() + u"/20261211"_s;
    struct Case
    {
        const char* what;
        QString url;
        QString name;
    };
    const QString base = cam->baseUrl() + u"/sd/20261211/record000/"_s;
    const Case cases[] = {
        {"URL ending in a slash", base, {}},
        {"URL ending in a dot-dot segment", base + u".."_s, {}},
        {"URL ending in a dot segment", base + u"."_s, {}},
        {"name of dot-dot", cam->baseUrl() + path, u".."_s},
        {"name with a slash", cam->baseUrl() + path, u"../escape.avi"_s},
        {"name with a backslash", cam->baseUrl() + path, u"..\\escape.avi"_s},
        {"name with a NUL", cam->baseUrl() + path, u"a.avi"_s + QChar(u'\0') + u"x"_s},
    };
    WebCopy engine;
    Recorder rec(engine);
    TransferRequest request = requestFor({});
    for (const Case& c : cases) {
        request.items.append({c.url, dir, c.name});
    }
    runAndWait(engine, request);

    ASSERT_EQ(rec.errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rec.events[static_cast<qsizetype>(i) + 1], u"done %1 failed 0"_s.arg(i)) << cases[i].what;
    }
    EXPECT_FALSE(QFileInfo::exists(downloads()));
    EXPECT_TRUE(cam->requests().isEmpty());
}

// A bound on an item's size: a file beyond it is neither written nor asked for again, also when
// a partial of it from an earlier attempt lies beside the target.
TEST_F(WebCopyTest, AFileLargerThanItsBoundFailsAtOnceWithoutWritingIt)
{
    const QByteArray body(300 * 1024, 'b');
    const QString path = record(u"big.avi"_s, body);
    struct Case
    {
        const char* what;
        qint64 maxBytes;
        bool earlierPartial;
        bool ok;
    };
    const Case cases[] = {
        {"no bound", 0, false, true},
        {"exactly the bound", body.size(), false, true},
        {"one byte over", body.size() - 1, false, false},
        {"over, resuming a partial", 200 * 1024, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir =
            downloads() + u'/' + QString::number(c.maxBytes) + (c.earlierPartial ? u"p"_s : u""_s);
        if (c.earlierPartial) {
            leavePartial(path, dir);
            ASSERT_EQ(QFileInfo(dir + u"/.big.avi.part"_s).size(), 100000);
        }
        auto cam = startCam();
        WebCopy engine;
        WebCopyItem item{cam->baseUrl() + path, dir, {}};
        item.maxBytes = c.maxBytes;
        const WebCopyFileResult result = runAndWait(engine, requestFor({item})).value(0);
        EXPECT_EQ(result.ok, c.ok) << result.error.toStdString();
        if (c.ok) {
            EXPECT_EQ(readFile(dir + u"/big.avi"_s), body);
            continue;
        }
        EXPECT_TRUE(result.error.contains(u"larger than"_s)) << result.error.toStdString();
        EXPECT_EQ(entriesBelow(dir), QStringList());
        EXPECT_EQ(cam->requests().size(), 1) << "a file too large is not asked for again";
    }
}

TEST_F(WebCopyTest, SeveralAtOnceReportEachItemAndLeaveOnlyTheCutOnesPartial)
{
    QList<QByteArray> bodies;
    const QStringList paths = recordSeveral(6, 150 * 1024, 'a', u"f"_s, bodies);
    // f1 is not on the card, f3 is always cut short; the rest are slowed so that they overlap.
    ASSERT_TRUE(QFile::remove(m_card.filePath(paths[1])));
    QStringList faults{u"--cut"_s, paths[3] + u"=100000"_s};
    for (const int i : {0, 2, 4, 5}) {
        faults << u"--slow"_s << paths[i] + u"=400000"_s;
    }
    auto cam = startCam(faults);
    const QString dir = downloads();

    WebCopy engine;
    Recorder rec(engine);
    TransferRequest request = requestFrom(*cam, paths, dir, 4);
    request.retries = 1;
    const QList<WebCopyFileResult> results = runAndWait(engine, request);

    ASSERT_EQ(results.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(results[i].ok, i != 1 && i != 3) << i << ": " << results[i].error.toStdString();
        if (results[i].ok) {
            EXPECT_EQ(readFile(dir + u"/f%1.avi"_s.arg(i)), bodies[i]) << i;
        }
    }
    EXPECT_EQ(results[1].httpStatus, 404);
    EXPECT_EQ(rec.events.count(), 8); // started, one done per item, finished
    EXPECT_EQ(entriesBelow(dir), (QStringList{u".f3.avi.part"_s, u".f3.avi.part.meta"_s, u"f0.avi"_s,
                                              u"f2.avi"_s, u"f4.avi"_s, u"f5.avi"_s}));
    // They ran at once: more than one connection was open.
    QSet<int> ports;
    for (const LoggedRequest& r : cam->loggedRequests()) {
        ports.insert(r.clientPort);
    }
    EXPECT_GT(ports.size(), 1);
}

TEST_F(WebCopyTest, CancelWithSeveralAtOnceEndsAllAndLeavesNoPartial)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << record(u"s%1.avi"_s.arg(i), QByteArray(300 * 1024, 's'));
    }
    QStringList faults;
    for (const QString& path : paths) {
        faults << u"--stall"_s << path + u"=50000"_s;
    }
    auto cam = startCam(faults);
    const QString dir = downloads();
    WebCopy engine;
    Recorder rec(engine);
    engine.start(requestFrom(*cam, paths, dir, 4));
    ASSERT_TRUE(waitUntil([&] {
        QSet<int> moving;
        for (const TransferProgress& p : rec.progress) {
            if (p.received > 0) {
                moving.insert(p.itemNumber);
            }
        }
        return moving.size() == 4;
    }));
    QDeadlineTimer second(1000);
    engine.cancelAll();
    ASSERT_TRUE(waitUntil([&] { return rec.finished == 1; }));
    EXPECT_FALSE(second.hasExpired());
    EXPECT_EQ(rec.events.last(), u"finished cancelled"_s);
    EXPECT_EQ(entriesBelow(dir), QStringList{});
}

// A caller that cancels its own job (the page it was for is gone) ends that run, with no partial
// file left.
TEST_F(WebCopyTest, ARunGivenUpByItsCallerEndsCancelledWithoutAPartial)
{
    const QString path = record(u"stuck.avi"_s, QByteArray(300 * 1024, 's'));
    auto cam = startCam({u"--stall"_s, path + u"=50000"_s});
    WebCopy engine;
    Recorder rec(engine);
    const TransferRequest request = requestFor({{cam->baseUrl() + path, downloads(), {}}});
    forEveryJob(engine, &engine, [](TransferJob& job) {
        QObject::connect(&job, &TransferJob::progress, &job, [&job](const TransferProgress& p) {
            if (p.received > 0) {
                job.cancel();
            }
        });
    });

    EXPECT_TRUE(runAndWait(engine, request).isEmpty());
    EXPECT_EQ(rec.events, (QStringList{u"started 1"_s, u"finished cancelled"_s}));
    EXPECT_EQ(entriesBelow(downloads()), QStringList{});
    EXPECT_FALSE(engine.isBusy());
}

TEST_F(WebCopyTest, APartialOfAnEarlierRunIsResumedWithARangeRequest)
{
    const QByteArray body = [] {
        QByteArray b;
        for (int i = 0; i < 400 * 1024; ++i) {
            b += static_cast<char>('a' + i % 23);
        }
        return b;
    }();
    const QString path = record(u"long.avi"_s, body);
    const QString dir = downloads();
    leavePartial(path, dir);
    ASSERT_EQ(entriesBelow(dir), (QStringList{u".long.avi.part"_s, u".long.avi.part.meta"_s}));
    EXPECT_EQ(QFileInfo(dir + u"/.long.avi.part"_s).size(), 100000);

    auto cam = startCam();
    WebCopy engine;
    const QList<WebCopyFileResult> results =
        runAndWait(engine, requestFor({{cam->baseUrl() + path, dir, {}}}));
    ASSERT_EQ(outcomes(results), QStringList{u"ok 206"_s});
    EXPECT_EQ(readFile(dir + u"/long.avi"_s), body);
    EXPECT_EQ(entriesBelow(dir), QStringList{u"long.avi"_s});
}

// A file system takes names of up to 255 bytes: a recording's name that fits must be saveable,
// though its partial's would not fit, and a cut transfer of it resumed.
TEST_F(WebCopyTest, ANameOfUpTo255BytesIsSavedAndResumed)
{
    const QByteArray body(400 * 1024, 'l');
    const auto nameOf = [](qsizetype bytes, const QString& unit) {
        QString name = u".avi"_s;
        while (name.toUtf8().size() + unit.toUtf8().size() <= bytes) {
            name.prepend(unit);
        }
        return name.rightJustified(name.size() + int(bytes - name.toUtf8().size()), u'x');
    };
    struct Case
    {
        QString name;
        bool ownPartialName; // ".NAME.part", ".NAME.part.meta" and the latter's temporary name fit
    };
    const Case cases[] = {
        {nameOf(220, u"a"_s), true},  {nameOf(221, u"b"_s), false}, {nameOf(251, u"c"_s), false},
        {nameOf(255, u"d"_s), false}, {nameOf(255, u"é"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toUtf8().size());
        const QString dir = downloads() + u'/' + QString::number(c.name.toUtf8().size()) + c.name.left(1);
        const QString serverPath = record(c.name, body);
        const QString path = QString::fromLatin1(QUrl::toPercentEncoding(serverPath, "/"));
        {
            auto cutting = startCam({u"--cut"_s, serverPath + u"=100000"_s});
            WebCopy engine;
            TransferRequest request = requestFor({{cutting->baseUrl() + path, dir, c.name}});
            request.retries = 0;
            const WebCopyFileResult cut = runAndWait(engine, request).value(0);
            EXPECT_FALSE(cut.ok);
        }
        const QStringList left = entriesBelow(dir);
        ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
        EXPECT_EQ(left[0] == u'.' + c.name + u".part"_s, c.ownPartialName) << left[0].toStdString();
        EXPECT_EQ(left[1], left[0] + u".meta"_s);
        EXPECT_EQ(QFileInfo(dir + u'/' + left[0]).size(), 100000);

        auto cam = startCam();
        WebCopy engine;
        const QList<WebCopyFileResult> results =
            runAndWait(engine, requestFor({{cam->baseUrl() + path, dir, c.name}}));
        ASSERT_EQ(outcomes(results), QStringList{u"ok 206"_s}) << results.value(0).error.toStdString();
        EXPECT_EQ(readFile(dir + u'/' + c.name), body);
        EXPECT_EQ(entriesBelow(dir), QStringList{c.name});
    }
}

TEST_F(WebCopyTest, AnAttemptThatBroughtAGoodPieceIsResumedWithoutAPause)
{
    QByteArray body(5 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 7 % 251);
    }
    const QString path = record(u"cut.avi"_s, body);
    // Every response ends after 2 MiB: three attempts, none of them after a pause.
    auto cam = startCam({u"--cut-every"_s, QString::number(2 * 1024 * 1024)});
    WebCopy engine;
    TransferRequest request = requestFor({{cam->baseUrl() + path, downloads(), {}}});
    request.limits.firstPause = std::chrono::hours(1); // would outlast the wait below
    request.retries = 1;
    Recorder recorder(engine);
    engine.start(request);
    ASSERT_TRUE(waitUntil([&] { return recorder.finished == 1; }));
    EXPECT_EQ(recorder.events.value(1), u"done 0 ok 206"_s);
    EXPECT_EQ(readFile(downloads() + u"/cut.avi"_s), body);
    EXPECT_EQ(cam->bytesServed(path), body.size());
}

TEST_F(WebCopyTest, TheRecordOfSavedFilesVouchesOnlyForFilesAsTheyWereSaved)
{
    const QString a = record(u"a.avi"_s, "alpha");
    const QString b = record(u"b.avi"_s, "bravo");
    const QString c = record(u"c.avi"_s, "charlie");
    auto cam = startCam();
    const QString dir = downloads();
    WebCopy engine;
    TransferRequest request = requestFor({{cam->baseUrl() + a, dir, {}}, {cam->baseUrl() + b, dir, {}}});
    request.recordSaved = true;
    runAndWait(engine, request);
    writeFile(dir + u"/c.avi"_s, "charlie"); // whole, but not saved by the engine

    EXPECT_EQ(SavedFiles(dir).state(u"a.avi"_s), SavedState::Complete);
    EXPECT_EQ(SavedFiles(dir).state(u"c.avi"_s), SavedState::Unknown);
    // Stale: the file changed after it was recorded, or is gone.
    writeFile(dir + u"/a.avi"_s, "alp");
    EXPECT_EQ(SavedFiles(dir).state(u"a.avi"_s), SavedState::Unknown);
    ASSERT_TRUE(QFile::remove(dir + u"/b.avi"_s));
    EXPECT_EQ(SavedFiles(dir).state(u"b.avi"_s), SavedState::Unknown);
    writeFile(dir + u"/b.avi"_s, "bravo");
    QFile bFile(dir + u"/b.avi"_s);
    ASSERT_TRUE(bFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        bFile.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    bFile.close();
    EXPECT_EQ(SavedFiles(dir).state(u"b.avi"_s), SavedState::Unknown);
    // A record of garbage, or none at all, vouches for nothing.
    writeFile(dir + u"/.camsd-saved"_s, "\x01\x02 not a record\n5 x a.avi\n");
    EXPECT_EQ(SavedFiles(dir).state(u"a.avi"_s), SavedState::Unknown);
    ASSERT_TRUE(QFile::remove(dir + u"/.camsd-saved"_s));
    EXPECT_EQ(SavedFiles(dir).state(u"a.avi"_s), SavedState::Unknown);
    // A later run adds to the record and keeps the entries still true.
    request.items = {{cam->baseUrl() + c, dir, {}}};
    runAndWait(engine, request);
    request.items = {{cam->baseUrl() + a, dir, {}}};
    runAndWait(engine, request);
    const SavedFiles saved(dir);
    EXPECT_EQ(saved.state(u"a.avi"_s), SavedState::Complete);
    EXPECT_EQ(saved.state(u"c.avi"_s), SavedState::Complete);
    EXPECT_EQ(saved.state(u"b.avi"_s), SavedState::Unknown);
}

TEST_F(WebCopyTest, AFileSavedWhileItsDayIsRecordedIsRecordedProvisional)
{
    const QString a = record(u"a.avi"_s, "alpha");
    const QString b = record(u"b.avi"_s, "bravo");
    auto cam = startCam();
    const QString dir = downloads();
    WebCopy engine;
    WebCopyItem still{cam->baseUrl() + a, dir, {}};
    still.provisional = true;
    TransferRequest request = requestFor({still, {cam->baseUrl() + b, dir, {}}});
    request.recordSaved = true;
    runAndWait(engine, request);
    EXPECT_EQ(SavedFiles(dir).state(u"a.avi"_s), SavedState::Provisional);
    EXPECT_EQ(SavedFiles(dir).state(u"b.avi"_s), SavedState::Complete);
    // A reader that knows no mark skips the line and so asks again: the safe side.
    EXPECT_TRUE(readFile(dir + u"/.camsd-saved"_s).contains("p 5 "))
        << readFile(dir + u"/.camsd-saved"_s).toStdString();

    // Saved again once its day is over, the record vouches for it.
    request.items = {{cam->baseUrl() + a, dir, {}}};
    runAndWait(engine, request);
    EXPECT_EQ(SavedFiles(dir).state(u"a.avi"_s), SavedState::Complete);
    EXPECT_EQ(SavedFiles(dir).state(u"b.avi"_s), SavedState::Complete);
}

TEST_F(WebCopyTest, SizeChecksAnswerEndUnderTheirLimitAndAtOnceOnCancel)
{
    const QString path = record(u"a.avi"_s, QByteArray(12345, 'a'));
    {
        auto cam = startCam();
        WebCopy engine;
        EXPECT_EQ(remoteSize(engine, cam->baseUrl() + path, {}, {}).size, 12345);
        const SizeResult missing = remoteSize(engine, cam->baseUrl() + u"/sd/none.avi"_s, {}, {});
        EXPECT_EQ(missing.size, -1);
        EXPECT_EQ(missing.httpStatus, 404);
    }
    {
        // Headers a byte at a time: the check's overall limit ends the HEAD, the first byte tells.
        auto cam = startCam({u"--head-trickle"_s, u"100"_s});
        WebCopy engine;
        TransferLimits limits;
        limits.sizeCheckTotal = 500ms;
        const QDeadlineTimer bound(5000);
        const SizeResult slow = remoteSize(engine, cam->baseUrl() + path, {}, {}, limits);
        EXPECT_EQ(slow.size, 12345);
        EXPECT_FALSE(bound.hasExpired());
    }
    {
        // No answer at all: a stop of the engine ends it within a second.
        auto cam = startCam({u"--head-hang"_s});
        WebCopy engine;
        QDeadlineTimer bound;
        QTimer::singleShot(200, &engine, [&] {
            bound.setRemainingTime(1000);
            engine.cancelAll();
        });
        const SizeResult cancelled = remoteSize(engine, cam->baseUrl() + path, {}, {});
        EXPECT_EQ(cancelled.size, -1);
        EXPECT_FALSE(bound.hasExpired());
    }
}

TEST_F(WebCopyTest, ACameraThatTakesOneConnectionGetsFewerAndEveryItemArrives)
{
    QList<QByteArray> bodies;
    const QStringList paths = recordSeveral(6, 100 * 1024, 'k', u"m"_s, bodies);
    auto cam = startCam({u"--max-connections"_s, u"1"_s, u"--latency"_s, u"20"_s});
    const QString dir = downloads();
    WebCopy engine;
    Recorder rec(engine);
    QList<int> reduced;
    forEveryJob(engine, &engine, [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::connectionsReduced, &job, [&](int n) { reduced << n; });
    });
    TransferRequest request = requestFrom(*cam, paths, dir, 4);
    request.retries = 0; // a refused connection uses up no retry
    const QList<WebCopyFileResult> results = runAndWait(engine, request);
    ASSERT_EQ(results.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(results[i].ok) << i << ": " << results[i].error.toStdString();
        EXPECT_EQ(readFile(dir + u"/m%1.avi"_s.arg(i)), bodies[i]) << i;
    }
    EXPECT_EQ(reduced, QList<int>{1}); // said once, with the number in use
    EXPECT_EQ(entriesBelow(dir).size(), 6);
}

TEST_F(WebCopyTest, ACameraThatHoldsFurtherConnectionsGetsFewerAndNothingIsTooSlow)
{
    // Held connections are seen after the connect limit while others move; the speed rule, whose
    // window is shorter than two files' time, would otherwise fail the files that wait.
    for (const int served : {1, 2}) {
        SCOPED_TRACE(served);
        QList<QByteArray> bodies;
        const QStringList paths = recordSeveral(4, 100 * 1024, 'a', u"h%1_"_s.arg(served), bodies);
        auto cam = startCam({u"--hold-beyond"_s, QString::number(served), u"--slow"_s, u"/sd/*=150000"_s});
        const QString dir = downloads() + QString::number(served);
        WebCopy engine;
        QList<int> reduced;
        forEveryJob(engine, &engine, [&](TransferJob& job) {
            QObject::connect(&job, &TransferJob::connectionsReduced, &job, [&](int n) { reduced << n; });
        });
        TransferRequest request = requestFrom(*cam, paths, dir, 4);
        request.retries = 0; // a held connection uses up no retry
        request.limits.connect = 300ms;
        request.limits.lowSpeedTime = 1500ms;
        const QList<WebCopyFileResult> results = runAndWait(engine, request);
        ASSERT_EQ(results.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(results[i].ok) << i << ": " << results[i].error.toStdString();
            EXPECT_EQ(readFile(dir + u"/h%1_%2.avi"_s.arg(served).arg(i)), bodies[i]) << i;
        }
        EXPECT_EQ(reduced, QList<int>{served});
    }
}

TEST_F(WebCopyTest, AKilledRunsPartialIsResumedFromTheStateLeftAtTheHeaders)
{
    QByteArray body(1024 * 1024, '\0');
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 13 % 251);
    }
    const QString path = record(u"killed.avi"_s, body);
    const QString dir = downloads();
    const QString part = dir + u"/.killed.avi.part"_s;
    const QString meta = dir + u"/.killed.avi.part.meta"_s;
    QByteArray partBytes;
    QByteArray metaBytes;
    {
        // The camera stops sending: what is on disk then is what a kill would leave.
        auto stalling = startCam({u"--stall"_s, path + u"=600000"_s});
        WebCopy engine;
        Recorder rec(engine);
        TransferJob* job = engine.start(requestFor({{stalling->baseUrl() + path, dir, {}}}));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() > 0 && QFileInfo::exists(meta); }));
        partBytes = readFile(part);
        metaBytes = readFile(meta);
        job->cancel();
        ASSERT_TRUE(waitUntil([&] { return rec.finished == 1; }));
    }
    ASSERT_GT(partBytes.size(), 0);
    EXPECT_EQ(partBytes, body.left(partBytes.size()));
    writeFile(part, partBytes);
    writeFile(meta, metaBytes);

    auto cam = startCam();
    WebCopy engine;
    const QList<WebCopyFileResult> results =
        runAndWait(engine, requestFor({{cam->baseUrl() + path, dir, {}}}));
    ASSERT_EQ(outcomes(results), QStringList{u"ok 206"_s});
    EXPECT_EQ(readFile(dir + u"/killed.avi"_s), body);
    EXPECT_EQ(cam->bytesServed(path), body.size() - partBytes.size());
    EXPECT_EQ(entriesBelow(dir), QStringList{u"killed.avi"_s});
}

TEST_F(WebCopyTest, SizeChecksAskTheFirstByteWhereHeadTellsNothing)
{
    const QString path = record(u"s.avi"_s, QByteArray(12345, 's'));
    struct Case
    {
        const char* name;
        QStringList camera;
        qint64 size;
        bool sizeUnknown;
    };
    const Case cases[] = {
        {"HEAD not implemented", {u"--head-status"_s, u"501"_s}, 12345, false},
        {"HEAD without a length", {u"--head-no-length"_s}, 12345, false},
        {"no ranges either, but a length", {u"--head-status"_s, u"501"_s, u"--no-range"_s}, 12345, false},
        {"no size anywhere",
         {u"--head-status"_s, u"501"_s, u"--chunked-reset"_s, path + u"=99999"_s},
         -1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cam = startCam(c.camera);
        WebCopy engine;
        const SizeResult r = remoteSize(engine, cam->baseUrl() + path, {}, {});
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.sizeUnknown, c.sizeUnknown);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    }
}

TEST_F(WebCopyTest, ACameraWhoseHeadNeverAnswersIsAskedNoHeadAgain)
{
    const QString path = record(u"s.avi"_s, QByteArray(12345, 's'));
    auto cam = startCam({u"--head-hang"_s});
    WebCopy engine;
    TransferLimits limits;
    limits.sizeCheckTotal = 500ms;
    for (int check = 0; check < 3; ++check) {
        EXPECT_EQ(remoteSize(engine, cam->baseUrl() + path, {}, {}, limits).size, 12345) << check;
    }
    const QList<LoggedRequest> requests = cam->loggedRequests();
    const auto heads = std::count_if(requests.begin(), requests.end(),
                                     [](const LoggedRequest& r) { return r.method == u"HEAD"_s; });
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(requests.size(), 4);
}

TEST_F(WebCopyTest, ThePathGoesOutAsBuiltWithItsPlusEscaped)
{
    const QString path = record(u"P261211+080000.avi"_s, "plus");
    auto cam = startCam();
    WebCopy engine;
    // Dot segments would be refused before an item is made; the transport must not remove them
    // either, so that no check can be undone on the way.
    const QString dotted = u"/sd/20261211/record000/../record000/x.avi"_s;
    const QList<WebCopyFileResult> results = runAndWait(
        engine,
        requestFor({{cam->baseUrl() + path, downloads(), {}}, {cam->baseUrl() + dotted, downloads(), {}}}));
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].ok) << results[0].error.toStdString();
    EXPECT_EQ(readFile(downloads() + u"/P261211+080000.avi"_s), "plus");
    QStringList targets;
    for (const LoggedRequest& r : cam->loggedRequests()) {
        targets << r.path;
    }
    EXPECT_EQ(targets, (QStringList{u"/sd/20261211/record000/P261211%2B080000.avi"_s, dotted}));
}

TEST_F(WebCopyTest, ProgressNamesTheRetry)
{
    const QString path = record(u"r.avi"_s, QByteArray(5000, 'r'));
    auto cam = startCam({u"--status"_s, path + u"=503@2"_s});
    WebCopy engine;
    Recorder rec(engine);
    const QList<WebCopyFileResult> results =
        runAndWait(engine, requestFor({{cam->baseUrl() + path, downloads(), {}}}));
    EXPECT_EQ(outcomes(results), QStringList{u"ok 200"_s});
    QStringList retries;
    for (const TransferProgress& p : rec.progress) {
        const QString r = u"%1 of %2"_s.arg(p.retry).arg(p.maxRetries);
        if (!retries.contains(r)) {
            retries << r;
        }
    }
    EXPECT_EQ(retries, (QStringList{u"0 of 3"_s, u"1 of 3"_s, u"2 of 3"_s}));
}

// Between two attempts the count names the retry to come: after a refused request, retry 1; after
// attempts that moved the file on (a cut connection), a resume that uses none, not retry 1 again.
TEST_F(WebCopyTest, TheWaitNamesTheRetryToComeAndAResumeAsNone)
{
    const QByteArray body(300000, 'c');
    const QString path = record(u"c.avi"_s, body);
    auto cam = startCam({u"--status"_s, path + u"=503@1"_s, u"--cut-every"_s, u"100000"_s});
    WebCopy engine;
    Recorder rec(engine);
    const QList<WebCopyFileResult> results =
        runAndWait(engine, requestFor({{cam->baseUrl() + path, downloads(), {}}}));
    EXPECT_EQ(outcomes(results), QStringList{u"ok 206"_s});
    EXPECT_EQ(readFile(downloads() + u"/c.avi"_s), body);
    QList<int> waits; // the retry named by each wait, once per wait
    bool waiting = false;
    for (const TransferProgress& p : rec.progress) {
        if (p.retryInSeconds >= 0 && !waiting) {
            waits << p.retry;
        }
        waiting = p.retryInSeconds >= 0;
    }
    EXPECT_EQ(waits, (QList<int>{1, 0, 0}));
}

// A camera that stops sending ends the attempt at the stall bound, long before the speed rule
// would; the report before the next attempt says how long no data came, and that attempt resumes.
TEST_F(WebCopyTest, AStallEndsTheAttemptAndTheNextResumesIt)
{
    const QByteArray body(200000, 's');
    const QString path = record(u"s.avi"_s, body);
    auto cam = startCam({u"--stall"_s, path + u"=100000@1"_s});
    WebCopy engine;
    Recorder rec(engine);
    TransferRequest request = requestFor({{cam->baseUrl() + path, downloads(), {}}});
    request.limits.stall = 300ms;
    const QList<WebCopyFileResult> results = runAndWait(engine, request);
    EXPECT_EQ(outcomes(results), QStringList{u"ok 206"_s});
    EXPECT_EQ(readFile(downloads() + u"/s.avi"_s), body);
    const auto between = std::find_if(rec.progress.begin(), rec.progress.end(),
                                      [](const TransferProgress& p) { return p.retryInSeconds >= 0; });
    ASSERT_NE(between, rec.progress.end()) << "no report between the attempts";
    EXPECT_GE(between->silentSeconds, 0.3);
    EXPECT_LT(between->silentSeconds, 10.0);
    EXPECT_EQ(between->retry, 0) << "100,000 bytes came: no retry used";
    // From the stall on, the kept bytes are shown, also before the camera answers the next attempt.
    for (auto p = between; p != rec.progress.end(); ++p) {
        EXPECT_GE(p->received, 100000) << "at " << p->elapsedSeconds << " s";
        EXPECT_EQ(p->size, body.size());
    }
}

// What stands under the name of one of the engine's own state files when a run begins.
enum class Planted { LinkOut, Pipe };

struct StateFileCase
{
    const char* name;
    const char* file; // relative to the download folder; %1 is the recording's name
    Planted planted;
    const char* partBytes = nullptr; // a regular ".NAME.part" beside it, when given
};

void PrintTo(const StateFileCase& c, std::ostream* os)
{
    *os << c.name;
}

const StateFileCase StateFileCases[] = {
    {"PartIsALinkOut", ".%1.part", Planted::LinkOut},
    {"PartIsAPipe", ".%1.part", Planted::Pipe},
    {"CompanionIsALinkOut", ".%1.part.meta", Planted::LinkOut, "abc"},
    {"CompanionIsAPipe", ".%1.part.meta", Planted::Pipe, "abc"},
    {"RecordIsALinkOut", ".camsd-saved", Planted::LinkOut},
    {"RecordIsAPipe", ".camsd-saved", Planted::Pipe},
};

class StateFileTest : public WebCopyTest, public ::testing::WithParamInterface<StateFileCase>
{
};

// A link or a pipe under the name of a partial, its companion or the record of saved files is
// neither followed nor waited on: the run ends by itself, the recording arrives whole, whatever a
// link points to stays as it was, and the name then holds a regular file of the engine's or nothing.
TEST_P(StateFileTest, IsReplacedNeverWrittenThroughOrWaitedOn)
{
    const StateFileCase& c = GetParam();
    const QByteArray body(200 * 1024, 'v');
    const QString path = record(u"v.avi"_s, body);
    const QString dir = downloads();
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString planted = dir + u'/' + QString::fromLatin1(c.file).arg(u"v.avi"_s);
    const QString outside = m_tmp.filePath(u"outside.txt"_s);
    const QByteArray outsideBytes = "7\n\"not this\"\nsomebody else's file\n";
    writeFile(outside, outsideBytes);
    if (c.partBytes) {
        writeFile(dir + u"/.v.avi.part"_s, c.partBytes);
    }
    const QByteArray plantedPath = QFile::encodeName(planted);
    if (c.planted == Planted::LinkOut) {
        ASSERT_TRUE(QFile::link(outside, planted));
    } else {
        ASSERT_EQ(::mkfifo(plantedPath.constData(), 0600), 0);
    }

    auto cam = startCam();
    WebCopy engine;
    Recorder rec(engine);
    TransferRequest request = requestFor({{cam->baseUrl() + path, dir, {}}});
    request.recordSaved = true;
    engine.start(request);
    const bool ended = waitUntil([&] { return rec.finished == 1; }, 20s);
    if (!ended && c.planted == Planted::Pipe) {
        // Lets a worker blocked on the pipe go, so that the test fails instead of hanging.
        ::close(::open(plantedPath.constData(), O_RDWR | O_NONBLOCK));
    }
    ASSERT_TRUE(ended) << "the run waited on the planted file";
    EXPECT_EQ(rec.events.value(1), u"done 0 ok 200"_s) << rec.errors.join(u' ').toStdString();
    EXPECT_EQ(readFile(dir + u"/v.avi"_s), body);
    EXPECT_EQ(readFile(outside), outsideBytes);
    const QFileInfo now(planted);
    EXPECT_FALSE(now.isSymLink());
    EXPECT_TRUE(!now.exists() || now.isFile()) << "still a pipe";
    EXPECT_EQ(SavedFiles(dir).state(u"v.avi"_s), SavedState::Complete);
}

INSTANTIATE_TEST_SUITE_P(Planted, StateFileTest, ::testing::ValuesIn(StateFileCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A part kept from another version of the file is never continued, whether the camera honours
// If-Range (it answers the whole file) or ignores it (its part names the new version): the saved
// file is the camera's file as it is now, whole.
TEST_F(WebCopyTest, APartOfAnotherVersionIsNeverSplicedOn)
{
    struct Row
    {
        const char* name;
        QStringList camOptions;
        QByteArray keptValidator; // in the companion
        QString served;
    };
    const QByteArray now(300 * 1024, 'n');
    const QByteArray before(300 * 1024, 'b'); // the same size: only the validator tells them apart
    const Row rows[] = {
        {"IfRangeHonoured", {}, "\"old version\"", u"200"_s},
        {"IfRangeIgnored", {u"--ignore-if-range"_s}, "\"old version\"", u"206 200"_s},
        {"NoValidatorKeptButOneGiven", {u"--ignore-if-range"_s}, "", u"206 200"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = record(u"x.avi"_s, now);
        const QString dir = downloads() + u'/' + QString::fromLatin1(row.name);
        writeFile(dir + u"/.x.avi.part"_s, before.left(before.size() / 2));
        writeFile(dir + u"/.x.avi.part.meta"_s,
                  QByteArray::number(before.size()) + '\n' + row.keptValidator + '\n');
        auto cam = startCam(row.camOptions);
        WebCopy engine;
        const QList<WebCopyFileResult> results =
            runAndWait(engine, requestFor({{cam->baseUrl() + path, dir, {}}}));
        ASSERT_EQ(results.size(), 1);
        EXPECT_TRUE(results[0].ok) << results[0].error.toStdString();
        EXPECT_EQ(readFile(dir + u"/x.avi"_s), now);
        EXPECT_EQ(entriesBelow(dir), QStringList{u"x.avi"_s});
        QStringList served;
        for (const LoggedRequest& r : cam->loggedRequests()) {
            served << QString::number(r.status);
        }
        EXPECT_EQ(served.join(u' '), row.served);
    }
}

} // namespace
} // namespace camsd

namespace camsd {
namespace {

// A disk of capacity bytes that holds what lies below dir and nothing else.
FreeSpaceProbe diskOf(const QString& dir, qint64 capacity)
{
    return [dir, capacity](const QString&) {
        qint64 used = 0;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            used += QFileInfo(it.next()).size();
        }
        return capacity - used;
    };
}

qsizetype gets(const FakeCam& cam)
{
    const QList<LoggedRequest> requests = cam.loggedRequests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const LoggedRequest& r) { return r.method == u"GET"; });
}

TEST_F(WebCopyTest, TheDiskGuardStopsTheRunAtTheFirstFileThatWouldNotFit)
{
    constexpr qint64 Keep = 100000;
    const QString a = record(u"a.avi"_s, QByteArray(100000, 'a'));
    const QString b = record(u"b.avi"_s, QByteArray(200000, 'b'));
    const QString c = record(u"c.avi"_s, QByteArray(10000, 'c'));
    struct Case
    {
        const char* what;
        qint64 capacity;
        bool earlierPartial; // of b: its first 100,000 bytes
        bool unknownSize;    // b without Content-Length
        const char* outcomes;
        qsizetype gets; // recordings asked for
        QStringList left;
    };
    const QStringList all{u"a.avi"_s, u"b.avi"_s, u"c.avi"_s};
    const QStringList onlyA{u"a.avi"_s};
    const QStringList aAndKeptB{u".b.avi.part"_s, u".b.avi.part.meta"_s, u"a.avi"_s};
    const Case cases[] = {
        {"room for all", 500000, false, false, "ok ok ok", 3, all},
        {"b would leave too little", 350000, false, false, "ok failed failed", 2, onlyA},
        {"too little before the first", 90000, false, false, "failed failed failed", 0, {}},
        // Without the kept 100,000 bytes counted, b would need 100,000 more than there are.
        {"b's kept part counts as there", 420000, true, false, "ok ok ok", 3, all},
        {"b's kept part stays when the rest does not fit", 350000, true, false, "ok failed failed", 2,
         aAndKeptB},
        {"of unknown size, fitting", 500000, false, true, "ok ok ok", 3, all},
        {"of unknown size, stopped at the bound", 350000, false, true, "ok failed failed", 2, onlyA},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        const QString dir = m_tmp.filePath(u"guard/"_s + QString::fromUtf8(t.what));
        if (t.earlierPartial) {
            leavePartial(b, dir);
        }
        auto cam =
            startCam(t.unknownSize ? QStringList{u"--chunked-reset"_s, b + u"=200000"_s} : QStringList{});
        WebCopy engine;
        Recorder recorder(engine);
        TransferRequest request = requestFrom(*cam, {a, b, c}, dir, 1);
        request.keepFree = Keep;
        request.freeSpace = diskOf(dir, t.capacity);
        const QList<WebCopyFileResult> results = runAndWait(engine, request);
        QStringList got;
        for (const WebCopyFileResult& r : results) {
            got << (r.ok ? u"ok"_s : u"failed"_s);
            if (!r.ok) {
                EXPECT_TRUE(r.error.startsWith(u"the disk is nearly full ("_s)) << r.error.toStdString();
                EXPECT_EQ(r.error, results.constLast().error) << "the rest fail for the same reason";
            }
        }
        EXPECT_EQ(got.join(u' '), QString::fromUtf8(t.outcomes));
        EXPECT_EQ(gets(*cam), t.gets);
        EXPECT_EQ(filesBelow(dir), t.left);
        if (t.left.contains(u".b.avi.part"_s)) {
            EXPECT_EQ(QFileInfo(dir + u"/.b.avi.part"_s).size(), 100000) << "kept as it was";
        }
    }
}

TEST_F(WebCopyTest, TheDiskGuardCountsWhatTransfersAtOnceHaveYetToWrite)
{
    constexpr qint64 Keep = 100000, Capacity = 350000;
    QList<QByteArray> bodies;
    const QStringList paths = recordSeveral(3, 100000, 'p', u"p"_s, bodies);
    // Slow enough that all three are under way before any is written whole.
    auto cam = startCam({u"--slow"_s, u"/sd/20261211/record000/p*=400000"_s});
    WebCopy engine;
    TransferRequest request = requestFrom(*cam, paths, downloads(), 3);
    request.keepFree = Keep;
    request.freeSpace = diskOf(downloads(), Capacity);
    const QList<WebCopyFileResult> results = runAndWait(engine, request);
    ASSERT_EQ(results.size(), 3);
    const auto saved = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.ok; });
    EXPECT_EQ(saved, 2) << "two fit above the bound, the third does not";
    for (const WebCopyFileResult& r : results) {
        EXPECT_TRUE(r.ok || r.error.startsWith(u"the disk is nearly full"_s)) << r.error.toStdString();
    }
    qint64 used = 0;
    for (const QString& name : filesBelow(downloads())) {
        EXPECT_FALSE(name.startsWith(u'.')) << "no partial left: " << name.toStdString();
        used += QFileInfo(downloads() + u'/' + name).size();
    }
    EXPECT_LE(used, Capacity - Keep);
}

} // namespace
} // namespace camsd

namespace camsd {
namespace {

// A server on 127.0.0.1 that answers its first connection with a header line of lineBytes bytes.
class LongHeaderServer
{
public:
    explicit LongHeaderServer(qsizetype lineBytes) : m_port(true)
    {
        m_thread = std::thread([this, lineBytes] {
            const int client = ::accept(m_port.fd(), nullptr, nullptr);
            if (client < 0) {
                return;
            }
            char request[4096];
            [[maybe_unused]] const ssize_t ignored = ::read(client, request, sizeof request);
            const QByteArray answer =
                "HTTP/1.1 200 OK\r\nX-Note: " + QByteArray(lineBytes, 'a') + "\r\nContent-Length: 1\r\n\r\nx";
            for (qsizetype done = 0; done < answer.size();) {
                const ssize_t n = ::send(client, answer.constData() + done,
                                         static_cast<size_t>(answer.size() - done), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                done += n;
            }
            ::close(client);
        });
    }
    ~LongHeaderServer()
    {
        ::shutdown(m_port.fd(), SHUT_RDWR);
        m_thread.join();
    }
    LongHeaderServer(const LongHeaderServer&) = delete;
    LongHeaderServer& operator=(const LongHeaderServer&) = delete;
    QString url(const QString& path) const { return u"http://127.0.0.1:%1%2"_s.arg(m_port.port()).arg(path); }

private:
    LoopbackPort m_port;
    std::thread m_thread;
};

// libcurl's own words for it are "Out of memory", which sends a user looking in the wrong place.
TEST(WebCopyHeaders, AHeaderLineOverTheBoundIsNamedAsSuch)
{
    LongHeaderServer server(200 * 1024);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WebCopy engine;
    TransferRequest request;
    request.retries = 0;
    request.items.append({server.url(u"/sd/20261211/record000/a.avi"_s), dir.path(), {}});
    const QList<WebCopyFileResult> results = runAndWait(engine, request);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].error, u"the camera sent a header line longer than 102400 bytes"_s);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"a.avi"_s)));
}

} // namespace
} // namespace camsd
