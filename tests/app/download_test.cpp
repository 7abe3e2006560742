// Downloads from the window, through the real engine against fakecam: ticked rows into their
// day folders, the engine's completion and cancel events with the auto-close rule, a large batch.
#include "app/transferfixture.h"
#include "support/jobs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace camsd;
using namespace camsd::transfertest;

namespace {

class DownloadTest : public TransferTest
{
};

TEST_F(DownloadTest, TickedRowsLandByteExactInTheirDayFolders)
{
    const QStringList other = card.addDay(OtherDay, {2000, 3000});
    open({u"--user"_s, u"admin"_s, u"--password"_s, u"p@ss:w/rd"_s});
    w.userField->setText(u"admin"_s);
    w.passwordField->setText(u"p@ss:w/rd"_s);
    // A folder text without its separator, and a file from an earlier download that is replaced.
    const QString folder = downloads.path() + u"/saved"_s;
    QDir().mkpath(folder + u'/' + Day);
    QFile stale(folder + u'/' + Day + u'/' + fileName(day[2]));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("an older file of that name");
    stale.close();
    w.folderField->setText(folder);
    // Rows: 1..5 the day, 6..7 the other day, 8 an entry whose day folder would leave the folder.
    list(day + other + QStringList{u"/sd/../../escape.avi"_s}, {1, 3, 8, 6, 7});
    const EngineEvents seen(w.engine(), dialog());
    std::optional<bool> madeBeforeTheRun;
    forEveryJob(w.engine(), w.form.get(), [&](TransferJob&) {
        madeBeforeTheRun = madeBeforeTheRun.value_or(QFileInfo(folder + u'/' + OtherDay).isDir());
    });

    w.downloadButton->click();
    EXPECT_EQ(w.folderField->text(), folder + u'/');
    EXPECT_TRUE(seen.events.isEmpty()) << "the click returns before the run reports anything";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(madeBeforeTheRun, std::optional<bool>(true)) << "the day folder is made before the run";

    EXPECT_EQ(savedBelow(folder),
              (QStringList{OtherDay + u'/' + fileName(other[0]), OtherDay + u'/' + fileName(other[1]),
                           Day + u'/' + fileName(day[0]), Day + u'/' + fileName(day[2])}));
    for (const QString& path : {day[0], day[2], other[0], other[1]}) {
        EXPECT_EQ(readFile(folder + u'/' + path.mid(4, 8) + u'/' + fileName(path)), card.contents(path))
            << path.toStdString();
    }
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u"saved"_s})
        << "the refused entry wrote nothing";
    EXPECT_EQ(fetched(), (QStringList{day[0], day[2], other[0], other[1]}));
    EXPECT_EQ(seen.events, (QStringList{u"started 5 shown"_s, u"done 0 ok"_s, u"done 1 ok"_s, u"done 2 ok"_s,
                                        u"done 3 ok"_s, u"done 4 failed"_s, u"finished shown"_s}));
    // The refused entry stays in view, with the rule it broke.
    EXPECT_TRUE(dialog().showsFailures());
    const auto* failures = dialog().findChild<QPlainTextEdit*>(u"failures"_s);
    ASSERT_NE(failures, nullptr);
    EXPECT_TRUE(failures->toPlainText().startsWith(u"/sd/../../escape.avi: its day part"_s))
        << failures->toPlainText().toStdString();
    cancelButton()->click();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(w.engine().isBusy());
    EXPECT_TRUE(w.messages->errors.isEmpty() && w.messages->infos.isEmpty());
}

TEST_F(DownloadTest, AFailingFileIsSkippedAndTheDialogStaysOpenNamingIt)
{
    open({u"--status"_s, day[1] + u"=500"_s});
    list(day.mid(0, 3), {1, 2, 3});
    const EngineEvents seen(w.engine(), dialog());
    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_EQ(seen.events, (QStringList{u"started 3 shown"_s, u"done 0 ok"_s, u"done 1 failed"_s,
                                        u"done 2 ok"_s, u"finished shown"_s}));
    QStringList texts;
    for (const QLabel* label : dialog().findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(u"2 of 3 saved, 1 failed"_s)) << texts.join(u" | "_s).toStdString();
    const auto* failures = dialog().findChild<QPlainTextEdit*>(u"failures"_s);
    ASSERT_NE(failures, nullptr);
    EXPECT_TRUE(failures->toPlainText().startsWith(day[1] + u": "_s))
        << failures->toPlainText().toStdString();
    EXPECT_EQ(cancelButton()->text(), u"Close"_s);
    cancelButton()->click();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(savedBelow(downloads.path()),
              (QStringList{Day + u'/' + fileName(day[0]), Day + u'/' + fileName(day[2])}));
    EXPECT_EQ(readFile(downloads.filePath(Day + u'/' + fileName(day[2]))), card.contents(day[2]));
    EXPECT_FALSE(w.engine().isBusy());
    EXPECT_TRUE(w.messages->errors.isEmpty() && w.messages->infos.isEmpty());
}

// After a run with failures, "Retry failed" asks the camera for the failed items only.
TEST_F(DownloadTest, RetryFailedFetchesOnlyTheFailedItems)
{
    // The second recording is not on the card yet: a 404, then there for the retry.
    const QString missing = card.filePath(day[1]);
    const QString hidden = missing + u".away"_s;
    ASSERT_TRUE(QFile::rename(missing, hidden));
    open();
    list(day.mid(0, 3), {1, 2, 3});
    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(dialog().showsFailures());
    const auto* failures = dialog().findChild<QPlainTextEdit*>(u"failures"_s);
    EXPECT_EQ(failures->toPlainText(), day[1] + u": not on the camera (HTTP status 404)"_s);
    ASSERT_TRUE(QFile::rename(hidden, missing));

    dialog().findChild<QPushButton*>(u"retry"_s)->click();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(fetched(), (QStringList{day[0], day[1], day[2], day[1]}));
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(readFile(downloads.filePath(Day + u'/' + fileName(day[1]))), card.contents(day[1]));
}

// A complete run says where its files went and opens that folder on request; a day folder that a
// run made and left empty is gone again.
TEST_F(DownloadTest, ACompleteRunSaysWhereItSavedAndAnEmptyOneLeavesNoFolder)
{
    open({u"--status"_s, day[1] + u"=404"_s});
    list(day.mid(0, 3), {1});
    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());
    const QString folder = downloads.path() + u'/' + Day;
    EXPECT_EQ(w->listNote(), u"1 saved in "_s + QDir::toNativeSeparators(folder));
    // Said in the window's text colour, not in the one of what went wrong.
    const auto* note = w->findChild<QLabel*>(u"ListNote"_s);
    EXPECT_EQ(note->palette().color(note->foregroundRole()), w->palette().color(QPalette::WindowText));
    EXPECT_NE(note->palette().color(note->foregroundRole()), note->palette().color(QPalette::WindowText));
    auto* open = w->findChild<QPushButton*>(u"OpenFolder_Button"_s);
    ASSERT_TRUE(open->isVisibleTo(w.form.get()));
    open->click();
    EXPECT_EQ(w.shell->shownFolders, QStringList{folder});

    struct Case
    {
        const char* name;
        bool cancel;
    };
    for (const Case& c : {Case{"saved nothing", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        list(day.mid(0, 3), {2});
        if (c.cancel) {
            QObject::connect(
                &w.engine(), &WebCopy::jobStarting, cancelButton(),
                [this](TransferJob* job) {
                    QObject::connect(job, &TransferJob::started, cancelButton(), &QPushButton::click);
                },
                Qt::SingleShotConnection);
        }
        std::optional<bool> madeBeforeTheRun;
        QObject context;
        forEveryJob(w.engine(), &context, [&](TransferJob&) {
            madeBeforeTheRun = madeBeforeTheRun.value_or(QFileInfo(folder).isDir());
        });
        w.downloadButton->click();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(madeBeforeTheRun, std::optional<bool>(true)) << "made before the run";
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_FALSE(w->findChild<QPushButton*>(u"OpenFolder_Button"_s)->isVisibleTo(w.form.get()));
        if (dialog().isVisible()) {
            cancelButton()->click();
        }
    }
    // A folder that was there before stays, empty or not.
    QDir().mkpath(folder);
    list(day.mid(0, 3), {2});
    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(DownloadTest, ARunWithoutItemsOnlyOpensAndClosesTheDialog)
{
    struct Case
    {
        const char* name;
        QStringList entries;
    };
    open();
    for (const Case& c : {Case{"Select all only", {}}, Case{"no row ticked", day}}) {
        SCOPED_TRACE(c.name);
        list(c.entries, {});
        const EngineEvents seen(w.engine(), dialog());
        // The button is disabled then; the auto-save calls the handler on a day without recordings.
        w->download();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(seen.events, (QStringList{u"started 0 shown"_s, u"finished hidden"_s}));
    }
    EXPECT_TRUE(fetched().isEmpty());
    EXPECT_TRUE(savedBelow(downloads.path()).isEmpty());
}

TEST_F(DownloadTest, CancelKeepsFinishedFilesLeavesNoPartialOneAndFetchesNoMore)
{
    open({u"--stall"_s, day[1] + u"=50000"_s});
    list(day.mid(0, 3), {0});
    // An unattended run that would close the window at its end.
    w.autoCloseBox->setChecked(true);
    CloseCounter closes;
    w->installEventFilter(&closes);
    const EngineEvents seen(w.engine(), dialog());
    cancelAt(fileName(day[1]), 50000);
    // The hourglass of whoever started the run, who takes it back later.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QGuiApplication::restoreOverrideCursor();

    EXPECT_EQ(seen.events,
              (QStringList{u"started 3 shown"_s, u"done 0 ok"_s, u"cancel"_s, u"cancelled hidden"_s}));
    EXPECT_EQ(savedBelow(downloads.path()), QStringList{Day + u'/' + fileName(day[0])});
    EXPECT_EQ(readFile(downloads.filePath(Day + u'/' + fileName(day[0]))), card.contents(day[0]));
    EXPECT_EQ(fetched(), (QStringList{day[0], day[1]}));
    EXPECT_FALSE(w.engine().isBusy());
    EXPECT_EQ(closes.closes, 0);
}

// The unattended run closes the window at its own end (app_autosave_test); a download the user
// starts never does, whatever the run flag and the Auto close box say, and whatever its last file.
TEST_F(DownloadTest, ADownloadNeverClosesTheWindowByItself)
{
    struct Case
    {
        const char* name;
        bool autoRun;
        QStringList camArgs;
    };
    const QStringList failLast{u"--status"_s, day[2] + u"=404"_s};
    const Case cases[] = {
        {"flag set", true, {}},
        {"flag set, the last file fails", true, failLast},
        {"flag clear", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseHome;
        ASSERT_TRUE(caseHome.isValid());
        FakeCam caseCam(card.root(), c.camArgs);
        fake::Window window = fake::openWindow(caseHome.path());
        window.addressField->setText(caseCam.address());
        window.folderField->setText(downloads.path());
        window.selection->reset();
        for (const QString& entry : day.mid(0, 3)) {
            window.selection->addRow(entry);
        }
        for (const int row : {1, 2, 3}) {
            window.selection->setChecked(row, true);
        }
        window.autoCloseBox->setChecked(true);
        CloseCounter closes;
        window->installEventFilter(&closes);

        window->download();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->idle(); }, Bound));

        EXPECT_EQ(closes.closes, 0);
        EXPECT_FALSE(QFileInfo::exists(caseHome.filePath(u"camsd.ini"_s))) << "closing writes the settings";
    }
}

// Escape ends a run from the moment its dialog shows, pressed in the dialog or in the window.
TEST_F(DownloadTest, EscapeCancelsARunAsSoonAsItsDialogShows)
{
    for (const bool inDialog : {true, false}) {
        SCOPED_TRACE(inDialog ? "in the dialog" : "in the window");
        open({u"--stall"_s, day[1] + u"=50000"_s});
        list(day.mid(0, 3), {1, 2, 3});
        w->show();
        const EngineEvents seen(w.engine(), dialog());
        bool shown = false;
        forEveryJob(w.engine(), w.form.get(), [&](TransferJob& job) {
            QObject::connect(&job, &TransferJob::started, w.form.get(), [&] {
                shown = dialog().isVisible();
                QTest::keyClick(inDialog ? static_cast<QWidget*>(&dialog()) : w.form.get(), Qt::Key_Escape);
            });
        });

        w.downloadButton->click();
        ASSERT_TRUE(waitUntilIdle());

        EXPECT_TRUE(shown);
        ASSERT_FALSE(seen.events.isEmpty());
        EXPECT_TRUE(seen.events.last().startsWith(u"cancelled"_s)) << seen.events.join(u", "_s).toStdString();
        EXPECT_FALSE(fetched().contains(day[2]));
        EXPECT_FALSE(dialog().isVisible());
    }
}

// Closing the window during a run: asked (attended) or at once (Auto close), the run is cancelled,
// the clicks made meanwhile never run, and no window is left to keep the program's loop going.
TEST_F(DownloadTest, ClosingDuringARunCancelsItRunsNoClickMadeMeanwhileAndQuits)
{
    for (const bool autoClose : {false, true}) {
        SCOPED_TRACE(autoClose ? "Auto close" : "attended");
        open({u"--stall"_s, day[1] + u"=50000"_s});
        list(day.mid(0, 3), {1, 2, 3});
        w.autoCloseBox->setChecked(autoClose);
        w->show();
        const EngineEvents seen(w.engine(), dialog());
        bool closed = false;
        forEveryJob(w.engine(), w.form.get(), [&](TransferJob& job) {
            QObject::connect(&job, &TransferJob::progress, w.form.get(), [&](const TransferProgress& p) {
                if (!closed && p.fileName == fileName(day[1]) && p.received >= 50000) {
                    closed = true;
                    QTimer::singleShot(0, w.form.get(), [&] {
                        w.previewButton->click();
                        w.downloadButton->click();
                        w->close();
                    });
                }
            });
        });

        w.downloadButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed && w->idle() && !w->isVisible(); }, Bound));

        EXPECT_EQ(w.messages->questions,
                  autoClose ? QStringList() : QStringList{u"Stop the download and quit?"_s});
        ASSERT_FALSE(seen.events.isEmpty());
        EXPECT_TRUE(seen.events.last().startsWith(u"cancelled"_s)) << seen.events.join(u", "_s).toStdString();
        EXPECT_EQ(fetched(), (QStringList{day[0], day[1]}))
            << "neither the Play nor the Download made meanwhile";
        EXPECT_TRUE(w.shell->calls.isEmpty());
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
        }
    }
}

// A Download that waits for another run's hold on the folder is a run too: closing asks, and once
// the folder is free nothing of it starts.
TEST_F(DownloadTest, ClosingWhileADownloadWaitsForTheFolderStartsNothingLater)
{
    open();
    list(day.mid(0, 3), {1});
    w->show();
    std::optional<FolderLock> other(std::in_place, downloads.path());
    ASSERT_EQ(other->tryLock(), LockState::Held);
    w.downloadButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->listNote().contains(u"Waiting for another run"_s); }, Bound));

    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->idle() && !w->isVisible(); }, Bound));
    other.reset();

    EXPECT_EQ(w.messages->questions, QStringList{u"Stop the download and quit?"_s});
    EXPECT_TRUE(fetched().isEmpty());
    EXPECT_TRUE(savedBelow(downloads.path()).isEmpty());
}

// --- a large batch ---

class BatchTest : public DownloadTest
{
protected:
    QStringList entries;

    // 200 recordings of 64 KiB over two days (a day holds 144 ten-minute names).
    void SetUp() override
    {
        const QList<qint64> sizes(100, 64 * 1024);
        entries = card.addDay(OtherDay, sizes) + card.addDay(u"20261209"_s, sizes);
    }
    QString target(const QString& entry) const
    {
        return downloads.filePath(entry.mid(4, 8) + u'/' + fileName(entry));
    }
};

TEST_F(BatchTest, ACancelLosesNothingThatHadFinished)
{
    // A stalled file far down keeps the run going until the cancel.
    open({u"--stall"_s, entries[150] + u"=1000"_s});
    list(entries, {0});
    const EngineEvents seen(w.engine(), dialog());
    forEveryJob(w.engine(), w.form.get(), [this](TransferJob& job) {
        QObject::connect(&job, &TransferJob::itemDone, w.form.get(), [this](int index) {
            if (index == 60) {
                QTimer::singleShot(0, cancelButton(), &QPushButton::click);
            }
        });
    });

    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(seen.events.last(), u"cancelled hidden"_s);
    ASSERT_GE(seen.succeeded.size(), 61);
    EXPECT_EQ(seen.succeeded, seen.done) << "no file failed";
    QStringList expected;
    for (const int index : seen.succeeded) {
        const QString& entry = entries[index];
        expected << QDir(downloads.path()).relativeFilePath(target(entry));
        EXPECT_EQ(readFile(target(entry)), card.contents(entry)) << entry.toStdString();
    }
    expected.sort();
    EXPECT_EQ(savedBelow(downloads.path()), expected) << "nothing else, and no partial file";
}

} // namespace
