// "Export ticked as one video...": the ticked recordings, saved in the download folder, joined into
// one file off the window's thread.
#include "app/exportrun.h"
#include "app/mainwindow.h"

#include "catalogue/recordingspan.h"
#include "export/exportplan.h"
#include "transfer/batch.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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

namespace {

bool isVideo(const QString& entry)
{
    return entry.endsWith(u".avi"_s, Qt::CaseInsensitive);
}

} // namespace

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
    void show(int permille, const QString& name)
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
    m_exportAction = new QAction(tr("Export ticked as one video..."), this);
    m_exportAction->setObjectName(u"ExportTicked_Action"_s);
    connect(m_exportAction, &QAction::triggered, this, [this] { guarded([this] { exportTicked(); }); });
    m_recordingMenu = new QMenu(this);
    m_recordingMenu->setObjectName(u"Recordings_Menu"_s);
    m_recordingMenu->addAction(m_exportAction);
    m_recordingList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_recordingList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showRecordingMenu(m_recordingList->viewport()->mapToGlobal(at)); });
    // The menu key arrives as a context menu event; Shift+F10 is the other key that asks for it.
    auto* menuKey = new QAction(m_recordingList);
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WidgetShortcut);
    m_recordingList->addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QRect row = m_recordingList->visualRect(m_recordingList->currentIndex());
        const QPoint at = row.isValid() ? row.center() : QPoint(0, 0);
        showRecordingMenu(m_recordingList->viewport()->mapToGlobal(at));
    });
}

bool MainWindow::exportAllowed() const
{
    if (m_quitting || cameraOwned() || m_export) {
        return false;
    }
    for (const int row : m_selection->checkedRows()) {
        if (isVideo(m_selection->text(row))) {
            return true;
        }
    }
    return false;
}

void MainWindow::showRecordingMenu(const QPoint& globalAt)
{
    m_exportAction->setEnabled(exportAllowed());
    m_recordingMenu->popup(globalAt);
}

MainWindow::TickedVideos MainWindow::tickedVideos() const
{
    QStringList entries;
    for (const int row : m_selection->checkedRows()) {
        if (isVideo(m_selection->text(row))) {
            entries.append(m_selection->text(row));
        }
    }
    TickedVideos ticked;
    const Batch batch = downloadBatch(m_profile.address, m_profile.folder, entries);
    for (const BatchItem& b : batch.items) {
        const QString name = b.item.fileName.isEmpty() ? b.item.url.section(u'/', -1) : b.item.fileName;
        const QString path = QDir(b.item.folder).filePath(name);
        if (!isRejected(b.item) && QFileInfo(path).isFile()) {
            ticked.saved.append(path);
            if (ticked.day.isEmpty()) {
                ticked.day = b.day;
            }
        } else {
            ++ticked.unsaved;
        }
    }
    return ticked;
}

void MainWindow::exportTicked()
{
    if (!exportAllowed()) {
        return;
    }
    const TickedVideos ticked = tickedVideos();
    if (ticked.unsaved > 0) {
        m_messages->info(this, tr("Not saved in the download folder yet: %n of the ticked recordings. "
                                  "Download them first, then export.",
                                  nullptr, ticked.unsaved));
        return;
    }
    auto* dialog =
        new QFileDialog(this, tr("Export ticked as one video"),
                        QDir(m_profile.folder).filePath(ticked.day + u".mkv"_s), tr("Video (*.mkv *.mp4)"));
    dialog->setObjectName(u"Export_FileDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"mkv"_s);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { guarded([this, file] { startExport(file); }); });
    dialog->open();
}

void MainWindow::startExport(const QString& file)
{
    // The ticks, the folder or a run may have changed while the question was open.
    if (!exportAllowed()) {
        return;
    }
    const TickedVideos ticked = tickedVideos();
    if (ticked.unsaved > 0 || ticked.saved.isEmpty()) {
        return;
    }
    // The same planner as a time window's export, over the ticked recordings' whole time.
    QDateTime from, to;
    for (const QString& path : ticked.saved) {
        if (const std::optional<RecordingSpan> span = recordingSpan(path)) {
            from = from.isValid() ? std::min(from, span->start) : span->start;
            to = to.isValid() ? std::max(to, span->end) : span->end;
        }
    }
    const ExportPlan plan = planExport(ticked.saved, from, to);
    if (plan.pieces.isEmpty()) {
        m_messages->error(this, tr("No ticked recording tells its time in its name: nothing to export."));
        return;
    }
    auto* progress = new ExportProgressDialog(this, [this] {
        if (m_export) {
            m_export->cancel();
        }
    });
    m_exportProgress = progress;
    const QString target = QFileInfo(file).absoluteFilePath();
    m_export = std::make_unique<ExportRun>(
        this, plan, target,
        [progress, alive = QPointer<QDialog>(progress)](int permille, const QString& name) {
            if (alive) {
                progress->show(permille, name);
            }
        },
        [this, plan, target](const ExportOutcome& outcome) {
            guarded([&] { onExportFinished(plan, target, outcome); });
        });
    progress->open();
}

void MainWindow::stopExport()
{
    m_export.reset();
    // Its Cancel only asks the run to stop: without one it would stay, and keep the program.
    if (m_exportProgress) {
        m_exportProgress->hide();
        m_exportProgress->deleteLater();
    }
}

void MainWindow::onExportFinished(const ExportPlan& plan, const QString& target, const ExportOutcome& outcome)
{
    stopExport();
    if (outcome.cancelled) {
        setListNote(tr("Export cancelled: nothing written"));
        return;
    }
    if (!outcome.error.isEmpty()) {
        m_messages->error(this, tr("The export failed, nothing was written: %1").arg(outcome.error));
        return;
    }
    QStringList lines{tr("Wrote %1").arg(QDir::toNativeSeparators(target)),
                      tr("%n recording(s), %1 s, %2 frames", nullptr, int(plan.pieces.size()))
                          .arg(double(outcome.totals.durationMs) / 1000.0, 0, 'f', 1)
                          .arg(outcome.totals.frames)};
    if (outcome.totals.sound.way == SoundPlan::Way::Convert) {
        lines.append(tr("Sound converted from %1 to %2")
                         .arg(outcome.totals.sound.from.join(u", "_s), outcome.totals.sound.to));
    }
    for (const ExportGap& gap : plan.gaps) {
        lines.append(tr("Gap of %1 between %2 and %3").arg(clockText(gap.seconds), gap.before, gap.after));
    }
    for (const QString& name : plan.covered) {
        lines.append(tr("Left out %1: the recording before it covers its time").arg(name));
    }
    for (const LeftOutPart& part : outcome.totals.leftOut) {
        lines.append(tr("Left out %1: %2").arg(part.name, part.reason));
    }
    if (!outcome.totals.leftOut.isEmpty()) {
        m_messages->error(this, lines.join(u'\n'));
        return;
    }
    m_messages->info(this, lines.join(u'\n'));
}

} // namespace camsd
