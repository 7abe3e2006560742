#include "automation/dayfetch.h"

#include "support/card.h"
#include "support/eventloop.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "support/jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace camsd {
namespace {

// A download started from the window while the auto-save fetches the index: its run is queued
// right behind the fetch's, and its events may arrive before the fetch returns.
TEST(FetchFile, GivesItsOwnItemsOutcomeWhateverRunsAreQueuedAroundIt)
{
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
        forEveryJob(engine, &engine, [&](TransferJob& job) {
            QObject::connect(&job, &TransferJob::started, &job, [&] {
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

        const FetchResult result = fetchFile(engine, {}, {cam.url(c.own), out.filePath(u"own"_s), {}});

        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.httpStatus, c.status) << c.what;
        EXPECT_EQ(result.error.isEmpty(), c.ok) << c.what << ": " << result.error.toStdString();
        if (c.ok) {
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
    FakeCam cam(card.root(), {u"--stall"_s, server + u"=1000"_s});
    QTemporaryDir out;
    WebCopy engine;
    forEveryJob(engine, &engine, [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::progress, &job, [&job](const TransferProgress& p) {
            if (p.received > 0) {
                job.cancel();
            }
        });
    });

    const FetchResult result = fetchFile(engine, {}, {cam.url(server), out.path(), {}});

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.httpStatus, 0);
    EXPECT_TRUE(result.error.contains(u"cancelled"_s)) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath(u"slow.avi"_s)));
}

} // namespace
} // namespace camsd
