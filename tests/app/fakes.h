#pragma once
// Stand-ins for the window's services: a browser pane whose page the test sets, message boxes
// that record what they show and answer as told, a clock fixed to a day, a shell whose player
// the test plays.
#include "app/mainwindow.h"
#include "catalogue/selection.h"
#include "platform/checklist.h"
#include "platform/directoryedit.h"
#include "platform/gapcheckbox.h"
#include "platform/gradientlabel.h"
#include "platform/pictureview.h"
#include "support/clock.h"
#include "support/controls.h"
#include "support/eventloop.h"
#include "support/keyring.h"
#include "support/printers.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include <QRect>
#include <QSslCertificate>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace camsd::fake {

class Pane final : public BrowserPane
{
public:
    QStringList navigations;
    std::optional<QString> source = QString(); // nullopt: the document cannot give its source
    int sourceReads = 0;

    int forgotten = 0;   // times the pane was told to forget the logins its browser kept
    int refusedWith = 0; // the HTTP status that refused the page last completed; 0: served
    bool loadingNow = false;
    bool ownPage = false; // the page completed is one of the program's own

    void navigate(const QString& address) override { navigations.append(address); }
    bool loading() const override { return loadingNow; }
    bool showsOwnPage() const override { return ownPage; }
    // A page from the camera began to load, as the browser tells it.
    void startLoading(const QUrl& url)
    {
        loadingNow = true;
        Q_EMIT loadStarted(url);
    }
    void forgetLogins() override { ++forgotten; }
    int httpError() const override { return refusedWith; }
    std::optional<QString> documentSource() override
    {
        ++sourceReads;
        return source;
    }
    // The page at url shows a certificate nothing vouches for: what the window's check answers,
    // once it answers (nullopt: not yet).
    std::optional<bool> showCertificate(const QUrl& url, const QSslCertificate& certificate)
    {
        auto answered = std::make_shared<std::optional<bool>>();
        if (certificateCheck()) {
            certificateCheck()(url, certificate, [answered](bool accept) { *answered = accept; });
        }
        EXPECT_TRUE(waitUntil([&] { return answered->has_value(); }))
            << "the certificate check never answered";
        return *answered;
    }
    // Whether what the page's completion started has ended; complete() waits for it.
    std::function<bool()> settled;

    // The page has loaded: its source is set, its completion reported and what that started
    // (an index fetch) waited for.
    void complete(const QString& page)
    {
        loadingNow = false;
        source = page;
        Q_EMIT documentComplete();
        if (settled) {
            EXPECT_TRUE(waitUntil(settled)) << "the page's listing did not end";
        }
    }
};

class Messages final : public MessageBoxes
{
public:
    QStringList errors, infos, questions;
    std::deque<bool> answers;          // next answers to questions; Yes when none is left
    std::function<void()> whileAsking; // runs while a question is open
    // When set, an error is also shown by it (the real boxes, for where they stand).
    std::unique_ptr<MessageBoxes> shown;

    void error(QWidget* parent, const QString& text) override
    {
        errors.append(text);
        if (shown) {
            shown->error(parent, text);
        }
    }
    void info(QWidget*, const QString& text) override { infos.append(text); }
    std::vector<std::chrono::seconds> timeouts; // of each question: 0 when it waits for an answer
    bool nobodyAnswers = false;                 // a question with a time-out takes its default by itself
    // Answered on the next turn of the event loop, as a person's click comes after the box shows.
    void question(QWidget*, const QString& text, std::chrono::seconds answerYesAfter,
                  std::function<void(Answer)> answer) override
    {
        questions.append(text);
        timeouts.push_back(answerYesAfter);
        if (whileAsking) {
            whileAsking();
        }
        Answer reply = Answer::Yes;
        if (nobodyAnswers && answerYesAfter.count() > 0) {
            reply = Answer::TimedOut;
        } else if (!answers.empty()) {
            reply = answers.front() ? Answer::Yes : Answer::No;
            answers.pop_front();
        }
        QTimer::singleShot(0, [answer = std::move(answer), reply] { answer(reply); });
    }
    QStringList trustQuestions;
    std::deque<bool> trustAnswers; // next answers to trust questions; Cancel when none is left
    void trust(QWidget*, const QString& text, std::function<void(bool)> answer) override
    {
        trustQuestions.append(text);
        bool reply = false;
        if (!trustAnswers.empty()) {
            reply = trustAnswers.front();
            trustAnswers.pop_front();
        }
        QTimer::singleShot(0, [answer = std::move(answer), reply] { answer(reply); });
    }
};

// Records what it is asked to open; the player "runs" for as long as whilePlaying does.
class Shell final : public camsd::Shell
{
public:
    struct Call
    {
        QString file;
        QString shownName;
    };
    QList<Call> calls;
    std::function<void(const QString& file)> whilePlaying;

    bool started = true; // false: no player, the call returns at once

    QStringList shownFolders;
    bool showFolder(const QString& folder) override
    {
        shownFolders.append(folder);
        return true;
    }

    // The player's end comes on the next turn of the event loop.
    bool open(const QString& file, const QString& shownName) override
    {
        calls.append({file, shownName});
        if (started && whilePlaying) {
            whilePlaying(file);
        }
        if (started) {
            QTimer::singleShot(0, this, [this] { Q_EMIT playerEnded(); });
        }
        return started;
    }
};

// A window on fakes, with its program folder; the fakes stay reachable after the window took them.
struct Window
{
    Pane* listing = nullptr;
    Pane* live = nullptr;
    Messages* messages = nullptr;
    Shell* shell = nullptr; // null when the test gave a shell of its own
    FakeKeyring* keyring = nullptr;
    // What the window said on the desktop, in order; shared, as the window keeps the teller.
    std::shared_ptr<QStringList> notices = std::make_shared<QStringList>();
    std::unique_ptr<MainWindow> form;

    // The window's controls, found by their object names.
    QFrame* listingFrame = nullptr;
    PictureView* pictureView = nullptr;
    QPushButton* nextPictureButton = nullptr;
    QFrame* liveFrame = nullptr;
    HtmlCheckList* recordingList = nullptr;
    SelectionModel* selection = nullptr; // the list's rows
    QCheckBox* autoSaveBox = nullptr;
    GapCheckBox* autoClearBox = nullptr;
    QSpinBox* clearDaysField = nullptr;
    QCheckBox* autoCloseBox = nullptr;
    QFrame* creditFrame = nullptr;
    GradientLabel* creditLabel = nullptr;
    DirectoryEdit* folderField = nullptr;
    QLineEdit* addressField = nullptr;
    QLineEdit* userField = nullptr;
    QLineEdit* passwordField = nullptr;
    QCheckBox* snapshotModeBox = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* previewButton = nullptr;
    QPushButton* showCardButton = nullptr;
    QPushButton* showCameraButton = nullptr;
    QTimer* autoSaveTimer = nullptr;

    MainWindow* operator->() const { return form.get(); }
    // The download engine, by the name the original layout gave it.
    WebCopy& engine() const { return control<WebCopy>(*form, "WebCopy1"); }

    void findControls()
    {
        const MainWindow& f = *form;
        listingFrame = &control<QFrame>(f, "Panel1");
        pictureView = &control<PictureView>(f, "ImageEnView1");
        nextPictureButton = &control<QPushButton>(f, "AdvGlowButton3");
        liveFrame = &control<QFrame>(f, "AdvPanel1");
        recordingList = &control<HtmlCheckList>(f, "HTMLCheckList1");
        selection = &control<SelectionModel>(f, "Selection");
        autoSaveBox = &control<QCheckBox>(f, "Auto_save_checkbox");
        autoClearBox = &control<GapCheckBox>(f, "Clear_AdvCheckBox");
        clearDaysField = &control<QSpinBox>(f, "Clear_AdvSpinEdit");
        autoCloseBox = &control<QCheckBox>(f, "Close_CheckBox");
        creditFrame = &control<QFrame>(f, "Panel2");
        creditLabel = &control<GradientLabel>(f, "GradientLabel1");
        folderField = &control<DirectoryEdit>(f, "AdvDirectoryEdit1");
        addressField = &control<QLineEdit>(f, "IPURL_AdvEdit");
        userField = &control<QLineEdit>(f, "User_AdvEdit");
        passwordField = &control<QLineEdit>(f, "PW_AdvEdit");
        snapshotModeBox = &control<QCheckBox>(f, "AVIJPG_Checkbox");
        downloadButton = &control<QPushButton>(f, "Download_AdvGlowButton");
        previewButton = &control<QPushButton>(f, "Play_AdvGlowButton");
        showCardButton = &control<QPushButton>(f, "Show_AdvGlowButton");
        showCameraButton = &control<QPushButton>(f, "AdvGlowButton1");
        autoSaveTimer = &control<QTimer>(f, "auto_Timer");
    }
};

inline const QDateTime DefaultNow(QDate(2026, 12, 12), QTime(9, 30));

inline Window openWindow(const QString& programFolder, const QDateTime& now = DefaultNow,
                         const QString& creditAddress = QStringLiteral("file:///camsd/README.md"),
                         std::unique_ptr<camsd::Shell> shell = nullptr)
{
    Window w;
    WindowServices services;
    auto listing = std::make_unique<Pane>();
    auto live = std::make_unique<Pane>();
    auto messages = std::make_unique<Messages>();
    w.listing = listing.get();
    w.live = live.get();
    w.messages = messages.get();
    services.listing = std::move(listing);
    services.live = std::move(live);
    services.messages = std::move(messages);
    services.clock = std::make_unique<FixedClock>(now);
    if (!shell) {
        auto player = std::make_unique<Shell>();
        w.shell = player.get();
        shell = std::move(player);
    }
    services.shell = std::move(shell);
    services.folders = ProgramFolders::inOne(programFolder);
    services.creditAddress = creditAddress;
    services.notify = [notices = w.notices](const QString& text) { notices->append(text); };
    auto keyring = std::make_unique<FakeKeyring>();
    w.keyring = keyring.get();
    services.keyring = std::move(keyring);
    // Retries without the pauses a real link needs.
    services.limits.firstPause = std::chrono::milliseconds(10);
    w.form = std::make_unique<MainWindow>(std::move(services));
    w.listing->settled = [form = w.form.get()] { return !form->listingInProgress(); };
    w.findControls();
    return w;
}

// Writes the settings file of a program folder as the given INI text.
inline void writeSettingsText(const QString& programFolder, const QByteArray& ini)
{
    QFile file(QDir(programFolder).filePath(QStringLiteral("camsd.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(ini);
    }
}

} // namespace camsd::fake
