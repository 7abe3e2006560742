#pragma once
// The window as the controllers see it, without a window: a view that records what it is told to
// show and answers what it is asked, for the controllers' own tests.
#include "app/autosavecontroller.h"
#include "app/exportcontroller.h"
#include "app/listingcontroller.h"
#include "app/transfercontroller.h"

#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace camsd::fake {

class View final : public ListingView, public TransferView, public AutoSaveView, public ExportView
{
public:
    // What the view was told, in order.
    QStringList notes, errors, infos, questions, notices;
    std::vector<Error> reports;
    std::optional<QStringList> entries; // the list's rows as last shown; unset: never shown
    int ticks = 0;                      // times every row was ticked
    QStringList folderTexts;            // what the folder field was set to
    QString savedNote;                  // the note of a complete download, with "Open folder"
    QList<RunDialog> followed;          // the dialogs that were given a run
    QStringList daySaveEntries;         // of the day-save's batch
    int closes = 0;
    std::vector<std::chrono::seconds> timeouts; // of each question

    // Answers and states the test sets.
    bool snapshots = false;
    bool autoCloseTicked = false;
    bool passwordPending = false;
    bool busy = false;
    QStringList ticked;
    std::deque<MessageBoxes::Answer> answers; // next answers; Yes when none is left
    QString exportFile;                       // the file the export question is answered with
    int progressShown = 0, progressHidden = 0;
    std::function<void()> cancelExport; // the progress's Cancel while it is shown

    bool snapshotMode() const override { return snapshots; }
    QString snapshotModeCaption() const override { return QStringLiteral("AVI or JPG"); }
    void showEntries(const QStringList& shown) override { entries = shown; }
    void setListNote(const QString& text) override { notes.append(text); }
    void report(const Error& error) override { reports.push_back(error); }
    void showError(const QString& text) override { errors.append(text); }
    void showInfo(const QString& text) override { infos.append(text); }
    void showFolderText(const QString& folder) override { folderTexts.append(folder); }
    void showSaved(const QString& note) override { savedNote = note; }
    void clearSavedNote() override { savedNote.clear(); }
    void follow(RunDialog dialog, EngineJob*, const ShownRun&) override { followed.append(dialog); }
    void showPicture(int) override {}
    void clearPicture() override {}
    void closeWindow() override { ++closes; }
    bool autoClose() const override { return autoCloseTicked; }
    bool readingPassword() const override { return passwordPending; }
    QString addressFieldName() const override { return QStringLiteral("URL or IP address : port"); }
    int trustQuestions = 0; // a camera's certificate asked about; never trusted here
    void trustCamera(const QUrl&, const QSslCertificate&, const std::function<void(bool)>& answer) override
    {
        ++trustQuestions;
        answer(false);
    }
    void tickAll() override { ++ticks; }
    void followDaySave(EngineJob*, const QStringList& shown, bool) override { daySaveEntries = shown; }
    // Answered on a later turn, as a person's click comes after the box shows.
    void ask(const QString& question, std::chrono::seconds answerYesAfter,
             std::function<void(MessageBoxes::Answer)> answer) override
    {
        questions.append(question);
        timeouts.push_back(answerYesAfter);
        MessageBoxes::Answer reply = MessageBoxes::Answer::Yes;
        if (!answers.empty()) {
            reply = answers.front();
            answers.pop_front();
        }
        QTimer::singleShot(0, [answer = std::move(answer), reply] { answer(reply); });
    }
    void notify(const QString& text) override { notices.append(text); }
    bool cameraBusy() const override { return busy; }
    QStringList tickedEntries() const override { return ticked; }
    void askExportFile(const QString& suggested, std::function<void(const QString&)> chosen) override
    {
        questions.append(suggested);
        if (!exportFile.isEmpty()) {
            QTimer::singleShot(0, [chosen = std::move(chosen), file = exportFile] { chosen(file); });
        }
    }
    void showExportProgress(std::function<void()> cancel) override
    {
        ++progressShown;
        cancelExport = std::move(cancel);
    }
    void exportProgress(int, const QString&) override {}
    void hideExportProgress() override
    {
        ++progressHidden;
        cancelExport = nullptr;
    }
};

} // namespace camsd::fake
