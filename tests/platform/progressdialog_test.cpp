/*
 * Tests ProgressDialog against TransferJob signals, some emitted by hand and some from a real
 * WebCopy run against a FakeCam serving a TestCard. The dialog shows on started and refuses to
 * close while the run lasts. On finished it closes, unless failures are to be listed. Lines are
 * found by their label prefix, the bar by its range or text. Reports within one item reach the
 * lines from a timer, so the timed tests first wait until the elapsed line shows the report's own
 * time.
 */
#include "platform/progressdialog.h"

#include "support/card.h"
#include "support/fakecam.h"
#include "support/jobs.h"
#include "transfer/webcopy.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// The text of the dialog's line that starts with label.
QString lineOf(const ProgressDialog& dialog, const QString& label)
{
    // Labels are searched in creation order, and the first whose text starts with the prefix wins.
    // An empty result means no label matched, as when the tally replaces the File line.
    for (const QLabel* l : dialog.findChildren<QLabel*>()) {
        if (l->text().startsWith(label)) {
            return l->text();
        }
    }
    return {};
}

bool isBusyBar(const ProgressDialog& dialog)
{
    const auto* bar = dialog.findChild<QProgressBar*>();
    // A range of 0 to 0 is QProgressBar's busy indicator, used here while the batch's share is
    // unknown.
    return bar && bar->minimum() == 0 && bar->maximum() == 0;
}

TEST(ProgressDialog, ModelessToolWindowWithoutCloseButtonAndOneCancelButton)
{
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    EXPECT_EQ(dialog.windowTitle(), u"Downloading ..."_s);
    EXPECT_FALSE(dialog.isModal());
    // Above its window only: on top of everything it would hide the program's message boxes.
    EXPECT_EQ(dialog.windowType(), Qt::Tool);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    const auto* button = dialog.findChild<QPushButton*>(u"close"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Cancel"_s);
    EXPECT_FALSE(dialog.findChild<QPushButton*>(u"retry"_s)->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.isVisible());

    // Only started shows the dialog; follow() alone leaves it hidden.
    Q_EMIT job.started(1);
    ASSERT_TRUE(dialog.isVisible());
    // The dialog opens centred on its screen's available area, to within two pixels.
    const QPoint offCentre = dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);
    // Ends the run, which hides the dialog.
    Q_EMIT job.finished(false);
}

TEST(ProgressDialog, LinesFollowTheEngineProgress)
{
    struct Case
    {
        const char* name;
        TransferProgress progress;
        QString file;
        QString amount;
        QString bar; // empty: the busy bar
        QString elapsed;
    };
    // Fields go item, count, name, received, size, engine rate, engine time left, elapsed and so
    // on. Elapsed seconds are rounded: 12.6 shows as 13 sec, and 125 shows as 2 minutes 5 sec. No
    // itemDone is emitted, so no item counts as done. 1.5 of 3 MB is half an item, 0.5/3 = 16.7%,
    // which shows as 16%. Rows without a size keep that, and 2 KB of 4 KB is again a half.
    const Case cases[] = {
        {"one item, size not yet known",
         {1, 1, u"a.avi"_s, 0, -1, 0, -1, 0},
         u"File : a.avi"_s,
         u"Progress : 0 bytes"_s,
         {},
         u"Elapsed time : 0 sec"_s},
        // The bar is the batch's: half of one item of three.
        {"second of three, size known",
         {2, 3, u"b.avi"_s, 1536 * 1024, 3 * 1024 * 1024, 350 * 1024, 4.4, 12.6},
         u"File : 2 of 3: b.avi"_s,
         u"Progress : 1.5 MB of 3.0 MB"_s,
         u"16%"_s,
         u"Elapsed time : 13 sec"_s},
        {"a long one, without a size",
         {3, 3, u"c.avi"_s, 5LL * 1024 * 1024 * 1024, -1, 1023, -1, 125},
         u"File : 3 of 3: c.avi"_s,
         u"Progress : 5.0 GB"_s,
         u"16%"_s,
         u"Elapsed time : 2 minutes 5 sec"_s},
        {"retried",
         {2, 2, u"e.avi"_s, 2048, 4096, 0, -1, 127, 2, 3},
         u"File : 2 of 2: e.avi"_s,
         u"Progress : 2 KB of 4 KB (retry 2 of 3)"_s,
         u"16%"_s,
         u"Elapsed time : 2 minutes 7 sec"_s},
    };
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    Q_EMIT job.started(3);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(isBusyBar(dialog));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row changes the item number, and a new item's report shows at once. No wait is
        // needed here, unlike the timed tests below.
        Q_EMIT job.progress(c.progress);
        EXPECT_EQ(lineOf(dialog, u"File :"_s), c.file);
        EXPECT_EQ(lineOf(dialog, u"Progress :"_s), c.amount);
        EXPECT_EQ(isBusyBar(dialog), c.bar.isEmpty());
        if (!c.bar.isEmpty()) {
            EXPECT_EQ(dialog.findChild<QProgressBar*>()->text(), c.bar);
        }
        EXPECT_EQ(lineOf(dialog, u"Elapsed time :"_s), c.elapsed);
    }
    Q_EMIT job.finished(false);
    EXPECT_FALSE(dialog.isVisible());
}

// The rate is that of the bytes that came over the network in the run over the last seconds, shown
// only while they flow (here against the engine's own figures of a camera that cuts every 128 KiB:
// 4 KB/s and 126 minutes). The time left is the batch's, the items to come taken as large as
// those seen; a wait for a retry counts down and a stall says how long no data came.
TEST(ProgressDialog, RateAndTimeLeftFollowTheBytesThatFlow)
{
    // Worked figures: 256000 bytes arrived in 2 s is 128000 B/s, shown as 125 KB/s. At 4 s, two
    // items taken as 10 MiB each leave 20971520 - 512000 bytes. At 128000 B/s that is about 160 s,
    // shown as 2 minutes 40 sec.
    constexpr qint64 Size = 10 * 1024 * 1024;
    constexpr double EngineRate = 4096;
    constexpr double EngineLeft = 126 * 60;
    struct Case
    {
        const char* name;
        int item;
        qint64 received, size, arrived;
        double at;
        int retry;
        double retryIn, silent;
        QString rate, timeLeft;
    };
    const Case cases[] = {
        {"the start", 1, 0, Size, 0, 0, 0, -1, 0, u""_s, u""_s},
        {"half a second says nothing yet", 1, 65536, Size, 65536, 0.5, 0, -1, 0, u""_s, u""_s},
        {"two seconds: a rate", 1, 256000, Size, 256000, 2, 0, -1, 0, u"125 KB/s"_s, u""_s},
        {"four seconds: the time left of both items", 1, 512000, Size, 512000, 4, 0, -1, 0, u"125 KB/s"_s,
         u"2 minutes 40 sec"_s},
        // Its first 4 MB were saved by an earlier run: they are no arrival, the rate does not jump.
        {"a resumed item", 2, 4194304 + 128000, 5 * 1024 * 1024, 640000, 5, 0, -1, 0, u"125 KB/s"_s,
         u"7 sec"_s},
        {"waiting for a retry", 2, 4194304 + 128000, 5 * 1024 * 1024, 640000, 6, 1, 3.2, 0,
         u"waiting, retry 1 of 3 in 4 s"_s, u""_s},
        {"an attempt without data", 2, 4194304 + 128000, 5 * 1024 * 1024, 640000, 12, 1, -1, 6,
         u"no data for 6 s"_s, u""_s},
        {"the stall bound ended it", 2, 4194304 + 128000, 5 * 1024 * 1024, 640000, 42, 1, 2, 30,
         u"no data for 30 s, trying again in 2 s"_s, u""_s},
        {"stalled again, tried again at once", 2, 4194304 + 128000, 5 * 1024 * 1024, 640000, 62, 1, 0, 30,
         u"no data for 30 s, trying again"_s, u""_s},
        {"flowing again", 2, 4194304 + 256000, 5 * 1024 * 1024, 768000, 70, 1, -1, 0, u"15 KB/s"_s,
         u"50 sec"_s},
    };
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    Q_EMIT job.started(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before item 2's first report, itemDone for index 0 is emitted once, so the batch counts
        // the first item as done.
        if (c.item == 2 && lineOf(dialog, u"File :"_s).startsWith(u"File : 1"_s)) {
            Q_EMIT job.itemDone(0, {true, 200, {}, {}});
        }
        Q_EMIT job.progress({c.item, 2, u"a.avi"_s, c.received, c.size, EngineRate, EngineLeft, c.at, c.retry,
                             3, c.arrived, c.retryIn, c.silent});
        // Reports within an item show with the next refresh; the elapsed time tells which.
        const qint64 at = std::llround(c.at);
        const QString elapsed =
            u"Elapsed time : "_s +
            (at < 60 ? u"%1 sec"_s.arg(at) : u"%1 minutes %2 sec"_s.arg(at / 60).arg(at % 60));
        // Every row's rounded time differs from the row before, so this wait ends only when the
        // timer has shown this very report.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineOf(dialog, u"Elapsed time :"_s) == elapsed; }, 60000));
        // trimmed() removes the space after the caption when the expected rate is empty. The
        // engine's own rate and time left, passed in every report, must never show.
        EXPECT_EQ(lineOf(dialog, u"Transfer rate :"_s), QString(u"Transfer rate : "_s + c.rate).trimmed());
        EXPECT_EQ(lineOf(dialog, u"Estimated time left :"_s),
                  QString(u"Estimated time left : "_s + c.timeLeft).trimmed());
    }
    Q_EMIT job.finished(false);
}

// After a stall the bytes kept for the retry show, not "0 bytes"; while none arrive there is no rate
// and no time left; the bar, like the time left, is the batch's.
TEST(ProgressDialog, AfterAStallTheKeptBytesShowAndNoRateWithoutBytes)
{
    // 10 KiB received of 20 KiB, on item 1 of 2, is a quarter of the batch: 25%. 10240 bytes in 2
    // s is 5120 B/s, shown as 5 KB/s.
    constexpr qint64 Size = 20 * 1024;
    constexpr qint64 Kept = 10 * 1024;
    struct Case
    {
        const char* name;
        qint64 received, arrived;
        double at;
        int retry;
        double retryIn, silent;
        QString amount, rate, timeLeft, bar;
    };
    const Case cases[] = {
        {"flowing", Kept, Kept, 2, 0, -1, 0, u"10 KB of 20 KB"_s, u"5 KB/s"_s, u""_s, u"25%"_s},
        // Cut, and tried again at once: the bytes of two seconds ago are no rate now.
        {"the retry before the camera answers", Kept, Kept, 3.5, 1, -1, 0.5,
         u"10 KB of 20 KB (retry 1 of 3)"_s, u""_s, u""_s, u"25%"_s},
        {"waiting for the next retry", Kept, Kept, 9, 2, 2, 6, u"10 KB of 20 KB (retry 2 of 3)"_s,
         u"no data for 6 s, trying again in 2 s"_s, u""_s, u"25%"_s},
    };
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    Q_EMIT job.started(2);
    // A first report at 0 s with nothing received makes item 1 current before the rows are
    // checked.
    Q_EMIT job.progress({1, 2, u"a.avi"_s, 0, Size, 0, -1, 0, 0, 3, 0, -1, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Q_EMIT job.progress(
            {1, 2, u"a.avi"_s, c.received, Size, 0, -1, c.at, c.retry, 3, c.arrived, c.retryIn, c.silent});
        // lround gives 2, 4 and 9, so each row waits for its own refresh.
        const QString elapsed = u"Elapsed time : %1 sec"_s.arg(std::lround(c.at));
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineOf(dialog, u"Elapsed time :"_s) == elapsed; }, 60000));
        EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress : "_s + c.amount);
        EXPECT_EQ(lineOf(dialog, u"Transfer rate :"_s), QString(u"Transfer rate : "_s + c.rate).trimmed());
        EXPECT_EQ(lineOf(dialog, u"Estimated time left :"_s),
                  QString(u"Estimated time left : "_s + c.timeLeft).trimmed());
        EXPECT_EQ(dialog.findChild<QProgressBar*>()->text(), c.bar);
    }
    Q_EMIT job.finished(false);
}

// The ends of a run: with failures the dialog says how many were saved and failed, in the window's
// words, with the bar at the share saved and no figures of the last item; a cancel says what the
// run leaves until it has wound down.
TEST(ProgressDialog, EndStatesSayWhatWasSaved)
{
    constexpr qint64 MiB = 1024 * 1024;
    TransferJob job;
    ProgressDialog dialog;
    // Shown supplies the names the failure lines use, by item index; here it gives no reasons.
    dialog.follow(&job, {{u"a.avi"_s, u"b.avi"_s, u"c.avi"_s}, {}});
    Q_EMIT job.started(3);
    Q_EMIT job.itemDone(0, {true, 200, {}, {}});
    // The cause's own byte counts, not the engine's error text, make the line: 12/10 MiB reads as
    // 1.2 MB.
    FailureCause broke{FailureCause::Kind::Broken};
    broke.received = 12 * MiB / 10;
    broke.total = 34 * MiB / 10;
    Q_EMIT job.itemDone(1, {false, 200, u"transfer closed with 43146 bytes remaining to read"_s, {}, broke});
    Q_EMIT job.progress({3, 3, u"c.avi"_s, 0, -1, 0, -1, 9, 3, 3, 1000, 4, 0});
    Q_EMIT job.itemDone(2,
                        {false, 0, u"Couldn't connect to server"_s, {}, {FailureCause::Kind::NoConnection}});
    Q_EMIT job.finished(false);

    ASSERT_TRUE(dialog.showsFailures());
    EXPECT_EQ(lineOf(dialog, u"1 of 3"_s), u"1 of 3 saved, 2 failed"_s);
    EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress :"_s)
        << "not the last item's 0 bytes (retry 3 of 3)";
    EXPECT_EQ(lineOf(dialog, u"Transfer rate :"_s), u"Transfer rate :"_s);
    EXPECT_EQ(lineOf(dialog, u"Estimated time left :"_s), u"Estimated time left :"_s);
    const auto* bar = dialog.findChild<QProgressBar*>();
    // One of three saved is 33%. That is the share saved, not where the last item stopped.
    EXPECT_EQ(bar->text(), u"33%"_s);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>(u"failures"_s)->toPlainText(),
              u"b.avi: the connection broke after 1.2 MB of 3.4 MB\nc.avi: the camera did not answer"_s);
    dialog.close();

    Q_EMIT job.started(3);
    Q_EMIT job.progress({1, 3, u"a.avi"_s, 10, 10, 0, -1, 1, 0, 3, 10, -1, 0});
    Q_EMIT job.itemDone(0, {true, 200, {}, {}});
    auto* cancel = dialog.findChild<QPushButton*>(u"close"_s);
    // The cancel click changes the first line and disables the button until the run has ended.
    cancel->click();
    EXPECT_EQ(lineOf(dialog, u"Cancelled"_s), u"Cancelled: 1 of 3 saved"_s);
    EXPECT_FALSE(cancel->isEnabled()) << "cancelled once";
    // A report arriving after the cancel must not replace the cancelled line.
    Q_EMIT job.progress({2, 3, u"b.avi"_s, 5, 10, 0, -1, 2, 0, 3, 15, -1, 0});
    EXPECT_EQ(lineOf(dialog, u"Cancelled"_s), u"Cancelled: 1 of 3 saved"_s) << "a late report keeps it";
    Q_EMIT job.finished(true);
    EXPECT_FALSE(dialog.isVisible());
    // finished(true) hides the dialog and enables the button again for the next run.
    EXPECT_TRUE(cancel->isEnabled());
}

// A failed name from the camera with a line break is one line of the failures, escaped.
TEST(ProgressDialog, AFailedNameWithControlCharactersIsOneEscapedLine)
{
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job, {{u"x\nsaved 99\x1b[2J.avi"_s}, {u"refused"_s}});
    Q_EMIT job.started(1);
    // The item fails with no error text, so the reason given in Shown is what the line shows.
    Q_EMIT job.itemDone(0, {false, 0, {}, {}});
    Q_EMIT job.finished(false);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>(u"failures"_s)->toPlainText(),
              u"x\\x0asaved 99\\x1b[2J.avi: refused"_s);
    dialog.close();
}

// The engine may report many times a second; within one item the lines follow from a timer, and
// the last report of a run still shows when it ends.
TEST(ProgressDialog, ReportsWithinAnItemAreGatheredAndTheLastOneShows)
{
    constexpr qint64 MiB = 1024 * 1024;
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    Q_EMIT job.started(2);
    Q_EMIT job.progress({1, 2, u"a.avi"_s, 0, 3 * MiB, 0, -1, 0});
    EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress : 0 bytes of 3.0 MB"_s)
        << "a new item shows at once";

    Q_EMIT job.progress({1, 2, u"a.avi"_s, 1 * MiB, 3 * MiB, 0, -1, 0});
    Q_EMIT job.progress({1, 2, u"a.avi"_s, 2 * MiB, 3 * MiB, 0, -1, 0});
    EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress : 0 bytes of 3.0 MB"_s)
        << "not one update per report";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lineOf(dialog, u"Progress :"_s) == u"Progress : 2.0 MB of 3.0 MB"_s; }, 60000));

    Q_EMIT job.progress({2, 2, u"b.avi"_s, 0, 1 * MiB, 0, -1, 1});
    EXPECT_EQ(lineOf(dialog, u"File :"_s), u"File : 2 of 2: b.avi"_s);
    // This is the last report of the run. finished shows it at once, without waiting for the
    // timer.
    Q_EMIT job.progress({2, 2, u"b.avi"_s, 1 * MiB, 1 * MiB, 0, -1, 2});
    Q_EMIT job.finished(false);
    EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress : 1.0 MB of 1.0 MB"_s);
    EXPECT_EQ(dialog.findChild<QProgressBar*>()->text(), u"100%"_s);
    // The elapsed line is that of the last report, 2 s, since it shows with the end.
    EXPECT_EQ(lineOf(dialog, u"Elapsed time :"_s), u"Elapsed time : 2 sec"_s);

    // A report held back in one run does not show up in the next.
    Q_EMIT job.started(1);
    Q_EMIT job.progress({1, 1, u"c.avi"_s, 0, -1, 0, -1, 0});
    Q_EMIT job.progress({1, 1, u"c.avi"_s, 10, -1, 0, -1, 0});
    Q_EMIT job.finished(false);
    // started clears the lines. The qWait(0) below lets any pending refresh run, and that refresh
    // must not bring back the previous run's 10 bytes.
    Q_EMIT job.started(1);
    EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress :"_s);
    QTest::qWait(0);
    EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress :"_s);
    Q_EMIT job.finished(false);
}

// A new text must not make the dialog lay itself out again: for a batch of many small files
// that would happen hundreds of times a second and stall the window.
TEST(ProgressDialog, NewTextsDoNotLayTheDialogOut)
{
    struct LayoutRequests : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::LayoutRequest) {
                ++count;
            }
            return false;
        }
    } requests;
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    Q_EMIT job.started(1000);
    ASSERT_TRUE(dialog.isVisible());
    // The first layout settles before the filter is installed, so only requests caused by the
    // reports below are counted.
    QCoreApplication::processEvents();
    const QSize size = dialog.size();
    dialog.installEventFilter(&requests);

    const QString longName = QString(200, u'x') + u".avi"_s;
    // These reports change every line's length: an unknown size, sizes in gigabytes, hours of
    // elapsed time, a 200-character name and the batch's last item.
    const TransferProgress reports[] = {
        {1, 1000, u"a.avi"_s, 0, -1, 0, -1, 0},
        {2, 1000, u"b.avi"_s, 5LL * 1024 * 1024 * 1024, 6LL * 1024 * 1024 * 1024, 1e9, 3600, 7200},
        {3, 1000, longName, 10, 0, 0, -1, 7201},
        {1000, 1000, u"c.avi"_s, 10, 100, 1, 90, 7202},
    };
    for (const TransferProgress& p : reports) {
        Q_EMIT job.progress(p);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(dialog.size(), size);
    // The item number changes again, so the long name shows at once for the checks below.
    Q_EMIT job.progress(reports[2]);
    const QString fileLine = lineOf(dialog, u"File :"_s);
    EXPECT_TRUE(fileLine.startsWith(u"File : 3 of 1000: xxx"_s)) << fileLine.toStdString();
    EXPECT_TRUE(fileLine.endsWith(u"xxx.avi"_s)) << fileLine.toStdString();
    EXPECT_LT(fileLine.size(), longName.size()) << "a long name is shortened in its middle";
    Q_EMIT job.finished(false);
}

TEST(ProgressDialog, RefusesToCloseWhileTheRunLasts)
{
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    Q_EMIT job.started(1);
    ASSERT_TRUE(dialog.isVisible());
    // close() returns false while the run lasts, and Escape is ignored just the same.
    EXPECT_FALSE(dialog.close());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    Q_EMIT job.finished(false);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressDialog, RunsWithoutDialogAreNotShown)
{
    TransferJob job; // not followed
    ProgressDialog dialog;
    Q_EMIT job.started(1);
    Q_EMIT job.progress({1, 1, u"recdata.db"_s, 10, 100, 0, -1, 0});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(lineOf(dialog, u"File :"_s), u"File :"_s);
    Q_EMIT job.finished(false);
    EXPECT_FALSE(dialog.isVisible());
}

// The dialog follows every job of engine, as the window has it follow its downloads.
void followAll(WebCopy& engine, ProgressDialog& dialog, const ProgressDialog::Shown& shown = {})
{
    // shown is captured by copy: the default argument is a temporary that is gone once followAll
    // returns.
    forEveryJob(engine, &dialog, [&dialog, shown](TransferJob& job) { dialog.follow(&job, shown); });
}

// The dialog's state as each job event was handled, in order.
struct Watch
{
    // The connections use this object as their context, so they are dropped when the Watch is
    // destroyed.
    QObject context;
    QStringList events;
    explicit Watch(WebCopy& engine, const ProgressDialog& dialog)
    {
        const auto note = [this, &dialog](const QString& what) {
            // Visibility is read as each signal is handled, which shows the state the dialog took
            // in its own slot, connected earlier.
            events.append(what + (dialog.isVisible() ? u" shown"_s : u" hidden"_s));
        };
        forEveryJob(engine, &context, [this, note](TransferJob& job) {
            QObject::connect(&job, &TransferJob::started, &context, [note] { note(u"started"_s); });
            QObject::connect(&job, &TransferJob::itemDone, &context,
                             [note](int index) { note(u"done %1"_s.arg(index)); });
            QObject::connect(&job, &TransferJob::finished, &context,
                             [note](bool cancelled) { note(cancelled ? u"cancelled"_s : u"finished"_s); });
        });
        QObject::connect(&dialog, &ProgressDialog::copyCancel, &context, [note] { note(u"cancel"_s); });
    }
};

TEST(ProgressDialog, RunWithoutItemsOpensAndClosesAtOnce)
{
    WebCopy engine;
    ProgressDialog dialog;
    followAll(engine, dialog);
    // Built after followAll, so its slots run after the dialog's and record the state the dialog
    // has just taken.
    const Watch watch(engine, dialog);
    TransferRequest request;
    // An empty request still brings started and then finished.
    runAndWait(engine, request);
    EXPECT_EQ(watch.events, (QStringList{u"started shown"_s, u"finished hidden"_s}));
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressDialog, FollowsARealRunAndClosesItselfAtItsEnd)
{
    TestCard card;
    const QStringList paths = card.addDay(u"20261211"_s, {200000, 300000});
    FakeCam cam(card.root());
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());

    WebCopy engine;
    ProgressDialog dialog;
    followAll(engine, dialog);
    const Watch watch(engine, dialog);
    QStringList fileLines;
    forEveryJob(engine, &dialog, [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::progress, &dialog, [&] {
            // Records each new File line in order, which proves each item appeared, and appeared
            // once.
            if (!fileLines.contains(lineOf(dialog, u"File :"_s))) {
                fileLines.append(lineOf(dialog, u"File :"_s));
            }
        });
    });
    TransferRequest request;
    for (const QString& path : paths) {
        request.items.append({cam.url(path), target.path(), {}});
    }
    engine.start(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isBusy(); }, 60000));

    EXPECT_EQ(watch.events,
              (QStringList{u"started shown"_s, u"done 0 shown"_s, u"done 1 shown"_s, u"finished hidden"_s}));
    const auto name = [](const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); };
    EXPECT_EQ(fileLines,
              (QStringList{u"File : 1 of 2: "_s + name(paths[0]), u"File : 2 of 2: "_s + name(paths[1])}));
    // The last item is 300000 bytes, 292.97 KiB, and it shows as 292 KB.
    EXPECT_EQ(lineOf(dialog, u"Progress :"_s), u"Progress : 292 KB of 292 KB"_s);
}

TEST(ProgressDialog, ARunWithFailuresStaysOpenWithEachFailedNameAndACloseButton)
{
    TestCard card;
    const QString good = card.addRecording(u"20261211"_s, u"080000"_s, u"081000"_s, 1000);
    const QString bad = card.addRecording(u"20261211"_s, u"090000"_s, u"091000"_s, 1000);
    // FakeCam answers the bad recording with HTTP status 500.
    FakeCam cam(card.root(), {u"--status"_s, bad + u"=500"_s});
    QTemporaryDir into;
    WebCopy engine;
    ProgressDialog dialog;
    followAll(engine, dialog,
              {{good, bad, u"/sd/20261211/.keep"_s}, {{}, {}, u"its file name begins with \".\""_s}});
    TransferRequest request;
    // The third item is empty and matches, by index, the refused name and reason given in Shown.
    request.items = {{cam.url(good), into.path(), {}}, {cam.url(bad), into.path(), {}}, {}};
    request.retries = 0; // the 500 fails at once
    runAndWait(engine, request);

    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.showsFailures());
    EXPECT_EQ(lineOf(dialog, u"1 of 3"_s), u"1 of 3 saved, 2 failed"_s);
    const auto* list = dialog.findChild<QPlainTextEdit*>(u"failures"_s);
    ASSERT_NE(list, nullptr);
    const QStringList lines = list->toPlainText().split(u'\n');
    // Two lines: the 500 failure and the refused name. The saved item is not listed.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(bad + u": "_s) && lines[0].contains(u"500"_s)) << lines[0].toStdString();
    EXPECT_EQ(lines[1], u"/sd/20261211/.keep: its file name begins with \".\""_s);
    // Readable in full however long: wrapped, and whole in the tooltip.
    EXPECT_EQ(list->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(list->toolTip(), list->toPlainText());
    // Nothing turns or counts down after the end.
    EXPECT_FALSE(isBusyBar(dialog));
    EXPECT_EQ(lineOf(dialog, u"Estimated time left :"_s), u"Estimated time left :"_s);
    EXPECT_EQ(lineOf(dialog, u"File :"_s), QString()) << "the tally took its place";
    const auto* close = dialog.findChild<QPushButton*>(u"close"_s);
    auto* retry = dialog.findChild<QPushButton*>(u"retry"_s);
    EXPECT_EQ(close->text(), u"Close"_s);
    EXPECT_EQ(retry->text(), u"Retry failed"_s);
    ASSERT_TRUE(retry->isVisible());
    // Only what was asked for and failed: the refused name would fail the same way again.
    QList<int> retried;
    QObject::connect(&dialog, &ProgressDialog::retryFailed,
                     [&](const QList<int>& items) { retried = items; });
    retry->click();
    // Index 1 is the recording that failed with 500. Index 2 was refused before the run, so it is
    // left out.
    EXPECT_EQ(retried, QList<int>{1});
    EXPECT_FALSE(dialog.isVisible());

    // The next run starts clean, and without failures closes as before.
    request.items = {{cam.url(good), into.path(), {}}};
    // The earlier failures must not carry into this run's dialog.
    runAndWait(engine, request);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.showsFailures());
    EXPECT_EQ(dialog.findChild<QPushButton*>(u"close"_s)->text(), u"Cancel"_s);
}

TEST(ProgressDialog, EscapeClosesTheFailuresOfAnEndedRun)
{
    TransferJob job;
    ProgressDialog dialog;
    dialog.follow(&job);
    Q_EMIT job.started(2);
    Q_EMIT job.itemDone(0, {false, 500, u"HTTP status 500"_s, {}});
    Q_EMIT job.finished(false);
    ASSERT_TRUE(dialog.showsFailures());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressDialog, ARunToldToCloseAtItsEndClosesDespiteFailures)
{
    TransferJob job;
    ProgressDialog dialog;
    // The third field of Shown asks the dialog to close at the end even when items failed.
    dialog.follow(&job, {{u"a.avi"_s}, {}, true});
    Q_EMIT job.started(1);
    Q_EMIT job.itemDone(0, {false, 500, u"HTTP status 500"_s, {}});
    Q_EMIT job.finished(false);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressDialog, CancelOrEscapeEndsTheRunCancelledAndClosesTheDialog)
{
    TestCard card;
    const QStringList paths = card.addDay(u"20261211"_s, {100000, 100000});
    // The first file stops half way and stays open, so the run lasts until it is cancelled.
    FakeCam cam(card.root(), {u"--stall"_s, paths[0] + u"=50000"_s});
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        QTemporaryDir target;
        ASSERT_TRUE(target.isValid());
        WebCopy engine;
        ProgressDialog dialog;
        followAll(engine, dialog);
        const Watch watch(engine, dialog);
        qint64 received = 0;
        forEveryJob(engine, &dialog, [&](TransferJob& job) {
            QObject::connect(&job, &TransferJob::progress, &dialog,
                             [&](const TransferProgress& p) { received = p.received; });
        });
        TransferRequest request;
        for (const QString& path : paths) {
            request.items.append({cam.url(path), target.path(), {}});
        }
        const qsizetype before = cam.requests().size();
        engine.start(request);
        // Waits until the first file has sent its 50000 bytes and stalled, so the run is surely
        // still going.
        ASSERT_TRUE(QTest::qWaitFor([&] { return received == 50000; }, 60000));

        EXPECT_FALSE(dialog.close());
        EXPECT_TRUE(dialog.isVisible());
        if (escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"close"_s), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isBusy(); }, 60000));

        // The cancel is noted while the dialog is still shown; it hides only on finished(true).
        EXPECT_EQ(watch.events, (QStringList{u"started shown"_s, u"cancel shown"_s, u"cancelled hidden"_s}));
        // Cancelling leaves no partial file in the target, hidden files included.
        EXPECT_TRUE(QDir(target.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // Exactly one more request reached the camera, the stalled first file's.
        ASSERT_TRUE(cam.waitForRequests(before + 1));
        EXPECT_EQ(cam.requests().size(), before + 1) << "the second file is not fetched";
    }
}

} // namespace
} // namespace camsd
