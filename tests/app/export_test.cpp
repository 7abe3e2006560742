// "Export ticked as one video..." from the recordings list: the demo card's real recordings, saved
// in the download folder, joined into one file off the window's thread and read back with ffprobe.
#include "app/transferfixture.h"
#include "support/videos.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using namespace Qt::StringLiterals;
using namespace camsd;
using namespace camsd::transfertest;

namespace {

class ExportTest : public TransferTest
{
protected:
    // Made once: the demo card's recordings (8 motion-JPEG frames each).
    static void SetUpTestSuite()
    {
        s_made = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_made->isValid());
        s_demo = demoRecordings(s_made->filePath(u"card"_s));
        ASSERT_GE(s_demo.size(), 3);
    }
    static void TearDownTestSuite() { s_made.reset(); }

    // The camera's path of a demo recording, as the list names it.
    static QString entry(int i)
    {
        return u"/sd/"_s + QDir(s_made->filePath(u"card"_s)).relativeFilePath(s_demo[i]);
    }
    // Saves a demo recording in its day folder below the download folder, as a download would.
    QString save(int i)
    {
        const QString name = QFileInfo(s_demo[i]).fileName();
        const QString path = downloads.filePath(entry(i).mid(4, 8) + u'/' + name);
        writeFile(path, readFile(s_demo[i]));
        return path;
    }

    // Saves count copies of the first demo recording, a minute apart from midnight on, as the
    // download folder would hold a long day; returns their entries. An export of them takes a
    // while, so that it can be closed on while it runs.
    QStringList saveMany(int count)
    {
        const QByteArray bytes = readFile(s_demo[0]);
        const QString folderDay = entry(0).mid(4, 8);
        const QTime midnight(0, 0);
        QStringList entries;
        for (int i = 0; i < count; ++i) {
            const QString name =
                u"P%1_%2_%3.avi"_s.arg(folderDay.mid(2), midnight.addSecs(i * 60).toString(u"hhmmss"_s),
                                       midnight.addSecs(i * 60 + 59).toString(u"hhmmss"_s));
            writeFile(downloads.filePath(folderDay + u'/' + name), bytes);
            entries.append(u"/sd/%1/record000/%2"_s.arg(folderDay, name));
        }
        return entries;
    }

    // The list's menu as the keyboard's menu key opens it; returns its export entry.
    QAction* openMenu()
    {
        QContextMenuEvent press(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                w.recordingList->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(w.recordingList, &press);
        QMenu* menu = w->findChild<QMenu*>(u"Recordings_Menu"_s);
        EXPECT_NE(menu, nullptr) << "no menu";
        if (menu == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, Bound));
        QAction* action = menu->actions().value(0);
        EXPECT_EQ(action->text(), u"Export ticked as one video..."_s);
        return action;
    }
    void closeMenu()
    {
        if (QMenu* menu = w->findChild<QMenu*>(u"Recordings_Menu"_s)) {
            menu->close();
        }
    }
    QFileDialog* fileDialog() const { return w->findChild<QFileDialog*>(u"Export_FileDialog"_s); }
    // Asks for the export through the menu and waits for its file dialog; null when none shows.
    QFileDialog* askExport()
    {
        QAction* action = openMenu();
        if (action == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        closeMenu();
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return fileDialog() != nullptr && fileDialog()->isVisible(); }, Bound));
        return fileDialog();
    }

    static inline std::unique_ptr<QTemporaryDir> s_made;
    static inline QStringList s_demo;
};

TEST_F(ExportTest, TwoTickedSavedRecordingsBecomeOneVideoOfAllTheirFrames)
{
    open();
    const QStringList sources{save(0), save(1)};
    save(2); // saved but not ticked: not in the video
    list({entry(0), entry(1), entry(2)}, {1, 2});

    QFileDialog* dialog = askExport();
    ASSERT_NE(dialog, nullptr);
    const QString folderDay = entry(0).mid(4, 8);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), folderDay + u".mkv"_s);
    EXPECT_EQ(dialog->nameFilters(), QStringList{u"Video (*.mkv *.mp4)"_s});
    QTemporaryDir out;
    const QString target = out.filePath(u"joined.mkv"_s);
    dialog->selectFile(target);
    static_cast<QDialog*>(dialog)->accept(); // as its Save button does

    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !w.messages->infos.isEmpty() || !w.messages->errors.isEmpty(); }, Bound));
    EXPECT_EQ(w.messages->errors, QStringList{});
    ASSERT_EQ(w.messages->infos.size(), 1);
    EXPECT_TRUE(w.messages->infos[0].contains(target)) << w.messages->infos[0].toStdString();
    EXPECT_TRUE(w.messages->infos[0].contains(u"2 recording"_s)) << w.messages->infos[0].toStdString();
    EXPECT_EQ(filesBelow(out.path()), QStringList{u"joined.mkv"_s});
    qint64 frames = 0;
    for (const QString& source : sources) {
        frames += probeVideo(source).frames;
    }
    EXPECT_EQ(probeVideo(target).frames, frames);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return w->findChild<QDialog*>(u"Export_Progress"_s) == nullptr; }, Bound));
}

// However far the export got when the window closed: no half-written file, no temporary one.
TEST_F(ExportTest, ClosingTheWindowDuringAnExportLeavesNothingHalfWritten)
{
    open();
    QStringList entries;
    QList<int> ticked;
    for (int i = 0; i < s_demo.size(); ++i) {
        save(i);
        entries.append(entry(i));
        ticked.append(i + 1);
    }
    list(entries, ticked);
    QFileDialog* dialog = askExport();
    ASSERT_NE(dialog, nullptr);
    QTemporaryDir out;
    const QString target = out.filePath(u"joined.mkv"_s);
    dialog->selectFile(target);
    static_cast<QDialog*>(dialog)->accept();

    // Opened as the file was chosen; it goes with the window.
    const QPointer<QDialog> progress = w->findChild<QDialog*>(u"Export_Progress"_s);
    ASSERT_FALSE(progress.isNull());
    w->close();
    // Asked first, unless the export ended before the close; the answer here is Yes.
    EXPECT_TRUE(QTest::qWaitFor(
        [this, &progress] {
            const QDialog* shown = progress.data();
            return !w->isVisible() && (shown == nullptr || shown->isHidden());
        },
        Bound));
    if (const QDialog* shown = progress.data()) {
        EXPECT_FALSE(shown->isVisible());
    }
    const QStringList left = filesBelow(out.path());
    if (!left.isEmpty()) {
        EXPECT_EQ(left, QStringList{u"joined.mkv"_s});
        EXPECT_EQ(probeVideo(target).frames, 8 * s_demo.size());
    }
    w.form.reset();
    EXPECT_EQ(filesBelow(out.path()), left);
}

// The export's dialog must not keep the window from closing: a close (the title bar's, the
// window manager's) asks as a download's does. No: the export goes on and writes its file. Yes: it
// stops, nothing is written (no file, no temporary one) and the program's last window goes.
TEST_F(ExportTest, ClosingDuringAnExportAsksAndYesStopsItWithNothingWritten)
{
    constexpr int Parts = 600;
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Yes" : "No");
        open();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        const QStringList entries = saveMany(Parts);
        QList<int> ticked;
        for (int i = 0; i < entries.size(); ++i) {
            ticked.append(i + 1);
        }
        list(entries, ticked);
        QFileDialog* dialog = askExport();
        ASSERT_NE(dialog, nullptr);
        QTemporaryDir out;
        const QString target = out.filePath(u"joined.mkv"_s);
        dialog->selectFile(target);
        w.messages->answers = {stop};
        // At once, as the export starts: it cannot have ended before the answer comes.
        static_cast<QDialog*>(dialog)->accept();
        const QPointer<QDialog> progress = w->findChild<QDialog*>(u"Export_Progress"_s);
        if (const QDialog* shown = progress.data()) {
            EXPECT_FALSE(shown->isModal()) << "a modal dialog keeps the window from hearing its close";
        } else {
            FAIL() << "no progress";
        }
        w->close();
        EXPECT_EQ(w.messages->questions, QStringList{u"Stop the export and quit?"_s});

        if (!stop) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return !w.messages->infos.isEmpty(); }, Bound));
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(filesBelow(out.path()), QStringList{u"joined.mkv"_s});
            EXPECT_EQ(probeVideo(target).frames, 8 * Parts);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return !w->isVisible(); }, Bound));
        EXPECT_EQ(filesBelow(out.path()), QStringList{}) << "neither the video nor its temporary file";
        EXPECT_TRUE(w.messages->infos.isEmpty());
        EXPECT_TRUE(w.messages->errors.isEmpty()) << w.messages->errors.join(u'\n').toStdString();
        if (const QDialog* left = progress.data()) {
            EXPECT_FALSE(left->isVisible());
        }
        // The program ends with its last window: one left shown would keep it.
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
        }
        w.form.reset();
        EXPECT_EQ(filesBelow(out.path()), QStringList{});
    }
}

TEST_F(ExportTest, ShiftF10OpensTheMenu)
{
    open();
    w->show();
    QApplication::setActiveWindow(w.form.get());
    w.recordingList->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    QTest::keyClick(w.recordingList, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = w->findChild<QMenu*>(u"Recordings_Menu"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, Bound));
    menu->close();
}

TEST_F(ExportTest, AnUnsavedTickedRecordingIsSaidAndNothingIsAsked)
{
    open();
    save(0);
    list({entry(0), entry(1), entry(2)}, {1, 2, 3});
    const QStringList before = filesBelow(downloads.path());

    QAction* action = openMenu();
    ASSERT_NE(action, nullptr);
    action->trigger();
    closeMenu();

    EXPECT_EQ(w.messages->infos,
              QStringList{u"Not saved in the download folder yet: 2 of the ticked recordings. Download them "
                          u"first, then export."_s});
    EXPECT_EQ(fileDialog(), nullptr);
    EXPECT_EQ(filesBelow(downloads.path()), before);
}

TEST_F(ExportTest, TheEntryWaitsForATickedVideoAndForTheCamerasRun)
{
    open({u"--stall"_s, day[1] + u"=50000"_s});
    const QString snapshot = card.addSnapshot(Day, u"080000"_s);

    struct Case
    {
        const char* name;
        QStringList entries;
        QList<int> ticked;
        bool enabled;
    };
    const Case cases[] = {
        {"nothing ticked", {day[0]}, {}, false},
        {"only a snapshot ticked", {day[0], snapshot}, {2}, false},
        {"a video ticked", {day[0], snapshot}, {1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list(c.entries, c.ticked);
        QAction* action = openMenu();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), c.enabled);
        closeMenu();
    }

    // A download that stalls on its second file keeps the camera's run going.
    list(day.mid(0, 2), {1, 2});
    w.downloadButton->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog().isVisible(); }, Bound));
    QAction* action = openMenu();
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    closeMenu();
    dialog().reject();
    ASSERT_TRUE(waitUntilIdle());
}

} // namespace
