#pragma once
// The daily auto-save of the window: about a second after it is armed, yesterday's recordings are
// listed and saved into their day folder by the day-save run the command line shares.
#include "platform/messageboxes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace camsd {

class CameraSession;
class Clock;
class EngineJob;
class TransferController;
class WindowLog;
struct DaySaveReport;

// What the auto-save needs of the window.
class AutoSaveView
{
public:
    virtual ~AutoSaveView() = default;
    // "Auto close": the program ends after the run, and nobody may be there to answer.
    virtual bool autoClose() const = 0;
    // The keyring has not given the password yet.
    virtual bool readingPassword() const = 0;
    // The camera address field's name, as the user reads it.
    virtual QString addressFieldName() const = 0;
    virtual void showEntries(const QStringList& entries) = 0;
    // Every row ticked, as a person would before a Download of the whole day.
    virtual void tickAll() = 0;
    virtual void followDaySave(EngineJob* job, const QStringList& entries, bool closeAtEnd) = 0;
    virtual void ask(const QString& question, std::chrono::seconds answerYesAfter,
                     std::function<void(MessageBoxes::Answer)> answer) = 0;
    virtual void showError(const QString& text) = 0;
    virtual void setListNote(const QString& text) = 0;
    virtual void showFolderText(const QString& folder) = 0;
    // A failure said on the desktop, where it is seen with the window gone.
    virtual void notify(const QString& text) = 0;
    virtual void closeWindow() = 0;
};

class AutoSaveController final : public QObject
{
    Q_OBJECT
public:
    AutoSaveController(AutoSaveView& view, CameraSession& session, TransferController& transfers,
                       const Clock& clock, const WindowLog& log, QObject* parent = nullptr);
    ~AutoSaveController() override;

    // Ticks once a second while on; the first tick on a day after the armed one runs.
    void arm(bool on);
    void onTimer();
    void run();
    void cancel();

    // 1 once an auto-save run could not fetch its index or failed to save a file.
    int exitStatus() const { return m_exitStatus; }
    // The day the next run saves: yesterday, as of start or the last arming tick.
    const QString& day() const { return m_yesterdayKey; }
    // From the start until the end, the question and the batch included.
    bool inProgress() const { return m_run != nullptr; }

private:
    class Hooks;
    struct Run;
    void onFinished(const DaySaveReport& report);
    // The tally and the exit status; with Auto close the program then ends. why goes to the log
    // as the core has it; shown, when given, says it on the desktop in the window's language.
    void end(const QString& why, const QString& shown = {});

    AutoSaveView& m_view;
    CameraSession& m_session;
    TransferController& m_transfers;
    const Clock& m_clock;
    const WindowLog& m_log;
    QTimer* m_timer = nullptr;
    QString m_yesterdayKey;
    QString m_day; // of the run in progress or last started
    std::shared_ptr<Run> m_run;
    int m_saved = 0;
    int m_failed = 0;
    int m_exitStatus = 0;
};

} // namespace camsd
