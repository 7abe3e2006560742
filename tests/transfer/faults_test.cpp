// Every fault a transfer can meet, one table: a three-item batch whose middle item meets the fault,
// with an older file of that item's name already saved. Whatever the fault, the older file stays
// byte for byte until the whole new one is there, nothing partial is left behind but the hidden
// start of a transfer that can be resumed, and the batch goes on (or, on cancel, stops). Passing
// faults are retried and resumed until the item arrives whole.
#include "transfer/webcopy.h"

#include "support/card.h"
#include "support/eventloop.h"
#include "support/fakecam.h"
#include "support/jobs.h"
#include "support/loopback.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace camsd {
namespace {

// Makes a folder refuse new entries for as long as it lives. Root ignores permission bits, so
// root gets the immutable attribute instead.
class Unwritable
{
public:
    explicit Unwritable(const QString& dir) : m_path(QFile::encodeName(dir))
    {
        if (::geteuid() != 0) {
            m_immutable = false;
            m_ok = ::chmod(m_path.constData(), 0555) == 0;
            return;
        }
        m_ok = setImmutable(true);
    }
    ~Unwritable()
    {
        if (m_ok && m_immutable) {
            setImmutable(false);
        } else if (m_ok) {
            ::chmod(m_path.constData(), 0755);
        }
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // Whether a new file there is really refused (some file systems lack the attribute).
    bool holds() const
    {
        if (!m_ok) {
            return false;
        }
        const QByteArray probe = m_path + "/probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return true;
        }
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_immutable = true;
    bool m_ok = false;
};

// A full disk, as the writer sees it: writes past the limit fail. A limit on the size of files
// this process writes stands in for it, as it needs no privileges and no spare file system.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the process
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

// Everything below a folder, hidden entries included: relative path -> contents ("<folder>").
std::map<QString, QByteArray> tree(const QString& dir)
{
    std::map<QString, QByteArray> found;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        found[QDir(dir).relativeFilePath(path)] = it.fileInfo().isDir()         ? QByteArray("<folder>")
                                                  : f.open(QIODevice::ReadOnly) ? f.readAll()
                                                                                : QByteArray("<unreadable>");
    }
    return found;
}

std::string describe(const std::map<QString, QByteArray>& files)
{
    std::string text;
    for (const auto& [path, bytes] : files) {
        text += "  " + path.toStdString() + " (" + std::to_string(bytes.size()) + " bytes)\n";
    }
    return text;
}

enum class Source {
    Card,        // the camera has it
    NotOnCard,   // the camera answers 404
    RefusedPort, // nothing listens where it points
};

enum class Folder {
    Shared,       // the folder of the other two items
    Unwritable,   // its own folder, holding the older file, that takes no new file
    ThroughAFile, // a folder path that runs through a regular file
};

struct Fault
{
    const char* name = "";
    QStringList camOptions = {}; // fakecam's fault options; %1 is the middle item's server path
    Source source = Source::Card;
    Folder folder = Folder::Shared;
    bool diskFull = false;
    bool cancel = false;                          // Cancel once the middle item has bytes
    std::chrono::milliseconds lowSpeedTime = 60s; // short only where slowness is the fault
    int status = -1;                              // the middle item's HTTP status; -1: not checked
    QString reason = {};                          // part of the middle item's reason
    bool keepsPartial = false;                    // bytes arrived: kept hidden for a later attempt
    bool recovers = false;                        // retried (and resumed) until whole
    qint64 lowSpeedBytes = 1024;                  // per second, over lowSpeedTime
    std::chrono::milliseconds atLeast = 0ms;      // the run lasts this long (a pause asked for)
    QString served = {};                          // the middle item's statuses, in order
    qint64 mostServed = 0;                        // body bytes fakecam may serve for it; 0: not checked
    std::chrono::milliseconds stall = 30s;        // short only where a stall is the fault
};

void PrintTo(const Fault& f, std::ostream* os)
{
    *os << f.name;
}

const Fault Faults[] = {
    {.name = "ConnectionRefused", .source = Source::RefusedPort, .status = 0, .reason = u"connect"_s},
    {.name = "ResetMidBody",
     .camOptions = {u"--reset"_s, u"%1=100000"_s},
     .reason = u"reset"_s,
     .keepsPartial = true},
    {.name = "BodyShorterThanAnnounced",
     .camOptions = {u"--cut"_s, u"%1=100000"_s},
     .reason = u"remaining"_s,
     .keepsPartial = true},
    {.name = "Status401",
     .camOptions = {u"--status"_s, u"%1=401"_s},
     .status = 401,
     .reason = u"the camera refused the user name or password"_s},
    {.name = "Status404", .source = Source::NotOnCard, .status = 404, .reason = u"404"_s},
    {.name = "Status500", .camOptions = {u"--status"_s, u"%1=500"_s}, .status = 500, .reason = u"500"_s},
    {.name = "Stall",
     .camOptions = {u"--stall"_s, u"%1=100000"_s},
     .lowSpeedTime = 1s,
     .reason = u"too slow"_s,
     .keepsPartial = true},
    // A camera that stops sending is given up on at the stall bound, well before the speed rule.
    {.name = "StallBound",
     .camOptions = {u"--stall"_s, u"%1=100000"_s},
     .reason = u"no data"_s,
     .keepsPartial = true,
     .served = u"200 206 206"_s,
     .stall = 500ms},
    {.name = "StallOnceResumes",
     .camOptions = {u"--stall"_s, u"%1=100000@1"_s},
     .recovers = true,
     .served = u"200 206"_s,
     .stall = 500ms},
    {.name = "FolderUnwritable", .folder = Folder::Unwritable, .reason = u"cannot create a file"_s},
    {.name = "FolderPathThroughAFile",
     .folder = Folder::ThroughAFile,
     .reason = u"cannot create the folder"_s},
    {.name = "DiskFull", .diskFull = true, .reason = u"cannot write"_s},
    {.name = "Cancel", .camOptions = {u"--stall"_s, u"%1=100000"_s}, .cancel = true},
    {.name = "CutEveryResponseResumes",
     .camOptions = {u"--cut-every"_s, u"150000"_s},
     .recovers = true,
     .served = u"200 206 206"_s},
    {.name = "NoRangeRestarts",
     .camOptions = {u"--no-range"_s, u"--cut"_s, u"%1=100000@1"_s},
     .recovers = true,
     .served = u"200 200"_s},
    {.name = "Status503ThenSuccess",
     .camOptions = {u"--status"_s, u"%1=503@1"_s},
     .recovers = true,
     .served = u"503 200"_s},
    {.name = "RetryAfterIsHonoured",
     .camOptions = {u"--status"_s, u"%1=503@1"_s, u"--retry-after"_s, u"1"_s},
     .recovers = true,
     .atLeast = 1s,
     .served = u"503 200"_s},
    // The pause the camera asked for is longer than the speed rule's window: waiting is not slowness.
    {.name = "RetryAfterLongerThanTheSpeedWindow",
     .camOptions = {u"--status"_s, u"%1=503@1"_s, u"--retry-after"_s, u"2"_s},
     .lowSpeedTime = 1s,
     .recovers = true,
     .atLeast = 2s,
     .served = u"503 200"_s},
    {.name = "TooSlow",
     .camOptions = {u"--slow"_s, u"%1=20000"_s},
     .lowSpeedTime = 1s,
     .reason = u"too slow"_s,
     .keepsPartial = true,
     .lowSpeedBytes = 100000},
    {.name = "UnrequestedGzip", .camOptions = {u"--gzip"_s, u"%1"_s}, .status = 200, .reason = u"encoded"_s},
    // A camera that lies about the rest: the part is refused, the file started over (a retry), and
    // when that is cut again, the item ends; what arrived whole is kept for a later run.
    {.name = "ContentRangeStartsLate",
     .camOptions = {u"--cut-every"_s, u"150000"_s, u"--range-lie"_s, u"%1=start"_s},
     .status = 200,
     .keepsPartial = true,
     .served = u"200 206 200"_s},
    {.name = "ContentRangeOfAnotherTotal",
     .camOptions = {u"--cut-every"_s, u"150000"_s, u"--range-lie"_s, u"%1=total"_s},
     .status = 200,
     .keepsPartial = true,
     .served = u"200 206 200"_s},
    {.name = "PartWithoutContentRange",
     .camOptions = {u"--cut-every"_s, u"150000"_s, u"--range-lie"_s, u"%1=none"_s},
     .status = 200,
     .keepsPartial = true,
     .served = u"200 206 200"_s},
    {.name = "RangeRefusedAlways",
     .camOptions = {u"--cut-every"_s, u"150000"_s, u"--refuse-range"_s, u"%1"_s},
     .status = 200,
     .keepsPartial = true,
     .served = u"200 416 200"_s},
    {.name = "LengthLongerThanBody",
     .camOptions = {u"--long-length"_s, u"%1=1000"_s},
     .status = 200,
     .keepsPartial = true,
     .served = u"200 416 200"_s},
    {.name = "ChunkedBodyReset",
     .camOptions = {u"--chunked-reset"_s, u"%1=50000"_s},
     .status = 200,
     .served = u"200 200"_s},
    {.name = "OneByteThenCut",
     .camOptions = {u"--cut"_s, u"%1=1"_s},
     .keepsPartial = true,
     .served = u"200 206"_s},
    {.name = "EndlessNotFoundPage",
     .camOptions = {u"--endless-error"_s, u"%1=404"_s},
     .status = 404,
     .reason = u"404"_s,
     .served = u"404"_s,
     .mostServed = 16 << 20},
    {.name = "EndlessServerErrorPage",
     .camOptions = {u"--endless-error"_s, u"%1=500"_s},
     .status = 500,
     .reason = u"500"_s,
     .served = u"500 500"_s,
     .mostServed = 32 << 20},
    {.name = "Status404NotRetried",
     .camOptions = {u"--status"_s, u"%1=404@1"_s},
     .status = 404,
     .reason = u"404"_s,
     .served = u"404"_s},
};

constexpr qint64 MiddleSize = 400 * 1024;
constexpr rlim_t DiskRoom = 64 * 1024; // more than the small items, less than the middle one

class FaultTest : public ::testing::TestWithParam<Fault>
{
};

TEST_P(FaultTest, MiddleItemFailsAloneAndLeavesTheOlderFile)
{
    const Fault& fault = GetParam();
    TestCard card;
    const QString day = u"20261211"_s;
    const QStringList paths = card.addDay(day, {3000, MiddleSize, 5000});
    const QString middle = paths[1];
    const QString middleName = middle.section(u'/', -1);
    if (fault.source == Source::NotOnCard) {
        ASSERT_TRUE(QFile::remove(card.filePath(middle)));
    }
    QStringList camArgs;
    for (const QString& a : fault.camOptions) {
        camArgs << (a.contains(u"%1"_s) ? a.arg(middle) : a);
    }
    FakeCam cam(card.root(), camArgs);

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString downloads = tmp.filePath(u"dl"_s);
    const QString shared = downloads + u'/' + day;
    QString middleDir = shared;
    if (fault.folder == Folder::Unwritable) {
        middleDir = downloads + u"/locked"_s;
    } else if (fault.folder == Folder::ThroughAFile) {
        ASSERT_TRUE(QDir().mkpath(downloads));
        QFile blocker(downloads + u"/blocker"_s);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("a file where a folder would be");
        blocker.close();
        middleDir = downloads + u"/blocker/"_s + day;
    }
    const QByteArray older = "an older recording of the same name, saved before\n";
    const QString olderDir = fault.folder == Folder::ThroughAFile ? shared : middleDir;
    ASSERT_TRUE(QDir().mkpath(olderDir));
    ASSERT_TRUE(QDir().mkpath(shared));
    {
        QFile f(olderDir + u'/' + middleName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    std::optional<Unwritable> lock;
    if (fault.folder == Folder::Unwritable) {
        lock.emplace(middleDir);
        if (!lock->holds()) {
            GTEST_SKIP() << "this file system cannot make a folder refuse new files";
        }
    }
    const std::map<QString, QByteArray> before = tree(downloads);

    const LoopbackPort refusing(false); // taken, not listening: refused at once
    const QString middleUrl = fault.source == Source::RefusedPort
                                  ? u"http://127.0.0.1:%1%2"_s.arg(refusing.port()).arg(middle)
                                  : cam.url(middle);

    WebCopy engine;
    TransferRequest request;
    request.limits.lowSpeedTime = fault.lowSpeedTime;
    request.limits.lowSpeedBytesPerSecond = fault.lowSpeedBytes;
    request.limits.stall = fault.stall;
    request.limits.firstPause = 10ms;
    request.retries = 1; // the retry path too, without making every row slow
    QStringList events;
    QString middleReason;
    int middleStatus = -1;
    bool finished = false;
    bool middleHasBytes = false;
    forEveryJob(engine, &engine, [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::started, &job,
                         [&](int count) { events << u"started %1"_s.arg(count); });
        QObject::connect(&job, &TransferJob::itemDone, &job, [&](int index, const WebCopyFileResult& r) {
            events << u"done %1 %2"_s.arg(index).arg(r.ok ? u"ok"_s : u"failed"_s);
            if (index == 1) {
                middleStatus = r.httpStatus;
                middleReason = r.error;
            }
        });
        QObject::connect(&job, &TransferJob::finished, &job, [&](bool cancelled) {
            events << (cancelled ? u"finished cancelled"_s : u"finished"_s);
            finished = true;
        });
        QObject::connect(&job, &TransferJob::progress, &job, [&](const TransferProgress& p) {
            middleHasBytes = middleHasBytes || (p.itemNumber == 2 && p.received > 0);
        });
    });
    request.items = {
        {cam.url(paths[0]), shared, {}}, {middleUrl, middleDir, {}}, {cam.url(paths[2]), shared, {}}};

    if (fault.cancel) {
        const QPointer<TransferJob> job = engine.start(request);
        ASSERT_TRUE(waitUntil([&] { return middleHasBytes || finished; }));
        if (job) {
            job->cancel();
        }
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    } else if (fault.diskFull) {
        FileSizeLimit full(DiskRoom);
        ASSERT_TRUE(full.ok());
        runAndWait(engine, request);
    } else {
        const QDeadlineTimer least(fault.atLeast);
        runAndWait(engine, request);
        EXPECT_TRUE(least.hasExpired());
    }
    lock.reset();

    // Events in item order; the middle item fails with a reason, the batch goes on.
    if (fault.cancel) {
        EXPECT_EQ(events, (QStringList{u"started 3"_s, u"done 0 ok"_s, u"finished cancelled"_s}));
    } else if (fault.recovers) {
        EXPECT_EQ(events, (QStringList{u"started 3"_s, u"done 0 ok"_s, u"done 1 ok"_s, u"done 2 ok"_s,
                                       u"finished"_s}));
    } else {
        EXPECT_EQ(events, (QStringList{u"started 3"_s, u"done 0 ok"_s, u"done 1 failed"_s, u"done 2 ok"_s,
                                       u"finished"_s}));
        EXPECT_TRUE(middleReason.contains(fault.reason, Qt::CaseInsensitive)) << middleReason.toStdString();
        if (fault.status >= 0) {
            EXPECT_EQ(middleStatus, fault.status);
        }
    }

    // The download folder holds what it held before plus the finished items, byte for byte:
    // the older file untouched, nothing partial, no temporary file.
    std::map<QString, QByteArray> expected = before;
    expected[day + u'/' + paths[0].section(u'/', -1)] = card.contents(paths[0]);
    if (!fault.cancel) {
        expected[day + u'/' + paths[2].section(u'/', -1)] = card.contents(paths[2]);
    }
    if (fault.recovers) {
        expected[day + u'/' + middleName] = card.contents(middle);
    }
    std::map<QString, QByteArray> after = tree(downloads);
    if (fault.keepsPartial) {
        // The start of the middle item, hidden beside its target, for the next attempt.
        const QString partial = day + u"/."_s + middleName + u".part"_s;
        ASSERT_TRUE(after.count(partial) && after.count(partial + u".meta"_s)) << describe(after);
        EXPECT_TRUE(card.contents(middle).startsWith(after[partial]));
        after.erase(partial);
        after.erase(partial + u".meta"_s);
    }
    EXPECT_TRUE(after == expected) << "expected:\n" << describe(expected) << "found:\n" << describe(after);

    // After a cancel the last item is not even asked for.
    bool lastAsked = false;
    QStringList served;
    for (const LoggedRequest& r : cam.loggedRequests()) {
        lastAsked = lastAsked || r.path == paths[2];
        if (r.path == middle) {
            served << QString::number(r.status);
        }
    }
    if (!fault.served.isEmpty()) {
        EXPECT_EQ(served.join(u' '), fault.served);
    }
    if (fault.mostServed > 0) {
        EXPECT_LE(cam.bytesServed(middle), fault.mostServed);
    }
    EXPECT_EQ(lastAsked, !fault.cancel);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultTest, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<Fault>& c) { return std::string(c.param.name); });

} // namespace
} // namespace camsd
