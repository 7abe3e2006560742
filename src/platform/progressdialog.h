#pragma once
// The download engine's progress dialog: shown for the runs that ask for it, kept on top,
// closed by the end of the run only; its one button cancels the run. A run that ends with failed
// items keeps it open with the tally and each failed name with its reason; the button then
// closes it.
#include "transfer/webcopy.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace camsd {

class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(WebCopy& engine, QWidget* parent = nullptr);

    // The names of the next run's items and, for the items refused before any request, why (empty
    // for the others); its failures are listed with them.
    void setNextRunEntries(const QStringList& entries, const QStringList& refusals);
    // The run in progress closes the dialog at its end even with failures: the program is ending.
    void closeAtEnd() { closeAtEnd_ = true; }
    // Whether the dialog shows the failures of a run that has ended.
    bool showsFailures() const { return showsFailures_; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onRunStarted(int, bool showDialog);
    void onProgress(const TransferProgress& p);
    void onFileDone(int index, bool ok, const QString& error);
    void onRunFinished(bool cancelled);
    void showFailures();
    void showProgress(const TransferProgress& p);

    bool running_ = false;
    bool showsFailures_ = false;
    bool closeAtEnd_ = false;
    int itemCount_ = 0;
    int saved_ = 0;
    QStringList entries_, refusals_, nextEntries_, nextRefusals_;
    QStringList failures_; // "name: reason", in item order
    int shownItem_ = 0;    // the item whose progress the lines show; 0: none yet in this run
    TransferProgress latest_;
    bool pending_ = false; // latest_ is not shown yet
    QTimer refresh_;
    QLabel* file_;
    QProgressBar* bar_;
    QLabel* amount_;
    QLabel* rate_;
    QLabel* timeLeft_;
    QLabel* elapsed_;
    QPlainTextEdit* failureList_;
    QPushButton* button_;
};

} // namespace camsd
