// The export's part of the window: the list's menu, the question for the file and the progress.
#include "app/mainwindow.h"

#include "platform/checklist.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

// The export's progress with Cancel. Not QProgressDialog: its setValue runs the event loop when
// modal, and the window's handlers must not run inside a progress report.
class ExportProgressDialog final : public QDialog
{
public:
    ExportProgressDialog(QWidget* parent, std::function<void()> cancel)
        : QDialog(parent), m_cancel(std::move(cancel)), m_label(MainWindow::tr("Exporting..."))
    {
        setObjectName(u"Export_Progress"_s);
        setWindowTitle(MainWindow::tr("Export ticked as one video"));
        m_bar.setRange(0, 1000);
        m_bar.setValue(0);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &ExportProgressDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&m_label);
        layout->addWidget(&m_bar);
        layout->addWidget(buttons);
        setMinimumWidth(360);
    }
    void showProgress(int permille, const QString& name)
    {
        if (!m_cancelling) {
            m_label.setText(MainWindow::tr("Exporting %1").arg(name));
        }
        m_bar.setValue(permille);
    }
    // Cancel, Escape and the title bar's close: the dialog stays until the export has stopped.
    void reject() override
    {
        if (!std::exchange(m_cancelling, true)) {
            m_label.setText(MainWindow::tr("Cancelling..."));
            m_cancel();
        }
    }

private:
    std::function<void()> m_cancel;
    // Members, not pointers: the layout parents them, and they go before the dialog's children.
    QLabel m_label;
    QProgressBar m_bar;
    bool m_cancelling = false;
};

void MainWindow::setUpExport()
{
    m_list.exportAction = new QAction(tr("Export ticked as one video..."), this);
    m_list.exportAction->setObjectName(u"ExportTicked_Action"_s);
    connect(m_list.exportAction, &QAction::triggered, m_export, &ExportController::exportTicked);
    m_list.menu = new QMenu(this);
    m_list.menu->setObjectName(u"Recordings_Menu"_s);
    m_list.menu->addAction(m_list.exportAction);
    m_list.recordingList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list.recordingList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        showRecordingMenu(m_list.recordingList->viewport()->mapToGlobal(at));
    });
    // The menu key arrives as a context menu event; Shift+F10 is the other key that asks for it.
    auto* menuKey = new QAction(m_list.recordingList);
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WidgetShortcut);
    m_list.recordingList->addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QRect row = m_list.recordingList->visualRect(m_list.recordingList->currentIndex());
        const QPoint at = row.isValid() ? row.center() : QPoint(0, 0);
        showRecordingMenu(m_list.recordingList->viewport()->mapToGlobal(at));
    });
}

void MainWindow::showRecordingMenu(const QPoint& globalAt)
{
    m_list.exportAction->setEnabled(m_export->allowed());
    m_list.menu->popup(globalAt);
}

void MainWindow::askExportFile(const QString& suggested, std::function<void(const QString&)> chosen)
{
    auto* dialog =
        new QFileDialog(this, tr("Export ticked as one video"), suggested, tr("Video (*.mkv *.mp4)"));
    dialog->setObjectName(u"Export_FileDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"mkv"_s);
    connect(dialog, &QFileDialog::fileSelected, this, std::move(chosen));
    dialog->open();
}

void MainWindow::showExportProgress(std::function<void()> cancel)
{
    auto* progress = new ExportProgressDialog(this, std::move(cancel));
    m_dialogs.exportProgress = progress;
    // Not modal: a modal dialog would block the window's close, and a quit would go unheard. It
    // stays above the window all the same, as the download's dialog does.
    progress->show();
}

void MainWindow::exportProgress(int permille, const QString& name)
{
    if (auto* progress = static_cast<ExportProgressDialog*>(m_dialogs.exportProgress.data())) {
        progress->showProgress(permille, name);
    }
}

void MainWindow::hideExportProgress()
{
    // Its Cancel only asks the run to stop: without one it would stay, and keep the program.
    if (m_dialogs.exportProgress) {
        m_dialogs.exportProgress->hide();
        m_dialogs.exportProgress->deleteLater();
    }
}

} // namespace camsd
