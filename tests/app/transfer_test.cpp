// Downloads and previews from the window, through the real engine against fakecam: ticked rows
// into their day folders, the engine's completion and cancel events with the auto-close rule,
// videos opened one after the other with the desktop's player, snapshots in the picture view.
#include "app/fakes.h"

#include "platform/pictureview.h"
#include "platform/progressdialog.h"
#include "platform/shell.h"
#include "support/card.h"
#include "support/desktop.h"
#include "support/fakecam.h"
#include "transfer/webcopy.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace camsd;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The day folder of the test card; paths are "/sd/" plus this folder, so `mid(4, 8)` on a card
// path yields it.
const QString Day = u"20261211"_s;
const QString OtherDay = u"20261210"_s;
const QString Credit = u"file:///camsd/README.md"_s;
constexpr int Bound = 60000; // ms; generous, for a loaded machine

// A desktop of this test's own, for the real shell: the system's MIME database, none of its
// applications, and a player registered for AVI files that appends its argument to a record and
// ends. GIO reads the XDG folders once, so they are set before main() runs.
struct Desktop
{
    // Holds the play record and the player script; it lives as long as the static instance.
    QTemporaryDir root;
    QString record = root.filePath(u"played.txt"_s);
    // The %1 becomes the record's path, while the '%s' is left for printf. Each run of the player
    // appends its first argument as one line.
    QString player =
        registerAviPlayer(root.path(), u"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"_s.arg(record));

    // Gives an empty list when the record does not exist, so tests remove it first to start from
    // nothing.
    QStringList played() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

// A function-local static, built on its first call and kept for the whole process.
Desktop& desktop()
{
    static Desktop instance;
    return instance;
}
// A namespace-scope initializer, so `desktop()` runs during static initialization before main().
// `open()` asserts this flag, which ties every transfer test to it.
const bool desktopReady = (desktop(), true);

// The text after the last '/': "/sd/20261211/x.avi" gives "x.avi", and a text without '/' is
// returned whole because lastIndexOf gives -1.
QString fileName(const QString& serverPath)
{
    return serverPath.mid(serverPath.lastIndexOf(u'/') + 1);
}

// A missing file reads as empty, so comparing it with real contents fails instead of throwing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below dir, hidden ones included, relative and sorted.
QStringList filesBelow(const QString& dir)
{
    QStringList files;
    // Hidden and system entries are included, so leftover partial or dot files also show up in the
    // comparison.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(dir).relativeFilePath(it.next());
    }
    // Sorted, so the comparison does not depend on the order in which the iterator walks the
    // folders.
    files.sort();
    return files;
}

// A JPG picture of one colour, larger than nothing and smaller than the view.
QByteArray solidJpeg(const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy even at quality 95, which is why the colours are compared with `near` and not
    // for equality.
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Each of the three channels must differ by less than 12.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

// What the engine told the window, as the window saw it.
struct EngineEvents
{
    QObject context;    // the connections end with the record
    QStringList events; // "started N shown|hidden", "done I ok|failed", "cancel", "finished|cancelled"
    QList<int> done;
    QList<int> succeeded;

    // Connects the four engine signals to lambdas that hold `this` and the dialog by reference.
    // The dialog must outlive this record, and visibility is read at the moment each signal
    // arrives.
    EngineEvents(WebCopy& engine, const ProgressDialog& dialog)
    {
        QObject::connect(&engine, &WebCopy::runStarted, &context, [this, &dialog](int items, bool) {
            events << u"started %1 %2"_s.arg(items).arg(dialog.isVisible() ? u"shown"_s : u"hidden"_s);
        });
        QObject::connect(&engine, &WebCopy::fileDone, &context, [this](int index, bool ok) {
            events << u"done %1 %2"_s.arg(index).arg(ok ? u"ok"_s : u"failed"_s);
            done << index;
            if (ok) {
                succeeded << index;
            }
        });
        QObject::connect(&engine, &WebCopy::copyCancel, &context, [this] { events << u"cancel"_s; });
        // The trailing space is joined with "shown" or "hidden", giving texts such as "cancelled
        // hidden".
        QObject::connect(&engine, &WebCopy::runFinished, &context, [this, &dialog](bool cancelled) {
            events << (cancelled ? u"cancelled "_s : u"finished "_s) +
                          (dialog.isVisible() ? u"shown"_s : u"hidden"_s);
        });
    }
};

// Counts the close events the window gets.
class CloseCounter : public QObject
{
public:
    int closes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            ++closes;
        }
        // Returning false lets the close go on; the filter only counts it.
        return false;
    }
};

// Fixture for runs from the window against a fake camera serving the test card. `open()` must be
// called before the window or the camera are used.
class TransferTest : public ::testing::Test
{
protected:
    TestCard card;
    // Built after `card` because of declaration order. It returns the day's five card paths; the
    // tests use day[1] as the 70000-byte file that a stall at 50000 bytes interrupts mid-file.
    QStringList day = card.addDay(Day, {1000, 70000, 5, 4096, 123456});
    QTemporaryDir home;
    QTemporaryDir downloads;
    std::unique_ptr<FakeCam> cam;
    fake::Window w;

    // Starts the camera with the given faults and opens the window on it.
    void open(const QStringList& camArgs = {}, std::unique_ptr<Shell> shell = nullptr)
    {
        ASSERT_TRUE(desktopReady && home.isValid() && downloads.isValid());
        cam = std::make_unique<FakeCam>(card.root(), camArgs);
        // Replaces the default-constructed window with one opened on the home folder, the fake
        // clock and the credit link.
        w = fake::openWindow(home.path(), fake::DefaultNow, Credit, std::move(shell));
        w.addressField->setText(cam->address());
        w.folderField->setText(downloads.path());
    }

    // Dereferences the first ProgressDialog below the window, so a window without one would crash
    // the test here.
    ProgressDialog& dialog() const { return *w->findChild<ProgressDialog*>(); }
    QPushButton* cancelButton() const { return dialog().findChild<QPushButton*>(); }

    // The list holds these entries; the given rows are ticked as by the user.
    void list(const QStringList& entries, const QList<int>& ticked)
    {
        // Row k of the list is entry k - 1, since row 0 is Select all: `list(day, {1, 3, 4})`
        // ticks day[0], day[2] and day[3].
        w.selection->reset();
        for (const QString& entry : entries) {
            w.selection->addRow(entry);
        }
        for (const int row : ticked) {
            w.selection->setChecked(row, true);
            // `setChecked` alone does not notify the window; calling `onRowChecked` runs the check
            // rule as a user's tick would, so the buttons follow.
            w->onRowChecked(row);
        }
    }

    bool waitUntilIdle() const
    {
        // Processes events while polling, and returns false if the engine is still busy after
        // Bound ms.
        return QTest::qWaitFor([this] { return !w->engine().isBusy(); }, Bound);
    }

    // The paths the camera served or refused, in order; login challenges left out.
    QStringList fetched() const
    {
        QStringList paths;
        for (const LoggedRequest& r : cam->loggedRequests()) {
            // 401 answers are the camera's login challenges; the requests retried with credentials
            // are the ones that count.
            if (r.status != 401) {
                paths << r.path;
            }
        }
        return paths;
    }

    // Presses the dialog's Cancel once the engine has received bytes of the named file.
    void cancelAt(const QString& name, qint64 bytes)
    {
        // The lambda is copied into the connection, so a shared flag makes it fire only once while
        // the connection stays in place.
        auto armed = std::make_shared<bool>(true);
        QObject::connect(&w->engine(), &WebCopy::progress, &w->engine(),
                         [this, name, bytes, armed](const TransferProgress& p) {
                             if (*armed && p.fileName == name && p.received >= bytes) {
                                 *armed = false;
                                 // Deferred to the event loop so that the click does not run
                                 // inside the engine's own progress signal.
                                 QTimer::singleShot(0, cancelButton(), &QPushButton::click);
                             }
                         });
    }

    QString preview() const { return w->programFolder() + u"Tarvonex.avi"_s; }
};

// --- downloads ---

TEST_F(TransferTest, TickedRowsLandByteExactInTheirDayFolders)
{
    const QStringList other = card.addDay(OtherDay, {2000, 3000});
    open({u"--user"_s, u"admin"_s, u"--password"_s, u"p@ss:w/rd"_s});
    w.userField->setText(u"admin"_s);
    w.passwordField->setText(u"p@ss:w/rd"_s);
    // A folder text without its separator, and a file from an earlier download that is replaced.
    const QString folder = downloads.path() + u"/saved"_s;
    QDir().mkpath(folder + u'/' + Day);
    // Holds different bytes under day[2]'s name, so the byte check below shows that the old file
    // was overwritten.
    QFile stale(folder + u'/' + Day + u'/' + fileName(day[2]));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("an older file of that name");
    stale.close();
    w.folderField->setText(folder);
    // Rows: 1..5 the day, 6..7 the other day, 8 an entry whose day folder would leave the folder.
    list(day + other + QStringList{u"/sd/../../escape.avi"_s}, {1, 3, 8, 6, 7});
    // Created before the click so that the run's first signal is caught.
    const EngineEvents seen(w->engine(), dialog());

    w.downloadButton->click();
    EXPECT_EQ(w.folderField->text(), folder + u'/');
    EXPECT_TRUE(QFileInfo(folder + u'/' + OtherDay).isDir()) << "the day folder is made before the run";
    // The click only starts the run; every event arrives later from the event loop.
    EXPECT_TRUE(seen.events.isEmpty()) << "the click returns before the run reports anything";
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_EQ(filesBelow(folder),
              (QStringList{OtherDay + u'/' + fileName(other[0]), OtherDay + u'/' + fileName(other[1]),
                           Day + u'/' + fileName(day[0]), Day + u'/' + fileName(day[2])}));
    for (const QString& path : {day[0], day[2], other[0], other[1]}) {
        // Each file is compared byte for byte with the card's copy, in the day folder taken from
        // its own path.
        EXPECT_EQ(readFile(folder + u'/' + path.mid(4, 8) + u'/' + fileName(path)), card.contents(path))
            << path.toStdString();
    }
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u"saved"_s})
        << "the refused entry wrote nothing";
    // The escape entry is refused before any request, so the camera never sees it.
    EXPECT_EQ(fetched(), (QStringList{day[0], day[2], other[0], other[1]}));
    EXPECT_EQ(seen.events, (QStringList{u"started 5 shown"_s, u"done 0 ok"_s, u"done 1 ok"_s, u"done 2 ok"_s,
                                        u"done 3 ok"_s, u"done 4 failed"_s, u"finished shown"_s}));
    // The refused entry stays in view, with the rule it broke.
    EXPECT_TRUE(dialog().showsFailures());
    const auto* failures = dialog().findChild<QPlainTextEdit*>(u"failures"_s);
    ASSERT_NE(failures, nullptr);
    EXPECT_TRUE(failures->toPlainText().startsWith(u"/sd/../../escape.avi: its day part"_s))
        << failures->toPlainText().toStdString();
    // With the run over, the dialog's button closes it and starts nothing new.
    cancelButton()->click();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(w->engine().isBusy());
    EXPECT_TRUE(w.messages->errors.isEmpty() && w.messages->infos.isEmpty());
}

TEST_F(TransferTest, AFailingFileIsSkippedAndTheDialogStaysOpenNamingIt)
{
    // day[1] answers 500. The run skips it and still saves day[0] and day[2].
    open({u"--status"_s, day[1] + u"=500"_s});
    list(day.mid(0, 3), {1, 2, 3});
    const EngineEvents seen(w->engine(), dialog());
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
    // After a run with failures the dialog's button reads Close instead of Cancel.
    EXPECT_EQ(cancelButton()->text(), u"Close"_s);
    cancelButton()->click();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(filesBelow(downloads.path()),
              (QStringList{Day + u'/' + fileName(day[0]), Day + u'/' + fileName(day[2])}));
    EXPECT_EQ(readFile(downloads.filePath(Day + u'/' + fileName(day[2]))), card.contents(day[2]));
    EXPECT_FALSE(w->engine().isBusy());
    EXPECT_TRUE(w.messages->errors.isEmpty() && w.messages->infos.isEmpty());
}

TEST_F(TransferTest, ARunWithoutItemsOnlyOpensAndClosesTheDialog)
{
    struct Case
    {
        const char* name;
        QStringList entries;
    };
    open();
    // One case holds only the Select all row, the other has five rows and none ticked; both give
    // an empty run.
    for (const Case& c : {Case{"Select all only", {}}, Case{"no row ticked", day}}) {
        SCOPED_TRACE(c.name);
        list(c.entries, {});
        const EngineEvents seen(w->engine(), dialog());
        // The button is disabled then; the auto-save calls the handler on a day without recordings.
        w->download();
        ASSERT_TRUE(waitUntilIdle());
        // The dialog is shown at the start and hidden again by the end, with no file in between.
        EXPECT_EQ(seen.events, (QStringList{u"started 0 shown"_s, u"finished hidden"_s}));
    }
    EXPECT_TRUE(fetched().isEmpty());
    EXPECT_TRUE(filesBelow(downloads.path()).isEmpty());
}

TEST_F(TransferTest, CancelKeepsFinishedFilesLeavesNoPartialOneAndFetchesNoMore)
{
    open({u"--stall"_s, day[1] + u"=50000"_s});
    // Row 0 is Select all, so all three entries make up the run.
    list(day.mid(0, 3), {0});
    // An unattended run that would close the window at its end.
    w->setAutoRunActive(true);
    w.autoCloseBox->setChecked(true);
    CloseCounter closes;
    w->installEventFilter(&closes);
    const EngineEvents seen(w->engine(), dialog());
    cancelAt(fileName(day[1]), 50000);
    // The hourglass of whoever started the run, who takes it back later.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // The caller's entry is still on the stack with an arrow at its top, and the test pops it
    // itself.
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QGuiApplication::restoreOverrideCursor();

    EXPECT_EQ(seen.events,
              (QStringList{u"started 3 shown"_s, u"done 0 ok"_s, u"cancel"_s, u"cancelled hidden"_s}));
    EXPECT_EQ(filesBelow(downloads.path()), QStringList{Day + u'/' + fileName(day[0])});
    EXPECT_EQ(readFile(downloads.filePath(Day + u'/' + fileName(day[0]))), card.contents(day[0]));
    // day[2] is never requested: the cancel stops the run before it.
    EXPECT_EQ(fetched(), (QStringList{day[0], day[1]}));
    EXPECT_FALSE(w->engine().isBusy());
    EXPECT_FALSE(w->autoRunActive());
    // A cancel neither closes the window nor leaves the unattended mark set, even with auto close
    // on.
    EXPECT_EQ(closes.closes, 0);
}

TEST_F(TransferTest, TheAutoCloseRuleFiresAtTheLastItemOfAnUnattendedRunOnly)
{
    struct Case
    {
        const char* name;
        bool autoRun;
        bool autoClose;
        QList<int> ticked;
        QStringList camArgs;
        bool closed;
        bool autoRunAfter;
    };
    // The last of the three files answers 404; the window still closes, so a failure on the last
    // item does not stop the rule.
    const QStringList failLast{u"--status"_s, day[2] + u"=404"_s};
    const Case cases[] = {
        {"unattended, auto close", true, true, {1, 2, 3}, {}, true, false},
        {"unattended, the last file fails", true, true, {1, 2, 3}, failLast, true, false},
        {"unattended, no auto close", true, false, {1, 2, 3}, {}, false, false},
        {"not unattended", false, true, {1, 2, 3}, {}, false, false},
        {"unattended, a row left out", true, true, {1, 2}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseHome;
        ASSERT_TRUE(caseHome.isValid());
        // Each case gets its own camera, home and window, so one case's settings file cannot show
        // up in the next.
        FakeCam caseCam(card.root(), c.camArgs);
        fake::Window window = fake::openWindow(caseHome.path());
        window.addressField->setText(caseCam.address());
        window.folderField->setText(downloads.path());
        window.selection->reset();
        for (const QString& entry : day.mid(0, 3)) {
            window.selection->addRow(entry);
        }
        for (const int row : c.ticked) {
            // No `onRowChecked` here: `download()` is called directly, so the buttons' state does
            // not matter.
            window.selection->setChecked(row, true);
        }
        window->setAutoRunActive(c.autoRun);
        window.autoCloseBox->setChecked(c.autoClose);
        CloseCounter closes;
        window->installEventFilter(&closes);

        window->download();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->engine().isBusy(); }, Bound));

        EXPECT_EQ(closes.closes, c.closed ? 1 : 0);
        // The settings file appears only when the window closes, so it checks the close from a
        // second side.
        EXPECT_EQ(QFileInfo::exists(caseHome.filePath(u"camsd.ini"_s)), c.closed)
            << "closing writes the settings";
        // With row 3 left out the run ends without closing, and the unattended mark is still set
        // afterwards.
        EXPECT_EQ(window->autoRunActive(), c.autoRunAfter);
    }
}

// --- video previews ---

TEST_F(TransferTest, PlayOpensEachTickedVideoAfterThePreviousPlayerEnded)
{
    open();
    // Rows 1, 3 and 4 are day[0], day[2] and day[3].
    list(day, {1, 3, 4});
    struct Opened
    {
        QByteArray content;
        qsizetype requestsAtOpen;
        qsizetype requestsAtEnd;
        bool hourglass;
    };
    QList<Opened> opened;
    // Runs as the fake shell's player. It waits until the camera has seen k requests, notes what
    // the preview file holds, and returns only once the dialog has closed and the engine is idle.
    w.shell->whilePlaying = [&](const QString& file) {
        const auto k = opened.size() + 1;
        EXPECT_TRUE(cam->waitForRequests(k));
        Opened o{readFile(file), cam->requests().size(), 0,
                 QGuiApplication::overrideCursor() != nullptr &&
                     QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor};
        // The player ends once the run's dialog has closed; the window handles its events meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog().isVisible() && !w->engine().isBusy(); }, Bound));
        o.requestsAtEnd = cam->requests().size();
        opened << o;
    };

    w.previewButton->click();

    ASSERT_EQ(opened.size(), 3);
    const QStringList expected{day[0], day[2], day[3]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opened[i].content, card.contents(expected[i]));
        // For each k, exactly k requests by the time video k is played and when it ends: the next
        // fetch waits for the player.
        EXPECT_EQ(opened[i].requestsAtOpen, i + 1) << "the next video is fetched only after the player";
        EXPECT_EQ(opened[i].requestsAtEnd, i + 1);
        EXPECT_FALSE(opened[i].hourglass);
        EXPECT_EQ(w.shell->calls[i].file, preview());
        EXPECT_EQ(w.shell->calls[i].shownName, fileName(expected[i])) << "messages name the recording";
    }
    EXPECT_EQ(fetched(), expected);
    EXPECT_EQ(w.selection->clickIndex(), 5);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.messages->errors.isEmpty() && w.messages->infos.isEmpty());
}

TEST_F(TransferTest, ACancelDuringTheSecondOfThreeEndsPlayWithoutOpeningIt)
{
    open({u"--stall"_s, day[1] + u"=50000"_s});
    list(day.mid(0, 3), {1, 2, 3});
    cancelAt(fileName(day[1]), 50000);

    w.previewButton->click();

    // Only day[0] reached the player; the cancel during day[1] ends Play before that file is
    // opened.
    ASSERT_EQ(w.shell->calls.size(), 1);
    EXPECT_EQ(fetched(), (QStringList{day[0], day[1]}));
    // Neither a partial file nor the earlier preview, which is not the recording asked for.
    EXPECT_TRUE(filesBelow(w->programFolder()).isEmpty())
        << filesBelow(w->programFolder()).join(u' ').toStdString();
    EXPECT_EQ(w.selection->clickIndex(), 2);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(waitUntilIdle());
}

TEST_F(TransferTest, AFailedPreviewOpensNothingAndNamesTheRecording)
{
    struct Case
    {
        const char* name;
        // Written to the preview path before the run when not empty.
        QByteArray older; // empty: none
    };
    open({u"--status"_s, day[0] + u"=404"_s});
    list(day, {1});
    for (const Case& c : {Case{"no older preview", {}}, Case{"an older preview", "an older video"}}) {
        SCOPED_TRACE(c.name);
        w.messages->errors.clear();
        // Each case starts without a preview file, so the check below sees only what this run
        // left.
        QFile::remove(preview());
        if (!c.older.isEmpty()) {
            QFile file(preview());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.older);
        }
        QList<QByteArray> opened;
        w.shell->whilePlaying = [&](const QString& file) { opened << readFile(file); };
        w.previewButton->click();
        EXPECT_TRUE(opened.isEmpty());
        // Even an older preview is gone afterwards, so the player could not open a file of another
        // recording.
        EXPECT_FALSE(QFileInfo::exists(preview()));
        ASSERT_EQ(w.messages->errors.size(), 1);
        EXPECT_TRUE(w.messages->errors[0].contains(day[0])) << w.messages->errors[0].toStdString();
        EXPECT_TRUE(w.messages->errors[0].contains(u"404"_s)) << w.messages->errors[0].toStdString();
    }
}

TEST_F(TransferTest, APreviewWaitsForItsOwnRunBehindAnEarlierDownload)
{
    // Both runs are slow, so that the download is still going on when Play starts, and the
    // preview's own file is still on its way when the download ends.
    open({u"--slow"_s, day[1] + u"=140000"_s, u"--slow"_s, day[4] + u"=250000"_s});
    list(day, {1, 2});
    w.downloadButton->click();
    // Reticks the list while the download runs, so that Play takes only day[4].
    list(day, {5});
    struct Opened
    {
        QByteArray content;
        QStringList downloaded;
    };
    QList<Opened> opened;
    w.shell->whilePlaying = [&](const QString& file) {
        // Notes the downloads folder at the moment the player opens, which shows whether the
        // download had finished first.
        opened << Opened{readFile(file), filesBelow(downloads.path())};
    };

    w.previewButton->click();

    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].content, card.contents(day[4]));
    EXPECT_EQ(opened[0].downloaded,
              (QStringList{Day + u'/' + fileName(day[0]), Day + u'/' + fileName(day[1])}));
    EXPECT_EQ(readFile(downloads.filePath(Day + u'/' + fileName(day[1]))), card.contents(day[1]));
    // The preview's file is fetched after both downloaded files.
    EXPECT_EQ(fetched(), (QStringList{day[0], day[1], day[4]}));
}

TEST_F(TransferTest, ADownloadStartedDuringAPreviewWaitsForItAndLeavesItAlone)
{
    open({u"--slow"_s, day[4] + u"=100000"_s});
    list(day, {5});
    // While the preview's file arrives, the user ticks two other rows and starts a download.
    bool started = false;
    // Reacts to the first bytes of day[4] only once, thanks to `started`. The deferred lambda
    // unticks its row, ticks rows 1 and 2 and starts a download while the preview runs.
    QObject::connect(&w->engine(), &WebCopy::progress, w.form.get(), [&](const TransferProgress& p) {
        if (!started && p.fileName == fileName(day[4]) && p.received > 0) {
            started = true;
            QTimer::singleShot(0, w.form.get(), [&] {
                w.selection->setChecked(5, false);
                w.selection->setChecked(1, true);
                w.selection->setChecked(2, true);
                w.downloadButton->click();
            });
        }
    });
    QList<QByteArray> opened;
    w.shell->whilePlaying = [&](const QString& file) { opened << readFile(file); };

    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_TRUE(started);
    EXPECT_EQ(opened, QList<QByteArray>{card.contents(day[4])});
    // The download's files come after the preview's, and the preview still opens day[4]'s
    // contents.
    EXPECT_EQ(fetched(), (QStringList{day[4], day[0], day[1]}));
    for (const QString& path : {day[0], day[1]}) {
        EXPECT_EQ(readFile(downloads.filePath(Day + u'/' + fileName(path))), card.contents(path));
    }
}

TEST_F(TransferTest, TheDesktopsPlayerOpensThePreviewFile)
{
    // The lambda is built before `open()` assigns `w`, so it keeps the member's address and reads
    // the window only when it is called.
    fake::Window* window = &w;
    open({}, std::make_unique<GioShell>(
                 [window](const QString& text) { (*window)->messages().info(window->form.get(), text); }));
    QFile::remove(desktop().record);
    list(day, {2});

    w.previewButton->click();

    // The registered player received the preview path, and that file holds day[1], the entry of
    // row 2.
    EXPECT_EQ(desktop().played(), QStringList{preview()});
    EXPECT_EQ(readFile(preview()), card.contents(day[1]));
    EXPECT_TRUE(w.messages->infos.isEmpty()) << w.messages->infos.join(u'\n').toStdString();
}

TEST_F(TransferTest, WithoutAPlayerOneMessageNamesTheRecordingAndPlayStops)
{
    fake::Window* window = &w;
    open({}, std::make_unique<GioShell>(
                 [window](const QString& text) { (*window)->messages().info(window->form.get(), text); }));
    QFile::remove(desktop().record);
    // A registration whose program is gone offers no application.
    const QString away = desktop().player + u".away"_s;
    // Without its program the registration offers no application; `Restore` renames it back when
    // the scope ends, also after a failed ASSERT.
    ASSERT_TRUE(QFile::rename(desktop().player, away));
    struct Restore
    {
        QString from, to;
        ~Restore() { QFile::rename(from, to); }
    } restore{away, desktop().player};
    list(day, {1, 2});

    w.previewButton->click();

    ASSERT_EQ(w.messages->infos.size(), 1);
    const QString& message = w.messages->infos[0];
    EXPECT_TRUE(message.contains(fileName(day[0]))) << message.toStdString();
    EXPECT_FALSE(message.contains(u"Tarvonex"_s)) << "the preview file means nothing to the user";
    EXPECT_TRUE(message.contains(u"Install a video player"_s)) << message.toStdString();
    // Only day[0] is fetched: Play stops after the first recording that no player can open.
    EXPECT_EQ(fetched(), QStringList{day[0]});
    EXPECT_TRUE(desktop().played().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// --- snapshot previews ---

class SnapshotTest : public TransferTest
{
protected:
    // One colour per picture, so the centre pixel of the view shows which snapshot is on screen.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    QStringList snapshots;

    void SetUp() override
    {
        for (int i = 0; i < colours.size(); ++i) {
            // Names run P261211_080000.jpg to P261211_080500.jpg, one minute apart.
            const QString relative =
                Day + u"/images000/P261211_08"_s + QString::number(i).rightJustified(2, u'0') + u"00.jpg"_s;
            card.writeFile(relative, solidJpeg(colours[i]));
            snapshots << u"/sd/"_s + relative;
        }
        // Writes the pictures to the card before the camera starts, then opens the window and
        // switches to snapshot mode.
        open();
        w.snapshotModeBox->setChecked(true);
    }

    // The colour in the middle of the picture view.
    QColor shown() const
    {
        // The view's centre pixel; the 64x48 picture is smaller than the view, so this relies on
        // it being shown there centred.
        const QImage shot = w.pictureView->grab().toImage();
        return shot.pixelColor(shot.rect().center());
    }
};

TEST_F(SnapshotTest, PlayShowsTheTopmostTickedPictureAndNextStepsOnAndWraps)
{
    // Rows 3 and 5 are snapshots[2] and snapshots[4].
    list(snapshots, {3, 5});
    w.previewButton->click();
    EXPECT_TRUE(w.pictureView->isVisibleTo(w.form.get()));
    EXPECT_EQ(w.selection->clickIndex(), 3);
    EXPECT_TRUE(near(shown(), colours[2]));
    EXPECT_EQ(fetched(), QStringList{snapshots[2]});

    w.nextPictureButton->click();
    EXPECT_EQ(w.selection->clickIndex(), 5);
    EXPECT_TRUE(near(shown(), colours[4]));

    // From row 5 the search wraps to row 3 and fetches its picture again.
    w.nextPictureButton->click();
    EXPECT_EQ(w.selection->clickIndex(), 3);
    EXPECT_TRUE(near(shown(), colours[2]));

    EXPECT_EQ(fetched(), (QStringList{snapshots[2], snapshots[4], snapshots[2]}));
    EXPECT_EQ(readFile(w->programFolder() + u"Tarvonex.jpg"_s), card.contents(snapshots[2]));
    EXPECT_TRUE(w.shell->calls.isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SnapshotTest, NextNeverShowsAnOlderPicture)
{
    // With the file gone the camera answers 404 for row 2's picture.
    ASSERT_TRUE(QFile::remove(card.filePath(snapshots[1]))); // the camera answers 404
    list(snapshots, {1, 2, 3});
    w.previewButton->click();
    ASSERT_TRUE(near(shown(), colours[0]));

    w.nextPictureButton->click(); // the picture that cannot be fetched
    EXPECT_EQ(w.selection->clickIndex(), 2);
    // The failed fetch moves the click index to row 2 but clears the earlier picture rather than
    // keeping it.
    EXPECT_FALSE(near(shown(), colours[0]));
    ASSERT_EQ(w.messages->errors.size(), 1);
    EXPECT_TRUE(w.messages->errors[0].contains(snapshots[1])) << w.messages->errors[0].toStdString();

    w.nextPictureButton->click();
    ASSERT_TRUE(near(shown(), colours[2]));
    // In video mode "next" fetches a video: no picture arrives, and the last one is not shown again.
    w.snapshotModeBox->setChecked(false);
    // In video mode "next" fetches a video; the view must show neither earlier picture.
    w.nextPictureButton->click();
    EXPECT_FALSE(near(shown(), colours[2]));
    EXPECT_FALSE(near(shown(), colours[0]));
}

TEST_F(SnapshotTest, NextSearchesOnlyTheRowsThatExist)
{
    struct Case
    {
        const char* name;
        int entries;
        QList<int> ticked;
        int clickIndex;
        // Row of the expected fetch; snapshots[fetchedRow - 1] is its entry.
        int fetchedRow; // 0: nothing fetched
    };
    const Case cases[] = {
        {"Select all only", 0, {}, 0, 0},
        {"no row ticked", 6, {}, 2, 0},
        {"from the last row to the top", 6, {2}, 6, 2},
        {"ClickIndex beyond a shorter list", 3, {3}, 10, 3},
        {"only the row in view ticked", 6, {4}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = fetched().size();
        list(snapshots.mid(0, c.entries), c.ticked);
        // Sets where "next" starts its search, which may lie past the end of the list.
        w.selection->setClickIndex(c.clickIndex);
        // Hidden so that a visible view afterwards proves this "next" opened it.
        w.pictureView->hide();

        w.nextPictureButton->click();

        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        if (c.fetchedRow == 0) {
            EXPECT_EQ(fetched().size(), before);
            EXPECT_FALSE(w.pictureView->isVisibleTo(w.form.get()));
            continue;
        }
        EXPECT_EQ(fetched().mid(before), QStringList{snapshots[c.fetchedRow - 1]});
        EXPECT_EQ(w.selection->clickIndex(), c.fetchedRow);
        EXPECT_TRUE(w.pictureView->isVisibleTo(w.form.get()));
        EXPECT_TRUE(near(shown(), colours[c.fetchedRow - 1]));
    }
}

// --- a large batch ---

class BatchTest : public TransferTest
{
protected:
    QStringList entries;

    // 200 recordings of 64 KiB over two days (a day holds 144 ten-minute names).
    void SetUp() override
    {
        // A hundred 64 KiB files per day; together the two days make 200 entries.
        const QList<qint64> sizes(100, 64 * 1024);
        entries = card.addDay(OtherDay, sizes) + card.addDay(u"20261209"_s, sizes);
    }
    QString target(const QString& entry) const
    {
        // Mirrors the window's layout: the day folder from the path, then the file name.
        return downloads.filePath(entry.mid(4, 8) + u'/' + fileName(entry));
    }
};

// Prints how long the window's event loop let events wait while the batch runs; the figures are
// for the developers' notes, not a pass mark.
TEST_F(BatchTest, TheWindowStaysResponsiveDuringA200FileBatch)
{
    open();
    // Row 0 ticks Select all, so all 200 entries are in the run.
    list(entries, {0});

    QElapsedTimer clock;
    clock.start();
    // Events from another thread, as input arrives: each one's wait until it is handled.
    QObject receiver;
    QList<std::pair<qint64, qint64>> waits; // (sent, waited) in ms
    std::atomic<bool> pinging = true;
    // Another thread queues a lambda to the receiver every 5 ms. Each lambda runs on the window's
    // thread, where it appends to `waits`, so the list is only touched there.
    std::thread pinger([&] {
        while (pinging) {
            const qint64 sent = clock.elapsed();
            QMetaObject::invokeMethod(
                &receiver,
                [&, sent] {
                    waits.append({sent, clock.elapsed() - sent});
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // A 10 ms timer of the window's thread: the pauses between its ticks.
    QList<std::pair<qint64, qint64>> pauses; // (at, pause) in ms
    qint64 last = clock.elapsed();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    // Each tick logs the time since the previous one, so a long pause means the event loop was
    // held up.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        pauses.append({now, now - last});
        last = now;
    });
    heartbeat.start(10);
    QEventLoop loop;
    // The local loop runs until the engine reports the end of the run.
    QObject::connect(&w->engine(), &WebCopy::runFinished, &loop, &QEventLoop::quit);
    qint64 firstDone = -1;
    QObject::connect(&w->engine(), &WebCopy::fileDone, &loop, [&] {
        if (firstDone < 0) {
            firstDone = clock.elapsed();
        }
    });
    const qint64 begin = clock.elapsed();
    w.downloadButton->click(); // the click's own time counts too
    loop.exec();
    const qint64 end = clock.elapsed();
    heartbeat.stop();
    pinging = false;
    pinger.join();
    // Delivers pings still queued after the join, so their waits are counted too.
    QCoreApplication::processEvents();

    // Keeps the first of equal maxima: {(5,2), (10,7), (15,7)} gives (10,7). An empty list gives
    // (0,0).
    const auto worst = [](const QList<std::pair<qint64, qint64>>& list) {
        std::pair<qint64, qint64> most{0, 0};
        for (const auto& p : list) {
            if (p.second > most.second) {
                most = p;
            }
        }
        return most;
    };
    const auto [waitSent, longestWait] = worst(waits);
    const auto [pauseAt, longestPause] = worst(pauses);
    std::cout << "200 x 64 KiB through the window: run " << (end - begin) << " ms (first file done at "
              << (firstDone - begin) << " ms); " << waits.size() << " events posted every 5 ms, longest wait "
              << longestWait << " ms (sent at " << (waitSent - begin) << " ms); " << pauses.size()
              << " ticks of a 10 ms timer, longest pause " << longestPause << " ms (ending at "
              << (pauseAt - begin) << " ms)\n";
    // Stored in gtest's result output next to the printed line.
    RecordProperty("longest_wait_ms", static_cast<int>(longestWait));
    RecordProperty("longest_pause_ms", static_cast<int>(longestPause));
    RecordProperty("run_ms", static_cast<int>(end - begin));
    for (const QString& entry : entries) {
        ASSERT_EQ(readFile(target(entry)), card.contents(entry)) << entry.toStdString();
    }
}

TEST_F(BatchTest, ACancelLosesNothingThatHadFinished)
{
    // A stalled file far down keeps the run going until the cancel.
    open({u"--stall"_s, entries[150] + u"=1000"_s});
    list(entries, {0});
    const EngineEvents seen(w->engine(), dialog());
    // The handler takes only the index, since Qt passes fewer arguments to it than the signal
    // carries. The click is deferred to after this signal's own handlers.
    QObject::connect(&w->engine(), &WebCopy::fileDone, w.form.get(), [this](int index) {
        if (index == 60) {
            QTimer::singleShot(0, cancelButton(), &QPushButton::click);
        }
    });

    w.downloadButton->click();
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(seen.events.last(), u"cancelled hidden"_s);
    // Items 0 to 60 were done before the cancel, so there are at least 61.
    ASSERT_GE(seen.succeeded.size(), 61);
    EXPECT_EQ(seen.succeeded, seen.done) << "no file failed";
    QStringList expected;
    for (const int index : seen.succeeded) {
        const QString& entry = entries[index];
        expected << QDir(downloads.path()).relativeFilePath(target(entry));
        EXPECT_EQ(readFile(target(entry)), card.contents(entry)) << entry.toStdString();
    }
    expected.sort();
    // Exactly the successful files are on disk, each byte-exact.
    EXPECT_EQ(filesBelow(downloads.path()), expected) << "nothing else, and no partial file";
}

} // namespace
