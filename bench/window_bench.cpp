// The window's responsiveness during a large batch: 200 recordings of 64 KiB downloaded through
// the window (the real engine, the progress dialog shown) from fakecam on 127.0.0.1, on the
// offscreen platform. Each run measures the longest gap between ticks of a 10 ms timer on the
// window's event loop and the longest wait of an event posted every 5 ms from another thread,
// and checks that every file arrived whole.
//
// Usage: window_bench [RUNS]     (default 5)
#include "app/fakes.h"
#include "support/card.h"
#include "support/fakecam.h"
#include "support/files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

struct Figures
{
    qint64 runMs = 0;
    qint64 longestPauseMs = 0; // between ticks of the 10 ms timer
    qint64 longestWaitMs = 0;  // of an event posted from another thread
    bool whole = false;        // every file arrived byte-exact
};

Figures runOnce(const TestCard& card, const QStringList& entries)
{
    QTemporaryDir home;
    QTemporaryDir downloads;
    FakeCam cam(card.root());
    fake::Window w = fake::openWindow(home.path());
    w.addressField->setText(cam.address());
    w.folderField->setText(downloads.path());
    w.selection->reset();
    for (const QString& entry : entries) {
        w.selection->addRow(entry);
    }
    w.selection->setChecked(0, true);
    w->onRowChecked(0);

    QElapsedTimer clock;
    clock.start();
    QObject receiver;
    qint64 longestWait = 0;
    std::atomic<bool> pinging = true;
    std::thread pinger([&] {
        while (pinging) {
            const qint64 sent = clock.elapsed();
            QMetaObject::invokeMethod(
                &receiver, [&, sent] { longestWait = std::max(longestWait, clock.elapsed() - sent); },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    qint64 longestPause = 0;
    qint64 last = clock.elapsed();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, &receiver, [&] {
        const qint64 now = clock.elapsed();
        longestPause = std::max(longestPause, now - last);
        last = now;
    });
    heartbeat.start(10);
    QEventLoop loop;
    QObject::connect(&w.engine(), &WebCopy::runFinished, &loop, &QEventLoop::quit);
    const qint64 begin = clock.elapsed();
    w.downloadButton->click(); // the click's own time counts too
    loop.exec();
    Figures f;
    f.runMs = clock.elapsed() - begin;
    heartbeat.stop();
    pinging = false;
    pinger.join();
    QCoreApplication::processEvents();
    f.longestPauseMs = longestPause;
    f.longestWaitMs = longestWait;
    f.whole = std::all_of(entries.begin(), entries.end(), [&](const QString& entry) {
        const QString target = downloads.filePath(entry.mid(4, 8) + u'/' + entry.section(u'/', -1));
        return readFile(target) == card.contents(entry);
    });
    return f;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qgetenv("XDG_RUNTIME_DIR").isEmpty()) {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/camsd-rt-XXXXXX";
        if (char* dir = mkdtemp(pattern.data())) {
            qputenv("XDG_RUNTIME_DIR", dir);
        }
    }
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // 200 recordings of 64 KiB over two days (a day holds 144 ten-minute names).
    TestCard card;
    const QList<qint64> sizes(100, 64 * 1024);
    const QStringList entries = card.addDay(u"20261210"_s, sizes) + card.addDay(u"20261209"_s, sizes);

    std::vector<qint64> run, pause, wait;
    for (int i = 0; i < runs; ++i) {
        const Figures f = runOnce(card, entries);
        if (!f.whole) {
            std::fprintf(stderr, "run %d: a file did not arrive whole\n", i + 1);
            return 1;
        }
        std::printf("run %d: %lld ms, longest timer gap %lld ms, longest posted-event wait %lld ms\n", i + 1,
                    static_cast<long long>(f.runMs), static_cast<long long>(f.longestPauseMs),
                    static_cast<long long>(f.longestWaitMs));
        run.push_back(f.runMs);
        pause.push_back(f.longestPauseMs);
        wait.push_back(f.longestWaitMs);
    }
    std::printf("200 x 64 KiB through the window, median of %d: run %lld ms, longest gap of the 10 ms timer "
                "%lld ms (max %lld), longest wait of a posted event %lld ms (max %lld)\n",
                runs, static_cast<long long>(median(run)), static_cast<long long>(median(pause)),
                static_cast<long long>(*std::max_element(pause.begin(), pause.end())),
                static_cast<long long>(median(wait)),
                static_cast<long long>(*std::max_element(wait.begin(), wait.end())));
    return 0;
}
