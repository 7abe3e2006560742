#pragma once
// The download engine's progress dialog: shown for the runs that ask for it, kept on top,
// closed by the end of the run only; its one button cancels the run.
#include "transfer/webcopy.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace camsd {

class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(WebCopy& engine, QWidget* parent = nullptr);

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onRunStarted(int, bool showDialog);
    void onProgress(const TransferProgress& p);
    void onRunFinished();
    void showProgress(const TransferProgress& p);

    bool running_ = false;
    int shownItem_ = 0; // the item whose progress the lines show; 0: none yet in this run
    TransferProgress latest_;
    bool pending_ = false; // latest_ is not shown yet
    QTimer refresh_;
    QLabel* file_;
    QProgressBar* bar_;
    QLabel* amount_;
    QLabel* rate_;
    QLabel* timeLeft_;
    QLabel* elapsed_;
};

} // namespace camsd
