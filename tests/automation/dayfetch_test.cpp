/*
 * Tests fetchFile and readFetchedDayIndex against the fake camera. fetchFile pushes one item
 * through a WebCopy engine that other transfer runs may share, and gives back a FetchResult with
 * ok, an HTTP status, error text and a cause. readFetchedDayIndex takes such a result together
 * with the recdata.db file in a work folder and returns a DayIndexFetch whose error kind and
 * detail say why no index was read. The fetch tests check that a fetch reports only its own item's
 * outcome, even with runs queued on either side of it, and that a cancel ends it with no status
 * and no file.
 */
#include "automation/dayfetch.h"

#include "support/card.h"
#include "support/eventloop.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "support/jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace camsd {
namespace {

// A download started from the window while the auto-save fetches the index: its run is queued
// right behind the fetch's, and its events may arrive before the fetch returns.
TEST(FetchFile, GivesItsOwnItemsOutcomeWhateverRunsAreQueuedAroundIt)
{
    // One file on the card exists and one path does not, so either side can fail while the other
    // succeeds.
    TestCard card;
    card.writeFile(u"20261211/record000/here.avi"_s, "here");
    const QString missing = u"/sd/20261211/record000/gone.avi"_s;
    FakeCam cam(card.root());
    struct Case
    {
        const char* what;
        QString own;
        QString others;
        bool ok;
        int status;
    };
    const Case cases[] = {
        {"own succeeds, others fail", u"/sd/20261211/record000/here.avi"_s, missing, true, 200},
        {"own fails, others succeed", missing, u"/sd/20261211/record000/here.avi"_s, false, 404},
    };
    for (const Case& c : cases) {
        QTemporaryDir out;
        WebCopy engine;
        int started = 0;
        int finished = 0;
        // forEveryJob attaches these handlers to each job the engine creates. The first start is
        // the "ahead" run, the second is the fetch's own run, and the third is the run queued
        // behind it.
        forEveryJob(engine, &engine, [&](TransferJob& job) {
            QObject::connect(&job, &TransferJob::started, &job, [&] {
                // Starting "behind" from inside the fetch's started handler queues it straight
                // after the fetch, so its events can arrive while fetchFile is still waiting.
                if (++started == 2) { // the fetch's own run
                    TransferRequest behind;
                    behind.items = {{cam.url(c.others), out.filePath(u"behind"_s), {}}};
                    engine.start(behind);
                }
            });
            QObject::connect(&job, &TransferJob::finished, &job, [&] { ++finished; });
        });
        TransferRequest ahead;
        ahead.items = {{cam.url(c.others), out.filePath(u"ahead"_s), {}}};
        engine.start(ahead);

        // The fetch's result must follow c.own alone. When "others" fails or succeeds in the runs
        // around it, that must not leak into this result.
        const FetchResult result = fetchFile(engine, {}, {cam.url(c.own), out.filePath(u"own"_s), {}});

        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.httpStatus, c.status) << c.what;
        EXPECT_EQ(result.error.isEmpty(), c.ok) << c.what << ": " << result.error.toStdString();
        if (c.ok) {
            // The destination out/own is treated as a folder, so the file arrives as own/here.avi.
            EXPECT_EQ(readFile(out.filePath(u"own/here.avi"_s)), "here") << c.what;
        }
        // The run behind still runs to its end.
        EXPECT_TRUE(waitUntil([&] { return finished == 3; })) << c.what;
        EXPECT_EQ(started, 3) << c.what;
    }
}

TEST(FetchFile, ACancelledFetchFailsWithoutAStatus)
{
    TestCard card;
    card.writeFile(u"20261211/record000/slow.avi"_s, QByteArray(200 * 1024, 's'));
    const QString server = u"/sd/20261211/record000/slow.avi"_s;
    // The file is served with a stall, so a cancel lands while bytes are still arriving.
    FakeCam cam(card.root(), {u"--stall"_s, server + u"=1000"_s});
    QTemporaryDir out;
    WebCopy engine;
    forEveryJob(engine, &engine, [&](TransferJob& job) {
        // The job is cancelled on the first progress report that carries bytes, so the transfer
        // has begun but cannot complete.
        QObject::connect(&job, &TransferJob::progress, &job, [&job](const TransferProgress& p) {
            if (p.received > 0) {
                job.cancel();
            }
        });
    });

    const FetchResult result = fetchFile(engine, {}, {cam.url(server), out.path(), {}});

    EXPECT_FALSE(result.ok);
    // A status of 0 means no HTTP status was ever taken, although the server had begun to answer.
    EXPECT_EQ(result.httpStatus, 0);
    EXPECT_TRUE(result.error.contains(u"cancelled"_s)) << result.error.toStdString();
    // No partial file remains at the destination after the cancel.
    EXPECT_FALSE(QFile::exists(out.filePath(u"slow.avi"_s)));
}

// What kept a day's index from being read, as the window words it: a failed fetch keeps the
// transport's cause, a page or an unreadable file are kinds of their own; the sentence is the
// command line's.
TEST(ReadFetchedDayIndex, SaysWhyNoIndexWasReadAsAValue)
{
    const QString day = u"20261211"_s;
    // The fifth field is the cause that readFetchedDayIndex must carry through. fetched leaves it
    // at its default.
    const FetchResult unreachable{
        false, 0, u"Failed to connect to 127.0.0.1 port 9"_s, {}, {FailureCause::Kind::NoConnection}};
    const FetchResult fetched{true, 200, {}, {}};
    struct Case
    {
        const char* what;
        FetchResult fetch;
        std::optional<QByteArray> file; // none: a folder in its place
        Error::Kind kind;
        QString detail;
    };
    const Case cases[] = {
        {"no connection", unreachable, QByteArray(), Error::Kind::FetchFailed,
         u"cannot fetch the index of 20261211: Failed to connect to 127.0.0.1 port 9"_s},
        {"a page", fetched, QByteArray("<html><body>login</body></html>"), Error::Kind::ReadFailed,
         u"the index of 20261211 is an HTML page, not an index"_s},
        {"a folder", fetched, std::nullopt, Error::Kind::DayIndexUnreadable,
         u"cannot fetch the index of 20261211: "_s},
        {"an index", fetched, QByteArray(144, '\0'), Error::Kind::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir work;
        if (c.file) {
            // readFetchedDayIndex reads recdata.db from the work folder it is given.
            writeFile(work.filePath(u"recdata.db"_s), *c.file);
        } else {
            ASSERT_TRUE(QDir(work.path()).mkdir(u"recdata.db"_s));
        }
        // The fetch is passed in as already done, so no network is involved and only the
        // classification is tested.
        const DayIndexFetch index = readFetchedDayIndex(c.fetch, day, work.path());
        EXPECT_EQ(index.error.kind, c.kind);
        EXPECT_TRUE(index.error.detail.startsWith(c.detail)) << index.error.detail.toStdString();
        // fetch.ok comes out false whenever reading failed, even when the fetch itself succeeded.
        EXPECT_EQ(index.fetch.ok, c.kind == Error::Kind::None);
        // The transport's cause passes through unchanged in every case, including NoConnection.
        EXPECT_EQ(index.error.cause, c.fetch.cause);
    }
}

} // namespace
} // namespace camsd
