// The unattended auto-save of the window, against the camera simulator through the real download
// engine: yesterday's recordings listed, all ticked and saved into their day folder, the question
// before a day folder is reused, the close at the end, and the runs that end early.
#include "app/fakes.h"

#include "automation/folderlock.h"
#include "catalogue/selection.h"
#include "platform/progressdialog.h"
#include "support/card.h"
#include "support/fakecam.h"
#include "support/jobs.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// fake::DefaultNow is the 12th, so the run saves the 11th.
const QString Yesterday = u"20261211"_s;
const QString OtherDay = u"20261210"_s;
const QString User = u"viewer"_s;
const QString Password = u"p@ss:word"_s;
constexpr int Bound = 30000; // ms; generous, only ever waited for an event

struct RunSeen
{
    int itemCount;
    bool showDialog;
    bool hourglass; // the override cursor was the hourglass when the run started
    bool operator==(const RunSeen&) const = default;
};

void PrintTo(const RunSeen& r, std::ostream* os)
{
    *os << "{" << r.itemCount << ", " << r.showDialog << ", " << r.hourglass << "}";
}

bool hourglassShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

class AutoSaveTest : public ::testing::Test
{
protected:
    TestCard card;
    QStringList recordings = card.addDay(Yesterday, {1000, 2000, 3000});
    QStringList otherRecordings = card.addDay(OtherDay, {500, 700});
    QTemporaryDir home;
    QTemporaryDir downloads;
    std::optional<FakeCam> cam;
    fake::Window w;
    QList<RunSeen> runs; // the engine's runs, in order

    void TearDown() override
    {
        if (w.form) {
            // Nothing of a run may reach a window that is gone.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.engine().isBusy(); }, Bound));
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    QString programFolder() const { return home.path() + u'/'; }
    QString log() const
    {
        QFile file(programFolder() + u"camsd.log"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString dayFolder() const { return downloads.path() + u'/' + Yesterday; }
    QString saved(const QString& serverPath) const
    {
        return dayFolder() + u'/' + serverPath.section(u'/', -1);
    }

    void startCamera(const QStringList& extra = {})
    {
        cam.emplace(card.root(), QStringList{u"--user"_s, User, u"--password"_s, Password} + extra);
    }
    // The stored settings the window starts with; the folder text has no trailing separator.
    void storeSettings(const QString& directory, bool lastDay, bool autoClose, const QString& address = {})
    {
        QByteArray ini = "[IP_Cam]\n";
        ini += "URL=" + (address.isEmpty() ? cam->address() : address).toUtf8() + "\n";
        ini += "UserName=" + User.toUtf8() + "\nVersion=" + Password.toUtf8() + "\n";
        ini += "Directory=" + directory.toUtf8() + "\n";
        ini += "Last_Day=" + QByteArray(lastDay ? "1" : "0") + "\n";
        ini += "Auto_Close=" + QByteArray(autoClose ? "1" : "0") + "\n";
        fake::writeSettingsText(programFolder(), ini);
    }
    void open()
    {
        w = fake::openWindow(programFolder());
        forEveryJob(w.engine(), w.form.get(), [this](TransferJob& job) {
            // After the dialog's own handler: it shows the runs it follows.
            QObject::connect(&job, &TransferJob::started, w.form.get(), [this](int items) {
                runs.append({items, w->findChild<ProgressDialog*>()->isVisible(), hourglassShown()});
            });
        });
        w->show();
    }
    // The timer's tick, as the window's event delivers it, and the run it starts to its end.
    void tick()
    {
        w->onAutoSaveTimer();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->autoSaveInProgress(); }, Bound))
            << "the auto-save did not end";
    }
    bool batchDone() const { return !w.engine().isBusy(); }

    QStringList rows() const
    {
        QStringList texts;
        for (int r = 0; r < w.selection->rowCount(); ++r) {
            texts << w.selection->text(r);
        }
        return texts;
    }
    QList<bool> ticks() const
    {
        QList<bool> t;
        for (int r = 0; r < w.selection->rowCount(); ++r) {
            t << w.selection->isChecked(r);
        }
        return t;
    }
    // Answered requests for the given kind of path, the login's challenges left out.
    QStringList answered(const QString& suffix) const
    {
        QStringList out;
        for (const LoggedRequest& r : cam->loggedRequests()) {
            if (r.path.endsWith(suffix) && r.status != 401) {
                out << u"%1 %2"_s.arg(r.path).arg(r.status);
            }
        }
        return out;
    }
    void expectSavedFromCard(const QStringList& serverPaths) const
    {
        for (const QString& path : serverPaths) {
            QFile file(saved(path));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            EXPECT_EQ(file.readAll(), card.contents(path)) << path.toStdString();
        }
    }
    void expectNothingSaved() const
    {
        // A size check (HEAD) of a file already there is no saving.
        for (const LoggedRequest& r : cam->loggedRequests()) {
            EXPECT_FALSE(r.method == u"GET"_s && r.path.endsWith(u".avi"_s)) << r.path.toStdString();
        }
        EXPECT_TRUE(batchDone()); // no batch queued either
    }
};

QStringList withSelectAll(QStringList entries)
{
    entries.prepend(SelectAllRow);
    return entries;
}

TEST_F(AutoSaveTest, AtStartYesterdayIsSavedIntoANewDayFolderAndTheWindowClosesAfterTheLastFile)
{
    startCamera();
    storeSettings(downloads.path(), true, true);
    open();
    ASSERT_TRUE(w.autoSaveTimer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Bound)) << "the window did not close";

    EXPECT_TRUE(QFileInfo(dayFolder()).isDir());
    expectSavedFromCard(recordings);
    EXPECT_TRUE(w.messages->questions.isEmpty());
    EXPECT_TRUE(w.messages->errors.isEmpty());
    EXPECT_EQ(rows(), withSelectAll(recordings));
    EXPECT_EQ(ticks(), QList<bool>({true, true, true, true}));
    EXPECT_EQ(answered(u"recdata.db"_s), QStringList{u"/sd/%1/recdata.db 200"_s.arg(Yesterday)});
    EXPECT_EQ(answered(u".avi"_s).size(), 3);
    // The index under the hourglass without a dialog, then the batch under its dialog.
    EXPECT_EQ(runs, QList<RunSeen>({{1, false, true}, {3, true, false}}));
    EXPECT_FALSE(w.autoSaveTimer->isActive());
    EXPECT_EQ(w.folderField->text(), downloads.path() + u'/');
    // Closed through its normal path: the settings were written, with the completed folder text.
    const QSettings ini(programFolder() + u"camsd.ini"_s, QSettings::IniFormat);
    EXPECT_EQ(ini.value(u"IP_Cam/Directory"_s).toString(), downloads.path() + u'/');
    EXPECT_EQ(ini.value(u"IP_Cam/Last_Day"_s).toString(), u"1"_s);
}

TEST_F(AutoSaveTest, FailedFilesAreLoggedAndEndTheProgramWithStatusOneAfterTheClose)
{
    startCamera({u"--status"_s, u"/sd/%1/record000/*=500"_s.arg(Yesterday)});
    storeSettings(downloads.path(), true, true);
    open();
    // Retried failures take their pauses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 4 * Bound)) << "the window did not close";
    EXPECT_EQ(w->exitStatus(), 1);
    const QString text = log();
    EXPECT_TRUE(text.contains(u"auto-save started for the day "_s + Yesterday)) << text.toStdString();
    for (const QString& path : recordings) {
        EXPECT_TRUE(text.contains(u"failed "_s + path + u": "_s)) << path.toStdString();
    }
    EXPECT_TRUE(text.contains(u"saved 0, failed 3"_s)) << text.toStdString();
    // The day folder it made holds nothing: it must not pass for a day already saved.
    EXPECT_FALSE(QFileInfo::exists(dayFolder()));
}

// Settings without a URL line: the auto-save contacts nothing, not the built-in address, and says why.
TEST_F(AutoSaveTest, WithoutAnAddressTheAutoSaveContactsNothingAndSaysSo)
{
    fake::writeSettingsText(programFolder(), "[IP_Cam]\rUserName=admin\rDirectory=" +
                                                 downloads.path().toUtf8() + "\rLast_Day=1\rAuto_Close=0\r");
    open();
    EXPECT_EQ(w.addressField->text(), QString());
    tick();
    EXPECT_TRUE(runs.isEmpty()) << "the engine ran";
    EXPECT_EQ(w->exitStatus(), 1);
    ASSERT_EQ(w.notices->size(), 1);
    EXPECT_TRUE(w.notices->front().contains(u"no camera address"_s)) << w.notices->front().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dayFolder()));
}

// The program itself, as a scheduler starts it: its exit status tells that the day was not saved.
TEST(AutoSaveProgram, EveryRecordingFailingEndsTheProgramWithStatusOneAndALog)
{
    const QString day = QDate::currentDate().addDays(-1).toString(u"yyyyMMdd"_s);
    TestCard card;
    const QStringList recordings = card.addDay(day, {1000, 2000});
    FakeCam cam(card.root(), {u"--user"_s, User, u"--password"_s, Password, u"--status"_s,
                              u"/sd/%1/record000/*=500"_s.arg(day)});
    QTemporaryDir home;
    QTemporaryDir downloads;
    ASSERT_TRUE(home.isValid() && downloads.isValid());
    QByteArray ini = "[IP_Cam]\nURL=" + cam.address().toUtf8() + "\nUserName=" + User.toUtf8() +
                     "\nVersion=" + Password.toUtf8() + "\nDirectory=" + downloads.path().toUtf8() +
                     "\nLast_Day=1\nAuto_Close=1\n";
    fake::writeSettingsText(home.path(), ini);

    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(CAMSD_APP), {u"--home"_s, home.path()});
    ASSERT_TRUE(program.waitForFinished(120000)) << "the program did not end within 2 minutes";
    SCOPED_TRACE(program.readAll().toStdString());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    QFile log(home.filePath(u"camsd.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (const QString& path : recordings) {
        EXPECT_TRUE(text.contains(u"failed "_s + path + u": "_s)) << text.toStdString();
    }
    EXPECT_TRUE(text.contains(u"saved 0, failed 2"_s)) << text.toStdString();
}

// Yesterday's index may name what is not yesterday's: those entries are refused, said in the log,
// and the run still ends (and closes) at its last item.
TEST_F(AutoSaveTest, EntriesOfAnotherDayOrADotFileAreRefusedAndLogged)
{
    const QString dotFile = u"/sd/"_s + Yesterday + u"/.keep"_s;
    card.writeFile(Yesterday + u"/.keep"_s, "");
    card.writeDayIndex(Yesterday, {dayIndexRecordFor(recordings[0]), dayIndexRecordFor(otherRecordings[0]),
                                   dayIndexRecord(Yesterday + u"080000"_s, 60, dotFile),
                                   dayIndexRecordFor(recordings[1])});
    startCamera();
    storeSettings(downloads.path(), true, true);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Bound)) << "the window did not close";
    EXPECT_EQ(w->exitStatus(), 1);
    expectSavedFromCard({recordings[0], recordings[1]});
    EXPECT_FALSE(QFileInfo::exists(dayFolder() + u"/.keep"_s));
    EXPECT_FALSE(QFileInfo::exists(downloads.path() + u'/' + OtherDay));
    const QString text = log();
    EXPECT_TRUE(text.contains(u"refused "_s + otherRecordings[0] + u": it belongs to the day "_s + OtherDay))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"refused "_s + dotFile + u": its file name begins with \".\""_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"saved 2, failed 2"_s)) << text.toStdString();
}

TEST_F(AutoSaveTest, ASavedDayIsLoggedAndLeavesTheStatusAtZero)
{
    startCamera();
    storeSettings(downloads.path(), true, true);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Bound)) << "the window did not close";
    EXPECT_EQ(w->exitStatus(), 0);
    const QString text = log();
    for (const QString& path : recordings) {
        EXPECT_TRUE(text.contains(u"saved "_s + path)) << path.toStdString();
    }
    EXPECT_TRUE(text.contains(u"saved 3, failed 0"_s)) << text.toStdString();
    EXPECT_TRUE(w->listNote().isEmpty());
}

TEST_F(AutoSaveTest, WithoutAutoCloseTheWindowStaysOpenAndTheRunFlagClearsAtTheEnd)
{
    startCamera();
    // An address that already holds "http://" is used as it stands.
    storeSettings(downloads.path(), false, false, u"http://"_s + cam->address());
    open();
    tick();
    EXPECT_TRUE(log().contains(u"auto-save started for the day "_s + Yesterday)) << log().toStdString();
    EXPECT_FALSE(w.autoSaveTimer->isActive());
    EXPECT_TRUE(w.downloadButton->isEnabled());
    EXPECT_TRUE(w.previewButton->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return batchDone(); }, Bound));

    expectSavedFromCard(recordings);
    EXPECT_EQ(answered(u"recdata.db"_s), QStringList{u"/sd/%1/recdata.db 200"_s.arg(Yesterday)});
    EXPECT_TRUE(QFileInfo::exists(programFolder() + u"recdata.db"_s)); // the index copy's place
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

TEST_F(AutoSaveTest, AnExistingDayFolderIsAskedAboutNoKeepsItAndYesOverwrites)
{
    startCamera();
    storeSettings(downloads.path(), false, false);
    ASSERT_TRUE(QDir().mkpath(dayFolder()));
    {
        QFile earlier(saved(recordings[0]));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier file of the same name");
    }
    open();
    QList<bool> hourglassWhileAsked;
    w.messages->whileAsking = [&] { hourglassWhileAsked << hourglassShown(); };
    const QString question = u"The folder "_s + downloads.path() + u'/' + Yesterday +
                             u" exists already; start the download all the same?"_s;

    w.messages->answers = {false};
    tick();
    EXPECT_EQ(w.messages->questions, QStringList{question});
    // Somebody started this run (no auto close): the question waits for the answer.
    EXPECT_EQ(w.messages->timeouts, std::vector<std::chrono::seconds>{std::chrono::seconds(0)});
    EXPECT_EQ(rows(), withSelectAll(recordings));
    EXPECT_EQ(ticks(), QList<bool>({false, false, false, false}));
    EXPECT_FALSE(w.downloadButton->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    expectNothingSaved();

    // The next run, on a new arming, is answered Yes.
    w.messages->answers = {true};
    tick();
    EXPECT_EQ(w.messages->questions, QStringList({question, question}));
    EXPECT_EQ(hourglassWhileAsked, QList<bool>({false, false}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return batchDone(); }, Bound));
    expectSavedFromCard(recordings);
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

struct MissingIndexCase
{
    const char* name;
    QStringList cameraOptions;
    bool wrongLogin = false;
    bool cameraGone = false;
};

void PrintTo(const MissingIndexCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutoSaveMissingIndexTest : public AutoSaveTest, public ::testing::WithParamInterface<MissingIndexCase>
{
};

TEST_P(AutoSaveMissingIndexTest, NothingIsSavedAndTheListedDayStays)
{
    const MissingIndexCase& c = GetParam();
    startCamera(c.cameraOptions);
    storeSettings(downloads.path(), false, true);
    // An index from an earlier fetch, even one that names yesterday's recordings, is not yesterday's.
    {
        QFile stale(programFolder() + u"recdata.db"_s);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(dayIndexRecordFor(recordings[0]));
    }
    open();
    if (c.wrongLogin) {
        w.passwordField->setText(u"wrong"_s);
    }
    // The user has listed another day and ticked one of its rows.
    w.selection->reset();
    for (const QString& entry : otherRecordings) {
        w.selection->addRow(entry);
    }
    w.selection->setChecked(2, true);
    w->onRowChecked(2);
    if (c.cameraGone) {
        cam->stop();
    }

    tick();
    EXPECT_EQ(rows(), withSelectAll(otherRecordings));
    EXPECT_EQ(ticks(), QList<bool>({false, false, true}));
    EXPECT_TRUE(w.downloadButton->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(dayFolder()));
    EXPECT_FALSE(QFileInfo::exists(programFolder() + u"recdata.db"_s));
    EXPECT_FALSE(w.autoSaveTimer->isActive());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.messages->questions.isEmpty());
    EXPECT_TRUE(w.messages->errors.isEmpty());
    expectNothingSaved();
    EXPECT_FALSE(w->isVisible()) << "unattended, the program ends on every outcome";
    // No one may be there: the window says it without a box, the log and the exit status too.
    EXPECT_TRUE(w->listNote().contains(u"cannot fetch the index of "_s + Yesterday))
        << w->listNote().toStdString();
    EXPECT_TRUE(log().contains(u"cannot fetch the index of "_s + Yesterday)) << log().toStdString();
    EXPECT_EQ(w->exitStatus(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoSaveMissingIndexTest,
                         ::testing::Values(MissingIndexCase{"NotOnTheCamera",
                                                            {u"--status"_s,
                                                             u"/sd/%1/recdata.db=404"_s.arg(Yesterday)}},
                                           MissingIndexCase{"WrongLogin", {}, true},
                                           MissingIndexCase{"CameraUnreachable", {}, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Someone is there (no Auto close): a box says it and the window stays.
TEST_F(AutoSaveTest, ADayFolderThatCannotBeMadeEndsTheRunWithItsError)
{
    startCamera();
    storeSettings(downloads.path(), false, false);
    open();
    struct Case
    {
        QString directory;
        QString dayFolder; // named by the error
    };
    const QString missing = downloads.path() + u"/gone"_s;
    // An empty folder text would put the day folder wherever the process happens to be.
    for (const Case& c : {Case{missing, missing + u'/' + Yesterday}, Case{QString(), Yesterday}}) {
        SCOPED_TRACE(c.directory.toStdString());
        w.messages->errors.clear();
        w.folderField->setText(c.directory);
        tick();
        EXPECT_EQ(w.messages->errors, QStringList{u"Cannot create \""_s + c.dayFolder + u"\" !"_s});
        EXPECT_EQ(w.folderField->text(), c.directory.isEmpty() ? QString() : c.directory + u'/');
        EXPECT_EQ(rows(), withSelectAll(recordings));
        EXPECT_EQ(ticks(), QList<bool>({false, false, false, false}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(w.messages->questions.isEmpty());
        expectNothingSaved();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(Yesterday)));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(AutoSaveTest, TheDefaultFolderIsMadeOnFirstUse)
{
    // A user whose videos folder has no camsd folder yet.
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    struct Env
    {
        const char* name;
        QByteArray old = qgetenv(name);
        bool wasSet = qEnvironmentVariableIsSet(name);
        ~Env() { wasSet ? qputenv(name, old) : qunsetenv(name); }
    } homeEnv{"HOME"}, configEnv{"XDG_CONFIG_HOME"};
    qputenv("HOME", user.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (user.path() + u"/.config"_s).toUtf8());
    startCamera();
    fake::writeSettingsText(programFolder(), "[IP_Cam]\nURL=" + cam->address().toUtf8() + "\nUserName=" +
                                                 User.toUtf8() + "\nVersion=" + Password.toUtf8() + "\n");
    open();
    const QString folder = user.path() + u"/Videos/camsd/"_s;
    ASSERT_EQ(w.folderField->text(), folder);

    tick();

    const QString first = folder + Yesterday + u'/' + recordings[0].section(u'/', -1);
    const bool ended = QTest::qWaitFor(
        [&] { return !w.messages->errors.isEmpty() || (batchDone() && QFileInfo::exists(first)); }, Bound);
    ASSERT_TRUE(w.messages->errors.isEmpty()) << w.messages->errors.join(u'\n').toStdString();
    ASSERT_TRUE(ended);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), card.contents(recordings[0]));
}

TEST_F(AutoSaveTest, ADayWithoutRecordingsMakesNoFolderAndEndsTheRun)
{
    card.writeDayIndex(Yesterday, {});
    startCamera();
    storeSettings(downloads.path(), false, true);
    open();
    tick();
    EXPECT_EQ(rows(), QStringList{SelectAllRow});
    EXPECT_FALSE(QFileInfo::exists(dayFolder()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return batchDone(); }, Bound));
    EXPECT_TRUE(answered(u".avi"_s).isEmpty());
    EXPECT_FALSE(w->isVisible()); // nothing to save: the unattended program ends
    EXPECT_EQ(w->exitStatus(), 0);
}

// Nobody may be there at an unattended start: a day folder is reused without a question when it
// is empty or holds only what the record vouches for, a question that is needed answers itself,
// and a folder the run made and filled with nothing is removed again.
TEST_F(AutoSaveTest, AnEmptyDayFolderIsReusedWithoutAQuestionAndTheProgramEnds)
{
    startCamera();
    storeSettings(downloads.path(), true, true);
    ASSERT_TRUE(QDir().mkpath(dayFolder()));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Bound)) << "the window did not close";
    EXPECT_TRUE(w.messages->questions.isEmpty());
    expectSavedFromCard(recordings);
    EXPECT_EQ(w->exitStatus(), 0);
}

TEST_F(AutoSaveTest, FilesTheRecordVouchesForAreNeitherAskedAboutNorFetched)
{
    startCamera();
    storeSettings(downloads.path(), false, true);
    open();
    tick(); // the first run saves the day
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Bound));
    const qsizetype fetched = answered(u".avi"_s).size();

    open();
    tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Bound));
    EXPECT_TRUE(w.messages->questions.isEmpty());
    EXPECT_EQ(answered(u".avi"_s).size(), fetched);
    expectSavedFromCard(recordings);
    EXPECT_TRUE(log().contains(u"saved 0, failed 0"_s)) << log().toStdString();
}

TEST_F(AutoSaveTest, WithAutoCloseTheQuestionAnswersItselfAndTheLogSaysSo)
{
    startCamera();
    storeSettings(downloads.path(), false, true);
    ASSERT_TRUE(QDir().mkpath(dayFolder()));
    {
        QFile earlier(saved(recordings[0]));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier file of the same name");
    }
    open();
    w.messages->nobodyAnswers = true;
    tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Bound)) << "the window did not close";
    ASSERT_EQ(w.messages->questions.size(), 1);
    EXPECT_EQ(w.messages->timeouts, std::vector<std::chrono::seconds>{std::chrono::seconds(30)});
    expectSavedFromCard(recordings);
    EXPECT_TRUE(log().contains(u"nobody answered within 30 s"_s)) << log().toStdString();
    EXPECT_EQ(w->exitStatus(), 0);
}

// One writer per download folder: while another run (camsd-cli from a timer) holds the folder,
// the auto-save says that it waits and saves nothing; it goes on by itself once the folder is free.
TEST_F(AutoSaveTest, ARunHoldingTheFolderIsWaitedForAndSaid)
{
    startCamera();
    storeSettings(downloads.path(), false, false);
    std::optional<FolderLock> other(std::in_place, downloads.path());
    ASSERT_EQ(other->tryLock(), LockState::Held);
    open();
    w->onAutoSaveTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->listNote().contains(u"Waiting for another run"_s); }, Bound))
        << w->listNote().toStdString();
    expectNothingSaved();
    EXPECT_FALSE(QFileInfo::exists(dayFolder()));

    other.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saved(recordings[2])) && w->idle(); }, Bound));
    expectSavedFromCard(recordings);
    EXPECT_TRUE(w->listNote().isEmpty()) << w->listNote().toStdString();
}

TEST_F(AutoSaveTest, TickingTheBoxLaterStartsOneRunAboutASecondLater)
{
    startCamera();
    storeSettings(downloads.path(), false, false);
    open();
    ASSERT_FALSE(w.autoSaveTimer->isActive());
    w.autoSaveBox->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered(u".avi"_s).size() == 3 && batchDone(); }, Bound));
    expectSavedFromCard(recordings);
    EXPECT_EQ(answered(u"recdata.db"_s).size(), 1);
    // The box stays ticked; another run needs a new arming.
    EXPECT_TRUE(w.autoSaveBox->isChecked());
    EXPECT_FALSE(w.autoSaveTimer->isActive());
    w.autoSaveBox->click();
    w.autoSaveBox->click();
    EXPECT_TRUE(w.autoSaveTimer->isActive());
    w.autoSaveBox->click(); // disarmed again: no run while the test ends
}

// Every end of an auto-save, with and without Auto close: unattended, the program ends by itself
// with the status a scheduler reads, the reason in camsd.log and a desktop notice on failure;
// attended, the window stays.
enum class Outcome { Done, CameraOff, NoIndex, NoFolder, Cancelled, Declined };

struct OutcomeCase
{
    const char* name;
    Outcome outcome;
    int status;
    QString logLine;
};

const OutcomeCase OutcomeCases[] = {
    {"Done", Outcome::Done, 0, u"saved 3, failed 0"_s},
    {"CameraOff", Outcome::CameraOff, 1, u"cannot fetch the index of "_s + Yesterday},
    {"NoIndex", Outcome::NoIndex, 1, u"cannot fetch the index of "_s + Yesterday},
    {"NoFolder", Outcome::NoFolder, 1, u"cannot create the folder "_s},
    {"Cancelled", Outcome::Cancelled, 1, u"the auto-save was cancelled"_s},
    {"Declined", Outcome::Declined, 0, u"not saving into it, as answered"_s},
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutoSaveOutcomeTest : public AutoSaveTest,
                            public ::testing::WithParamInterface<std::tuple<OutcomeCase, bool>>
{
};

TEST_P(AutoSaveOutcomeTest, TheProgramEndsByItselfOnlyWithAutoClose)
{
    const auto& [c, autoClose] = GetParam();
    QStringList faults;
    if (c.outcome == Outcome::NoIndex) {
        faults = {u"--status"_s, u"/sd/%1/recdata.db=404"_s.arg(Yesterday)};
    } else if (c.outcome == Outcome::Cancelled) {
        faults = {u"--stall"_s, recordings[1] + u"=500"_s}; // the run is still going at the Cancel
    }
    startCamera(faults);
    storeSettings(c.outcome == Outcome::NoFolder ? downloads.path() + u"/gone"_s : downloads.path(), false,
                  autoClose);
    if (c.outcome == Outcome::Declined) {
        ASSERT_TRUE(QDir().mkpath(dayFolder()));
        QFile earlier(saved(recordings[0]));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier file of the same name");
    }
    open();
    w.messages->answers = {c.outcome != Outcome::Declined};
    if (c.outcome == Outcome::CameraOff) {
        cam->stop();
    }
    if (c.outcome == Outcome::Cancelled) {
        // The dialog's Cancel as soon as the batch (not the index) has started.
        forEveryJob(w.engine(), w.form.get(), [this](TransferJob& job) {
            QObject::connect(&job, &TransferJob::started, w.form.get(), [this](int items) {
                if (items == 3) {
                    auto* dialog = w->findChild<ProgressDialog*>();
                    QTimer::singleShot(0, dialog,
                                       [dialog] { dialog->findChild<QPushButton*>(u"close"_s)->click(); });
                }
            });
        });
    }

    tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->idle() && w->isVisible() != autoClose; }, Bound))
        << "visible: " << w->isVisible();

    EXPECT_EQ(w->exitStatus(), c.status);
    EXPECT_TRUE(log().contains(c.logLine)) << log().toStdString();
    EXPECT_TRUE(log().contains(u"auto-save of %1 ended"_s.arg(Yesterday))) << log().toStdString();
    EXPECT_EQ(w.notices->size(), c.status) << w.notices->join(u'\n').toStdString();
    if (c.outcome != Outcome::Done && c.outcome != Outcome::Cancelled) {
        EXPECT_FALSE(QFileInfo::exists(saved(recordings[2])));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoSaveOutcomeTest,
                         ::testing::Combine(::testing::ValuesIn(OutcomeCases), ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "_AutoClose" : "_Attended");
                         });

} // namespace
