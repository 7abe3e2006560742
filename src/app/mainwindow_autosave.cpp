// The daily auto-save of the window: about a second after it is armed, yesterday's recordings
// are listed and saved into their day folder by the day-save run the command line shares.
#include "app/mainwindow.h"

#include "app/keyringoption.h"
#include "automation/camerasession.h"
#include "automation/daysave.h"
#include "automation/runlog.h"
#include "common/filenames.h"
#include "common/paths.h"
#include "platform/busycursor.h"
#include "platform/messageboxes.h"
#include "platform/progressdialog.h"
#include "settings/folders.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace camsd {

void MainWindow::setUpAutoSave()
{
    bindHandler(m_autoSaveTimer, &QTimer::timeout, &MainWindow::onAutoSaveTimer);
}

void MainWindow::onAutoSaveTimer()
{
    m_yesterdayKey = yesterdayKey(*m_clock);
    // Not before the keyring has given the password: the next tick after its answer runs.
    if (m_yesterdayKey < todayKey(*m_clock) && !m_keyringOption->reading()) {
        // One arming gives at most one run.
        m_autoSaveTimer->stop();
        runAutoSave();
    }
}

void MainWindow::logAutoSave(const QString& line)
{
    const QString stamp = m_clock->now().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    const QString error = appendToLog(m_folders.state + u"camsd.log"_s, {stamp + u"  "_s + line});
    if (!error.isEmpty()) {
        // No one may be there to read it, but the window is the only place left.
        setListNote(error);
    }
}

// The tally of an auto-save run and the exit status that tells a scheduler whether the day was
// saved. Every end comes here: with Auto close the program then ends, whatever the end was, and a
// failure is said on the desktop, as no one may be watching the window.
void MainWindow::endAutoSave(const QString& why)
{
    m_autoSave.reset();
    if (!why.isEmpty()) {
        logAutoSave(why);
    }
    logAutoSave(u"auto-save of %1 ended: saved %2, failed %3"_s.arg(m_autoSaveDay)
                    .arg(m_autoSaved)
                    .arg(m_autoFailed));
    if (m_autoFailed > 0 || !why.isEmpty()) {
        m_exitStatus = 1;
        m_notify(tr("Auto save of %1 failed: %2")
                     .arg(m_autoSaveDay,
                          why.isEmpty() ? tr("%n file(s) could not be saved", nullptr, m_autoFailed) : why));
    }
    releaseFolderWhenIdle();
    if (m_autoCloseBox->isChecked() && !m_quitting) {
        close();
    }
}

// What the window adds to the shared day-save run: the list, the question, the dialog, the log.
class MainWindow::AutoSaveHooks final : public DaySaveHooks
{
public:
    AutoSaveHooks(MainWindow& w, BusyCursor& cursor) : m_w(w), m_cursor(cursor) {}

    void indexFetched(const QStringList& entries) override { m_w.showEntries(entries); }
    void confirmOverwrite(const QString& dayFolder, int count,
                          const std::function<void(bool)>& answer) override
    {
        m_cursor.restore();
        const QString question =
            tr("The folder %1 exists already; start the download all the same?").arg(dayFolder);
        // Unattended, nobody may be there to answer: the default answers itself.
        const bool unattended = m_w.m_autoCloseBox->isChecked();
        m_w.m_messages->question(
            &m_w, question, unattended ? AutoAnswerAfter : std::chrono::seconds(0),
            [window = QPointer<MainWindow>(&m_w), dayFolder, count, answer](MessageBoxes::Answer a) {
                MainWindow* w = window.data();
                if (w == nullptr) {
                    return;
                }
                if (a == MessageBoxes::Answer::TimedOut) {
                    w->logAutoSave(u"the day folder %1 holds %2 recording(s) that will be replaced; nobody "
                                   u"answered within %3 s, so the default (Yes) was taken"_s.arg(dayFolder)
                                       .arg(count)
                                       .arg(AutoAnswerAfter.count()));
                }
                if (a == MessageBoxes::Answer::No) {
                    w->logAutoSave(
                        u"the day folder %1 holds recordings; not saving into it, as answered"_s.arg(
                            dayFolder));
                }
                answer(a != MessageBoxes::Answer::No);
            });
    }
    void itemRefused(const QString& message) override
    {
        ++m_w.m_autoFailed;
        m_w.logAutoSave(message);
    }
    void batchStarted(TransferJob& job, const QStringList& entries) override
    {
        // All rows ticked, as a person would before a Download of the whole day.
        for (int row = 0; row < m_w.m_selection->rowCount(); ++row) {
            m_w.m_selection->setChecked(row, true);
        }
        m_w.m_downloadButton->setEnabled(true);
        m_w.m_previewButton->setEnabled(true);
        // The run is handed over to the dialog: the window is the user's again meanwhile.
        m_cursor.restore();
        // Its failures are the day-save's, not a Download's to retry.
        m_w.m_retryShown = nullptr;
        // With Auto close the program ends after the run: failures are in camsd.log and the exit
        // status, not in a dialog that would keep it running.
        m_w.m_progress->follow(
            &job, {entries, QStringList(entries.size(), QString()), m_w.m_autoCloseBox->isChecked()});
    }
    void itemDone(const QString& entry, bool ok, const QString& error) override
    {
        ++(ok ? m_w.m_autoSaved : m_w.m_autoFailed);
        const QString shown = printableText(entry);
        m_w.logAutoSave(ok ? u"saved "_s + shown : u"failed %1: %2"_s.arg(shown, error));
    }

private:
    static constexpr std::chrono::seconds AutoAnswerAfter{30};
    MainWindow& m_w;
    BusyCursor& m_cursor;
};

// An auto-save on its way: what it holds until its end.
struct MainWindow::AutoSaveRun
{
    BusyCursor cursor;
    std::unique_ptr<AutoSaveHooks> hooks;
    QPointer<DaySaveJob> job;
};

void MainWindow::runAutoSave()
{
    if (m_autoSave || m_quitting) {
        return; // one at a time
    }
    auto run = std::make_shared<AutoSaveRun>();
    m_autoSave = run;
    withDownloadFolder([this, run](const FolderHold& hold) {
        if (m_autoSave != run) {
            return; // stopped while it waited for the folder
        }
        m_autoSaveDay = m_yesterdayKey;
        m_autoSaved = 0;
        m_autoFailed = 0;
        logAutoSave(u"auto-save started for the day %1 from %2"_s.arg(m_autoSaveDay, m_profile.address));
        if (hold.state != LockState::Held) {
            endAutoSave(hold.state == LockState::Busy ? u"the auto-save was cancelled"_s : hold.error);
            return;
        }
        // Only an address the user typed is ever contacted.
        if (m_profile.address.trimmed().isEmpty()) {
            endAutoSave(tr("no camera address: type it into \"%1\"").arg(m_addressField->accessibleName()));
            return;
        }
        DaySaveRequest request;
        request.day = m_autoSaveDay;
        run->hooks = std::make_unique<AutoSaveHooks>(*this, run->cursor);
        run->job = m_session->saveDay(request, *run->hooks);
        connect(run->job, &DaySaveJob::finished, this,
                [this, run](const DaySaveReport& report) { onAutoSaveFinished(report); });
    });
}

void MainWindow::cancelAutoSave()
{
    if (m_autoSave && m_autoSave->job) {
        m_autoSave->job->cancel();
    }
}

void MainWindow::onAutoSaveFinished(const DaySaveReport& report)
{
    // Held until the end of this handler; the job itself is still on its way out of its signal.
    const std::shared_ptr<AutoSaveRun> run = m_autoSave;
    if (report.end != DaySaveReport::End::NoIndex) {
        m_folderField->setText(m_profile.folder);
    }
    switch (report.end) {
    case DaySaveReport::End::NoIndex:
        // Only yesterday's recordings are saved: the rows stay as they were (they are not the
        // day's), with the reason under them.
        setListNote(tr("Auto save: %1").arg(report.why));
        endAutoSave(report.why);
        return;
    case DaySaveReport::End::NoFolder:
        // Said in a box only to someone who is there: unattended, the log and the desktop say it.
        if (!m_autoCloseBox->isChecked()) {
            m_messages->error(this, tr("Cannot create \"%1\" !").arg(report.dayFolder));
        }
        endAutoSave(report.why);
        return;
    case DaySaveReport::End::Cancelled:
        endAutoSave(u"the auto-save was cancelled"_s);
        return;
    case DaySaveReport::End::Declined:
    case DaySaveReport::End::Done:
        endAutoSave({});
        return;
    }
}

} // namespace camsd
