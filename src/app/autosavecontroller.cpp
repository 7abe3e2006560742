#include "app/autosavecontroller.h"

#include "app/transfercontroller.h"
#include "app/windowlog.h"
#include "automation/camerasession.h"
#include "automation/daysave.h"
#include "common/daykey.h"
#include "common/filenames.h"
#include "platform/busycursor.h"
#include "platform/causetext.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace camsd {

// What the window adds to the shared day-save run: the list, the question, the dialog, the log.
class AutoSaveController::Hooks final : public DaySaveHooks
{
public:
    Hooks(AutoSaveController& c, BusyCursor& cursor) : m_c(c), m_cursor(cursor) {}

    void indexFetched(const QStringList& entries) override { m_c.m_view.showEntries(entries); }
    void confirmOverwrite(const QString& dayFolder, int count,
                          const std::function<void(bool)>& answer) override
    {
        m_cursor.restore();
        const QString question =
            tr("The folder %1 exists already; start the download all the same?").arg(dayFolder);
        // Unattended, nobody may be there to answer: the default answers itself.
        const bool unattended = m_c.m_view.autoClose();
        m_c.m_view.ask(
            question, unattended ? AutoAnswerAfter : std::chrono::seconds(0),
            [controller = QPointer<AutoSaveController>(&m_c), dayFolder, count,
             answer](MessageBoxes::Answer a) {
                const AutoSaveController* c = controller.data();
                if (c == nullptr) {
                    return;
                }
                if (a == MessageBoxes::Answer::TimedOut) {
                    c->m_log.append(u"the day folder %1 holds %2 recording(s) that will be replaced; nobody "
                                    u"answered within %3 s, so the default (Yes) was taken"_s.arg(dayFolder)
                                        .arg(count)
                                        .arg(AutoAnswerAfter.count()));
                }
                if (a == MessageBoxes::Answer::No) {
                    c->m_log.append(
                        u"the day folder %1 holds recordings; not saving into it, as answered"_s.arg(
                            dayFolder));
                }
                answer(a != MessageBoxes::Answer::No);
            });
    }
    void itemRefused(const QString& message) override
    {
        ++m_c.m_failed;
        m_c.m_log.append(message);
    }
    void batchStarted(SaveJob& job, const QStringList& entries) override
    {
        m_c.m_view.tickAll();
        // The run is handed over to the dialog: the window is the user's again meanwhile.
        m_cursor.restore();
        // Its failures are the day-save's, not a Download's to retry.
        m_c.m_transfers.withdrawRetry();
        // With Auto close the program ends after the run: failures are in camsd.log and the exit
        // status, not in a dialog that would keep it running.
        m_c.m_view.followDaySave(&job, entries, m_c.m_view.autoClose());
    }
    void itemDone(const QString& entry, bool ok, const QString& error) override
    {
        ++(ok ? m_c.m_saved : m_c.m_failed);
        const QString shown = printableText(entry);
        m_c.m_log.append(ok ? u"saved "_s + shown : u"failed %1: %2"_s.arg(shown, error));
    }

private:
    static constexpr std::chrono::seconds AutoAnswerAfter{30};
    AutoSaveController& m_c;
    BusyCursor& m_cursor;
};

// An auto-save on its way: what it holds until its end.
struct AutoSaveController::Run
{
    BusyCursor cursor;
    std::unique_ptr<Hooks> hooks;
    QPointer<DaySaveJob> job;
};

AutoSaveController::AutoSaveController(AutoSaveView& view, CameraSession& session,
                                       TransferController& transfers, const Clock& clock,
                                       const WindowLog& log, QObject* parent)
    : QObject(parent), m_view(view), m_session(session), m_transfers(transfers), m_clock(clock), m_log(log),
      m_timer(new QTimer(this)), m_yesterdayKey(yesterdayKey(clock))
{
    m_timer->setObjectName(u"auto_Timer"_s);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AutoSaveController::onTimer);
}

AutoSaveController::~AutoSaveController() = default;

void AutoSaveController::arm(bool on)
{
    if (!on) {
        m_timer->stop();
    } else if (!m_timer->isActive()) {
        m_timer->start();
    }
}

void AutoSaveController::onTimer()
{
    m_yesterdayKey = yesterdayKey(m_clock);
    // Not before the keyring has given the password: the next tick after its answer runs.
    if (m_yesterdayKey < todayKey(m_clock) && !m_view.readingPassword()) {
        // One arming gives at most one run.
        m_timer->stop();
        run();
    }
}

void AutoSaveController::run()
{
    if (m_run || m_transfers.quitting()) {
        return; // one at a time
    }
    auto run = std::make_shared<Run>();
    m_run = run;
    m_transfers.setAutoSaving(true);
    m_transfers.withDownloadFolder([this, run](const FolderHold& hold) {
        if (m_run != run) {
            return; // stopped while it waited for the folder
        }
        m_day = m_yesterdayKey;
        m_saved = 0;
        m_failed = 0;
        m_log.append(u"auto-save started for the day %1 from %2"_s.arg(m_day, m_session.profile().address));
        if (hold.state != LockState::Held) {
            end(hold.state == LockState::Busy ? u"the auto-save was cancelled"_s : hold.error.detail);
            return;
        }
        // Only an address the user typed is ever contacted.
        if (m_session.profile().address.trimmed().isEmpty()) {
            end(tr("no camera address: type it into \"%1\"").arg(m_view.addressFieldName()));
            return;
        }
        DaySaveRequest request;
        request.day = m_day;
        run->hooks = std::make_unique<Hooks>(*this, run->cursor);
        run->job = m_session.saveDay(request, *run->hooks);
        connect(run->job, &DaySaveJob::finished, this,
                [this, run](const DaySaveReport& report) { onFinished(report); });
    });
}

void AutoSaveController::cancel()
{
    if (m_run && m_run->job) {
        m_run->job->cancel();
    }
}

void AutoSaveController::onFinished(const DaySaveReport& report)
{
    // Held until the end of this handler; the job itself is still on its way out of its signal.
    const std::shared_ptr<Run> run = m_run;
    if (report.end != DaySaveReport::End::NoIndex) {
        m_view.showFolderText(m_session.profile().folder);
    }
    QString shown;
    switch (report.end) {
    case DaySaveReport::End::NoIndex:
        // Only yesterday's recordings are saved: the rows stay as they were (they are not the
        // day's), with the reason under them.
        // In the window's words; the log keeps the core's.
        shown = dayListFailureText(m_day, report);
        m_view.setListNote(tr("Auto save: %1").arg(shown));
        end(report.why, shown);
        return;
    case DaySaveReport::End::NoFolder:
        // Said in a box only to someone who is there: unattended, the log and the desktop say it.
        if (!m_view.autoClose()) {
            m_view.showError(tr("Cannot create \"%1\" !").arg(report.dayFolder));
        }
        shown = TransferController::folderNote(report.dayFolder, m_session.profile().folder);
        m_view.setListNote(tr("Auto save: %1").arg(shown));
        end(report.why, shown);
        return;
    case DaySaveReport::End::Cancelled:
        end(u"the auto-save was cancelled"_s, tr("it was cancelled"));
        return;
    case DaySaveReport::End::Declined:
    case DaySaveReport::End::Done:
        end({});
        return;
    }
}

// Every end comes here: with Auto close the program then ends, whatever the end was, and a
// failure is said on the desktop, as no one may be watching the window.
void AutoSaveController::end(const QString& why, const QString& shown)
{
    m_run.reset();
    m_transfers.setAutoSaving(false);
    // A day that could not be had at all must not read like a day without recordings.
    const QString how = why.isEmpty() ? u"ended"_s : u"ended in failure (%1)"_s.arg(why);
    m_log.append(u"auto-save of %1 %2: saved %3, failed %4"_s.arg(m_day, how).arg(m_saved).arg(m_failed));
    if (m_failed > 0 || !why.isEmpty()) {
        m_exitStatus = 1;
        m_view.notify(tr("Auto save of %1 failed: %2")
                          .arg(m_day, why.isEmpty() ? tr("%n file(s) could not be saved", nullptr, m_failed)
                                      : shown.isEmpty() ? why
                                                        : shown));
    }
    m_transfers.releaseWhenIdle();
    if (m_view.autoClose() && !m_transfers.quitting()) {
        m_view.closeWindow();
    }
}

} // namespace camsd
