// Previews from the window, through the real engine against fakecam: videos opened one after
// the other with the desktop's player, snapshots in the picture view, failed and cancelled ones.
#include "app/transferfixture.h"

#include "platform/pictureview.h"
#include "support/desktop.h"
#include "support/jobs.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>

#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace camsd;
using namespace camsd::transfertest;

namespace {

// A desktop of this test's own, for the real shell: a player registered for AVI files that
// appends its argument to played.txt and ends.
struct Desktop
{
    // The script appends its first argument to played.txt, so the record lists each file the
    // player was asked to open, one per line.
    TestDesktop& environment = addTestDesktop(u"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1/played.txt'\n"_s);
    QString record = environment.filePath(u"played.txt"_s);
    QString player = environment.player();

    // A missing record means nothing was played, so it yields an empty list instead of failing.
    QStringList played() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

Desktop& desktop()
{
    // Built once, on first use, and shared by every test in this file, so the desktop and its
    // player registration stay in place for the whole run.
    static Desktop instance;
    return instance;
}
// Forces the desktop to be built during static initialisation, before any test runs; SetUp asserts
// it so the dependency is stated.
const bool desktopReady = (desktop(), true);

// A JPG picture of one colour, larger than nothing and smaller than the view.
QByteArray solidJpeg(const QColor& colour)
{
    // Saved at quality 95 so the decoded colour stays close to the fill; near() allows for what
    // compression still shifts.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

bool near(const QColor& a, const QColor& b)
{
    // Each channel may differ by up to 11, since a JPEG round trip does not keep the fill exactly;
    // the colours used later differ by far more than that.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

class PreviewTest : public TransferTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktopReady);
        // The run's dialog in this suite is the preview's progress dialog; downloadDialog() below
        // reaches the download's separate one by its object name.
        dialogName = u"PreviewProgress"_s;
    }
    ProgressDialog& downloadDialog() const { return *w->findChild<ProgressDialog*>(u"ProgressDialog"_s); }
};

TEST_F(PreviewTest, PlayOpensEachTickedVideoAfterThePreviousPlayerEnded)
{
    open();
    // Rows 1, 3 and 4 are ticked, so the videos played are day[0], day[2] and day[3].
    list(day, {1, 3, 4});
    struct Opened
    {
        QByteArray content;
        qsizetype requestsAtOpen;
        qsizetype requestsAtEnd;
        bool hourglass;
    };
    QList<Opened> opened;
    // Called for each video the shell opens; k is the number of the video being opened, so the
    // camera must have served exactly k requests by then.
    w.shell->whilePlaying = [&](const QString& file) {
        const auto k = opened.size() + 1;
        EXPECT_TRUE(cam->waitForRequests(k));
        Opened o{readFile(file), cam->requests().size(), 0,
                 QGuiApplication::overrideCursor() != nullptr &&
                     QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor};
        // The player ends once the run's dialog has closed; the window handles its events meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog().isVisible() && !w.engine().isBusy(); }, Bound));
        // Counted after the run ended: equal to the count at open means the next video was not
        // requested while this player ran.
        o.requestsAtEnd = cam->requests().size();
        opened << o;
    };

    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(opened.size(), 3);
    const QStringList expected{day[0], day[2], day[3]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opened[i].content, card.contents(expected[i]));
        EXPECT_EQ(opened[i].requestsAtOpen, i + 1) << "the next video is fetched only after the player";
        EXPECT_EQ(opened[i].requestsAtEnd, i + 1);
        EXPECT_FALSE(opened[i].hourglass);
        // Every video is played from the same preview file, overwritten each time, while the shown
        // name is the recording's.
        EXPECT_EQ(w.shell->calls[i].file, preview());
        EXPECT_EQ(w.shell->calls[i].shownName, fileName(expected[i])) << "messages name the recording";
    }
    EXPECT_EQ(fetched(), expected);
    EXPECT_EQ(w.selection->clickIndex(), 5);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.messages->errors.isEmpty() && w.messages->infos.isEmpty());
}

TEST_F(PreviewTest, ACancelDuringTheSecondOfThreeEndsPlayWithoutOpeningIt)
{
    // The second recording is held at 50000 bytes and the cancel is set for that file at the same
    // count, so it lands while that video is still arriving.
    open({u"--stall"_s, day[1] + u"=50000"_s});
    list(day.mid(0, 3), {1, 2, 3});
    cancelAt(fileName(day[1]), 50000);

    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());

    // Only the first video reached the player; day[2] was never requested.
    ASSERT_EQ(w.shell->calls.size(), 1);
    EXPECT_EQ(fetched(), (QStringList{day[0], day[1]}));
    // Neither a partial file nor the earlier preview, which is not the recording asked for.
    EXPECT_TRUE(filesBelow(w->folders().cache).isEmpty())
        << filesBelow(w->folders().cache).join(u' ').toStdString();
    EXPECT_EQ(w.selection->clickIndex(), 2);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Waits once more so that nothing set off by the cancel is still running when the test ends.
    ASSERT_TRUE(waitUntilIdle());
}

TEST_F(PreviewTest, AFailedPreviewOpensNothingAndNamesTheRecording)
{
    struct Case
    {
        const char* name;
        QByteArray older; // empty: none
    };
    // The camera answers 404 for day[0], the only row ticked.
    open({u"--status"_s, day[0] + u"=404"_s});
    list(day, {1});
    // Each case starts from no errors and no preview file, then lays down a stale preview when it
    // asks for one, so the failure must remove it rather than play it.
    for (const Case& c : {Case{"no older preview", {}}, Case{"an older preview", "an older video"}}) {
        SCOPED_TRACE(c.name);
        w.messages->errors.clear();
        QFile::remove(preview());
        if (!c.older.isEmpty()) {
            QFile file(preview());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.older);
        }
        QList<QByteArray> opened;
        w.shell->whilePlaying = [&](const QString& file) { opened << readFile(file); };
        w.previewButton->click();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(preview()));
        // Exactly one error, naming the recording's camera path and the status.
        ASSERT_EQ(w.messages->errors.size(), 1);
        EXPECT_TRUE(w.messages->errors[0].contains(day[0])) << w.messages->errors[0].toStdString();
        EXPECT_TRUE(w.messages->errors[0].contains(u"404"_s)) << w.messages->errors[0].toStdString();
    }
}

// Answers the first message box that becomes the active window, noting what it saw then.
class BoxAnswerer : public QObject
{
public:
    bool answered = false;
    bool dialogShown = false;
    QString text;
    const QWidget* dialog;

    // The filter sits on the application, so it sees every object's events; the destructor takes
    // it off, and copying is deleted because each object installs and removes itself.
    explicit BoxAnswerer(const QWidget* progress) : dialog(progress) { qApp->installEventFilter(this); }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        // Only the first activation counts, and only when that box is the active window, the
        // moment a user would see it.
        if (box != nullptr && event->type() == QEvent::WindowActivate && !answered &&
            QApplication::activeWindow() == box) {
            answered = true;
            // Noted at that moment: whether the progress dialog was still visible behind the box,
            // and what the box says.
            dialogShown = dialog->isVisible();
            text = box->text();
            // The click is queued rather than made inside the filter, so the box finishes its
            // activation before it closes.
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
        // Returning false lets every event, the box's own included, go on as usual.
        return false;
    }
};

// The preview's dialog closes at its end, also after a failure: the message, in front, says it.
TEST_F(PreviewTest, AFailedPreviewsDialogClosesAndItsMessageIsInFront)
{
    open({u"--status"_s, day[0] + u"=404"_s});
    // Real message boxes are shown here instead of only being noted, so their activation can be
    // observed.
    w.messages->shown = std::make_unique<DialogMessageBoxes>();
    list(day, {1});
    // The answerer checks the preview's dialog, the one that must already be closed when its
    // message appears.
    BoxAnswerer answerer(&dialog());
    // A box that never becomes active would wait forever: the bound answers it and fails.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->done(QMessageBox::Ok);
        }
    });
    bound.start(Bound);

    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.answered; }, Bound))
        << "the message never became the active window";

    // False means the dialog had closed before the message became active.
    EXPECT_FALSE(answerer.dialogShown) << "the preview's dialog is still open behind its message";
    EXPECT_TRUE(answerer.text.contains(day[0])) << answerer.text.toStdString();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(dialog().showsFailures());
    // Neither dialog is left open, and the preview's shows no failures.
    EXPECT_FALSE(downloadDialog().isVisible());
}

// A preview keeps its own result: a download's failures stay on show through it, whatever the
// preview's end, and Retry failed then asks again for the download's failed items, not the preview.
TEST_F(PreviewTest, APreviewKeepsItsOwnResultAndRetryFailedRetriesTheDownloads)
{
    struct Case
    {
        const char* name;
        int previewRow; // day[3] is refused, day[2] served
        bool previewFails;
    };
    // Each case reopens the camera and ticks rows 1 and 2 for the download: day[0] is saved and
    // day[1] answers 404, so the download's dialog shows a failure before the preview starts.
    for (const Case& c : {Case{"a failed preview", 4, true}, Case{"a preview that plays", 3, false}}) {
        SCOPED_TRACE(c.name);
        open({u"--status"_s, day[1] + u"=404"_s, u"--status"_s, day[3] + u"=404"_s});
        list(day, {1, 2});
        w.downloadButton->click();
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(downloadDialog().showsFailures());

        // The preview ticks only its own row: previewRow 4 is day[3], refused, and 3 is day[2],
        // served.
        list(day, {c.previewRow});
        w.previewButton->click();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(w.messages->errors.size(), c.previewFails ? 1 : 0);
        EXPECT_EQ(w.shell->calls.size(), c.previewFails ? 0 : 1);
        EXPECT_FALSE(dialog().isVisible());
        ASSERT_TRUE(downloadDialog().isVisible());
        ASSERT_TRUE(downloadDialog().showsFailures());
        downloadDialog().findChild<QPushButton*>(u"retry"_s)->click();
        ASSERT_TRUE(waitUntilIdle());

        // Four requests in order: the download's two, the preview's, then only day[1] again, so
        // Retry failed took the download's failure and not the preview's.
        EXPECT_EQ(fetched(), (QStringList{day[0], day[1], day[c.previewRow - 1], day[1]}));
        EXPECT_EQ(savedBelow(downloads.path()), QStringList{Day + u'/' + fileName(day[0])});
        // The retried item failed again: the download's dialog shows it once more.
        EXPECT_TRUE(downloadDialog().showsFailures());
        downloadDialog().findChild<QPushButton*>(u"close"_s)->click();
        // The download folder is emptied and made again, so the next case's savedBelow sees only
        // its own files.
        QDir(downloads.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloads.path()));
    }
}

// A click while a run has the camera is refused, not kept: the run it would wait for could end
// long after it meant anything. The refused click leaves the run alone and says why.
TEST_F(PreviewTest, AClickWhileAnotherRunHasTheCameraIsRefusedAndLeavesItAlone)
{
    struct Case
    {
        const char* name;
        bool previewFirst; // else the download runs first and Play is refused
    };
    for (const Case& c : {Case{"Play during a download", false}, Case{"Download during a preview", true}}) {
        SCOPED_TRACE(c.name);
        // day[1] is slowed, so the first run is still moving when the second click comes.
        open({u"--slow"_s, day[1] + u"=100000"_s});
        list(day, {2});
        QPushButton* first = c.previewFirst ? w.previewButton : w.downloadButton;
        QPushButton* second = c.previewFirst ? w.downloadButton : w.previewButton;
        bool clicked = false;
        // Hooks each job the engine starts; at the first progress with bytes received, row 1 is
        // ticked and the other button clicked from a zero timer, so the click runs after the
        // progress handler returns.
        forEveryJob(w.engine(), w.form.get(), [&](TransferJob& job) {
            QObject::connect(&job, &TransferJob::progress, w.form.get(), [&](const TransferProgress& p) {
                if (!clicked && p.received > 0) {
                    clicked = true;
                    QTimer::singleShot(0, w.form.get(), [&] {
                        list(day, {1});
                        second->click();
                    });
                }
            });
        });
        QList<QByteArray> opened;
        w.shell->whilePlaying = [&](const QString& file) { opened << readFile(file); };

        first->click();
        ASSERT_TRUE(waitUntilIdle());

        ASSERT_TRUE(clicked);
        // Only day[1] was requested, so the refused click neither fetched day[0] nor stopped the
        // first run.
        EXPECT_EQ(fetched(), QStringList{day[1]}) << "the refused click fetched nothing";
        // When Play ran first its video reached the player and nothing was saved; when the
        // download ran first, the reverse.
        EXPECT_EQ(opened, c.previewFirst ? QList<QByteArray>{card.contents(day[1])} : QList<QByteArray>{});
        EXPECT_EQ(savedBelow(downloads.path()),
                  c.previewFirst ? QStringList{} : QStringList{Day + u'/' + fileName(day[1])});
        if (c.previewFirst) {
            // A download refused during a preview leaves a list note beginning with Busy.
            EXPECT_TRUE(w->listNote().startsWith(u"Busy: "_s)) << w->listNote().toStdString();
        }
        // A dialog still open is cancelled so the next case starts with none.
        if (dialog().isVisible()) {
            cancelButton()->click();
        }
        QDir(downloads.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloads.path()));
    }
}

TEST_F(PreviewTest, TheDesktopsPlayerOpensThePreviewFile)
{
    fake::Window* window = &w;
    // Here the real GioShell opens files through the test desktop and reports through the window's
    // info messages.
    open({}, std::make_unique<GioShell>(
                 [window](const QString& text) { (*window)->messages().info(window->form.get(), text); },
                 QString()));
    // The record is removed so played() lists only this test's openings.
    QFile::remove(desktop().record);
    list(day, {2});

    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());

    // The registered player was handed the preview file, and that file holds day[1]'s content.
    EXPECT_EQ(desktop().played(), QStringList{preview()});
    EXPECT_EQ(readFile(preview()), card.contents(day[1]));
    EXPECT_TRUE(w.messages->infos.isEmpty()) << w.messages->infos.join(u'\n').toStdString();
}

TEST_F(PreviewTest, WithoutAPlayerOneMessageNamesTheRecordingAndPlayStops)
{
    fake::Window* window = &w;
    open({}, std::make_unique<GioShell>(
                 [window](const QString& text) { (*window)->messages().info(window->form.get(), text); },
                 QString()));
    QFile::remove(desktop().record);
    // A registration whose program is gone offers no application.
    const QString away = desktop().player + u".away"_s;
    // Renaming the program leaves its registration pointing at nothing; Restore renames it back
    // when the scope ends, even when an ASSERT returns early.
    ASSERT_TRUE(QFile::rename(desktop().player, away));
    struct Restore
    {
        QString from, to;
        ~Restore() { QFile::rename(from, to); }
    } restore{away, desktop().player};
    // Two rows are ticked but only day[0] is fetched: a missing player stops Play after the first
    // video.
    list(day, {1, 2});

    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(w.messages->infos.size(), 1);
    const QString& message = w.messages->infos[0];
    EXPECT_TRUE(message.contains(fileName(day[0]))) << message.toStdString();
    EXPECT_FALSE(message.contains(u"Tarvonex"_s)) << "the preview file means nothing to the user";
    EXPECT_TRUE(message.contains(u"Install a video player"_s)) << message.toStdString();
    EXPECT_EQ(fetched(), QStringList{day[0]});
    EXPECT_TRUE(desktop().played().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// --- snapshot previews ---

class SnapshotTest : public PreviewTest
{
protected:
    // One colour per snapshot, far enough apart that near() never confuses two of them.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    QStringList snapshots;

    void SetUp() override
    {
        // Writes six pictures, numbered 00 to 05 in their names, onto the card; snapshots keeps
        // the camera paths, so snapshots[i] is row i+1 and shows colours[i].
        for (int i = 0; i < colours.size(); ++i) {
            const QString relative =
                Day + u"/images000/P261211_08"_s + QString::number(i).rightJustified(2, u'0') + u"00.jpg"_s;
            card.writeFile(relative, solidJpeg(colours[i]));
            snapshots << u"/sd/"_s + relative;
        }
        // The camera is opened after the files exist, and snapshot mode is ticked so Play and Next
        // fetch pictures.
        open();
        w.snapshotModeBox->setChecked(true);
    }

    // The colour in the middle of the picture view.
    QColor shown() const
    {
        // The middle pixel of a grab of the view, where the picture is checked.
        const QImage shot = w.pictureView->grab().toImage();
        return shot.pixelColor(shot.rect().center());
    }
};

TEST_F(SnapshotTest, PlayShowsTheTopmostTickedPictureAndNextStepsOnAndWraps)
{
    // Rows 3 and 5: Play shows row 3, Next moves to row 5 and then wraps back to row 3, fetching
    // again each time.
    list(snapshots, {3, 5});
    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(w.pictureView->isVisibleTo(w.form.get()));
    EXPECT_EQ(w.selection->clickIndex(), 3);
    EXPECT_TRUE(near(shown(), colours[2]));
    EXPECT_EQ(fetched(), QStringList{snapshots[2]});
    // The name of what is shown, and where it stands among the ticked ones.
    EXPECT_EQ(w.pictureView->caption(), fileName(snapshots[2]) + u" (1 of 2)"_s);

    w.nextPictureButton->click();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(w.selection->clickIndex(), 5);
    EXPECT_TRUE(near(shown(), colours[4]));
    EXPECT_EQ(w.pictureView->caption(), fileName(snapshots[4]) + u" (2 of 2)"_s);

    w.nextPictureButton->click();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(w.selection->clickIndex(), 3);
    EXPECT_TRUE(near(shown(), colours[2]));
    EXPECT_EQ(w.pictureView->caption(), fileName(snapshots[2]) + u" (1 of 2)"_s);

    EXPECT_EQ(fetched(), (QStringList{snapshots[2], snapshots[4], snapshots[2]}));
    // The cache keeps the last picture fetched, row 3's.
    EXPECT_EQ(readFile(w->folders().cache + u"Tarvonex.jpg"_s), card.contents(snapshots[2]));
    // Snapshots never go through the shell.
    EXPECT_TRUE(w.shell->calls.isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SnapshotTest, NextNeverShowsAnOlderPicture)
{
    ASSERT_TRUE(QFile::remove(card.filePath(snapshots[1]))); // the camera answers 404
    list(snapshots, {1, 2, 3});
    w.previewButton->click();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(near(shown(), colours[0]));

    w.nextPictureButton->click(); // the picture that cannot be fetched
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(w.selection->clickIndex(), 2);
    // A failed fetch must not leave row 1's picture showing.
    EXPECT_FALSE(near(shown(), colours[0]));
    ASSERT_EQ(w.messages->errors.size(), 1);
    EXPECT_TRUE(w.messages->errors[0].contains(snapshots[1])) << w.messages->errors[0].toStdString();

    w.nextPictureButton->click();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(near(shown(), colours[2]));
    // In video mode "next" fetches a video: no picture arrives, and the last one is not shown again.
    w.snapshotModeBox->setChecked(false);
    w.nextPictureButton->click();
    ASSERT_TRUE(waitUntilIdle());
    // The view shows neither the last picture nor an older one.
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
        int fetchedRow; // 0: nothing fetched
    };
    // Next searches the ticked rows after clickIndex and wraps to the top: from 6 with only row 2
    // ticked it fetches row 2, from 10 in a three-row list it comes round to row 3, and a ticked
    // row at clickIndex itself is reached last.
    const Case cases[] = {
        {"Select all only", 0, {}, 0, 0},
        {"no row ticked", 6, {}, 2, 0},
        {"from the last row to the top", 6, {2}, 6, 2},
        {"ClickIndex beyond a shorter list", 3, {3}, 10, 3},
        {"only the row in view ticked", 6, {4}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fetches are counted from here, so each case checks only its own.
        const qsizetype before = fetched().size();
        list(snapshots.mid(0, c.entries), c.ticked);
        w.selection->setClickIndex(c.clickIndex);
        // Hidden first, so the visibility checked afterwards comes from this click alone.
        w.pictureView->hide();

        w.nextPictureButton->click();
        ASSERT_TRUE(waitUntilIdle());

        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // Nothing fetched means the view stays hidden too.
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

} // namespace
