#pragma once
// The download engine's progress dialog: shown for the jobs it is told to follow, kept above the window,
// closed by the end of the run only; its button (or Escape) cancels the run. The rate is that of
// the bytes that arrived over the last seconds, shown only while they flow: a pause before a retry
// counts down, and an attempt without data says how long; the bar and the time left are the whole
// batch's. A run that ends with failed items keeps it open with the tally and each failed name
// with its reason in the window's words; Close then closes it, and "Retry failed" asks for a run
// of the failed items only.
#include "automation/enginejob.h"
#include "transfer/webcopy.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace camsd {

// What the dialog knows of a job besides its events.
struct ShownRun
{
    QStringList entries;  // the names of its items; its failures are listed with them
    QStringList refusals; // for the items refused before any request, why; empty for the others
    // Closes at the end even with failures: the program is ending.
    bool closeAtEnd = false;
};

class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    using Shown = ShownRun;
    // Shows job's run from its start; Cancel then cancels that job.
    void follow(EngineJob* job, const Shown& shown = {});
    // The same of a run of the engine itself.
    void follow(TransferJob* job, const Shown& shown = {});
    // Whether the dialog shows the failures of a run that has ended.
    bool showsFailures() const { return m_showsFailures; }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // Cancel (or Escape) during a run: sent before the job is cancelled.
    void copyCancel();
    // The indexes, in the run that ended, of the failed items that a new request may fetch.
    void retryFailed(const QList<int>& items);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Either job: its run's started, progress, itemDone and, through ended, its end.
    template <typename Run, typename Ended> void followRun(Run* job, Ended ended, const Shown& shown);
    void onRunStarted(int itemCount, const Shown& shown);
    void cancelRun();
    void onProgress(const TransferProgress& p);
    void onFileDone(int index, const WebCopyFileResult& result);
    void onRunFinished(bool cancelled);
    void showFailures();
    void showProgress(const TransferProgress& p);
    // Keeps the item's figures and the last seconds of the run's arrivals.
    void noteArrival(const TransferProgress& p);
    // Bytes per second over the kept seconds; -1 while they span too short a time to tell.
    double recentRate(double minimumSpan) const;
    QString rateText() const;
    static QString waitText(const TransferProgress& p);
    static QString stallText(const TransferProgress& p);
    // Of the whole batch, the items not yet begun taken as large as those seen; -1: unknown.
    qint64 bytesLeft() const;
    // How much of the batch is done, 0 to 1: by bytes where the sizes tell, else by items; -1
    // while nothing tells.
    double batchShare() const;

    struct Arrival
    {
        double at;      // the run's elapsed seconds
        qint64 arrived; // bytes arrived in the run until then
    };
    struct ItemState
    {
        qint64 received = 0;
        qint64 size = -1;
        bool done = false;
    };

    QPointer<QObject> m_job;           // the job shown
    std::function<void()> m_cancelJob; // cancels it
    bool m_running = false;
    bool m_cancelSent = false; // copyCancel goes out once a run
    bool m_showsFailures = false;
    bool m_closeAtEnd = false;
    int m_itemCount = 0;
    int m_saved = 0;
    QStringList m_entries, m_refusals;
    QStringList m_failures; // "name: reason", in item order
    QList<int> m_retryable; // failed items that were requested (not refused beforehand)
    std::deque<Arrival> m_arrivals;
    double m_lastByteAt = 0;          // the run's elapsed seconds when a byte last arrived
    std::map<int, ItemState> m_items; // by item number, those reported or done
    int m_shownItem = 0;              // the item whose progress the lines show; 0: none yet in this run
    TransferProgress m_latest;
    bool m_pending = false; // m_latest is not shown yet
    QTimer m_refresh;
    QLabel* m_file;
    QProgressBar* m_bar;
    QLabel* m_amount;
    QLabel* m_rate;
    QLabel* m_timeLeft;
    QLabel* m_elapsed;
    QPlainTextEdit* m_failureList;
    QWidget* m_spinner;
    QPushButton* m_retryButton;
    QPushButton* m_button;
};

} // namespace camsd
