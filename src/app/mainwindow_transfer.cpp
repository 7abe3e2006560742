// The transfer handlers of the window: download, preview and the engine's events.
#include "app/mainwindow.h"

#include "automation/daysave.h"
#include "common/cardnames.h"
#include "common/paths.h"
#include "platform/busycursor.h"
#include "platform/progressdialog.h"
#include "transfer/batch.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

struct PreviewRun
{
    bool ended = false; // false: the wait was broken off because the program ends
    bool cancelled = false;
    bool ok = false; // the file arrived
    QString error;   // why it did not
};

namespace {

// Sleeps in the event loop until no run is queued or in progress. False when the loop was told
// to quit (the program ends) first.
bool waitUntilIdle(WebCopy& engine)
{
    while (engine.isBusy()) {
        QEventLoop loop;
        bool woken = false;
        QObject::connect(&engine, &WebCopy::runFinished, &loop, [&] {
            woken = true;
            loop.quit();
        });
        loop.exec();
        if (!woken) {
            return false;
        }
    }
    return true;
}

// Runs item as a run of its own and sleeps in the event loop until that run has ended. It is
// queued only once the engine is idle, so that the next run to finish is this one: a run started
// earlier (a download, a listing's index) neither ends this wait nor is disturbed by it.
PreviewRun runPreview(WebCopy& engine, TransferRequest request, const WebCopyItem& item)
{
    PreviewRun run;
    if (!waitUntilIdle(engine)) {
        return run;
    }
    QEventLoop loop;
    // The engine is idle: the next file-done is this run's.
    bool done = false;
    QObject::connect(&engine, &WebCopy::fileDone, &loop, [&](int, bool ok, int, const QString& error) {
        if (!done) {
            done = true;
            run.ok = ok;
            run.error = error;
        }
    });
    QObject::connect(&engine, &WebCopy::runFinished, &loop, [&](bool cancelled) {
        if (!run.ended) {
            run.ended = true;
            run.cancelled = cancelled;
            loop.quit();
        }
    });
    request.items = {item};
    engine.start(request);
    loop.exec();
    return run;
}

} // namespace

void MainWindow::setUpTransfers()
{
    m_progress = new ProgressDialog(*m_engine, this);
    bindHandler(m_downloadButton, &QPushButton::clicked, &MainWindow::download);
    bindHandler(m_previewButton, &QPushButton::clicked, &MainWindow::preview);
    bindHandler(m_nextPictureButton, &QPushButton::clicked, &MainWindow::showNextPicture);
    bindHandler(m_engine, &WebCopy::copyCancel, &MainWindow::onCancelled);
    bindHandler(m_openFolderButton, &QPushButton::clicked, &MainWindow::showSavedFolder);
    connect(m_engine, &WebCopy::fileDone, this,
            [this](int, bool ok, int, const QString&) { guarded([&] { onFileDone(ok); }); });
    connect(m_engine, &WebCopy::runStarted, this,
            [this](int, bool showDialog) { guarded([&] { onRunStarted(showDialog); }); });
    connect(m_engine, &WebCopy::runFinished, this,
            [this](bool cancelled) { guarded([&] { onRunFinished(cancelled); }); });
    connect(m_engine, &WebCopy::runFinished, this, [this] {
        if (!m_engine->isBusy()) {
            m_downloadLock.reset();
        }
    });
    connect(m_progress, &ProgressDialog::retryFailed, this,
            [this](const QList<int>& items) { guarded([&] { retryFailed(items); }); });
}

bool MainWindow::holdDownloadFolder(std::optional<FolderLock>& slot, const QString& folder,
                                    const std::function<void()>& retry)
{
    if (slot || !QFileInfo(folder).isAbsolute() || !QFileInfo(folder).isDir()) {
        return true;
    }
    FolderLock lock(folder);
    switch (lock.tryLock()) {
    case LockState::Held:
        slot.emplace(std::move(lock));
        if (m_waitingForLock) {
            m_waitingForLock = false;
            setListNote({});
        }
        return true;
    case LockState::Busy:
        // Another run (camsd-cli from a timer, say) writes there: two writers would spoil each
        // other's partial files.
        m_waitingForLock = true;
        setListNote(
            tr("Waiting for another run to finish saving into %1 ...").arg(QDir::toNativeSeparators(folder)));
        QTimer::singleShot(std::chrono::milliseconds(500), this, [this, retry] { guarded(retry); });
        return false;
    case LockState::Failed:
        break;
    }
    throw std::runtime_error(lock.errorString().toStdString());
}

void MainWindow::download()
{
    const QString directory = withTrailingSeparator(m_folderField->text());
    m_folderField->setText(directory);
    if (!holdDownloadFolder(m_downloadLock, directory, [this] { download(); })) {
        return;
    }
    QStringList entries;
    for (const int row : m_selection->checkedRows()) {
        entries.append(m_selection->text(row));
    }
    startDownload(downloadBatch(m_addressField->text(), directory, entries), entries);
}

void MainWindow::startDownload(const Batch& batch, const QStringList& entries)
{
    DownloadRun run;
    run.entries = entries;
    run.request = cameraRequest(true);
    // So that a later sync from the command line trusts these files without asking the camera.
    run.request.recordSaved = true;
    const QDate today = m_clock->now().date();
    for (const BatchItem& b : batch.items) {
        run.request.items.append(b.item);
        // A recording of today may still grow: a later sync asks about it again.
        run.request.items.last().provisional = mayStillBeRecorded(b.dayFolder, today, {});
        run.refusals.append(b.refusal);
        // One level; should it fail, the engine makes the whole path when it writes the file.
        if (!isRejected(b.item) && !QFileInfo(b.item.TargetDir).isDir() && QDir().mkdir(b.item.TargetDir)) {
            run.createdFolders.append(b.item.TargetDir);
        }
    }
    launchDownload(std::move(run));
}

void MainWindow::launchDownload(DownloadRun run)
{
    m_progress->setNextRunEntries(run.entries, run.refusals);
    // The word on the run before is no longer news.
    if (!m_openFolderButton->isHidden()) {
        setListNote({});
    }
    const TransferRequest request = run.request;
    m_nextDownload = std::move(run);
    // Also without items: the dialog of the empty run opens and closes.
    m_engine->start(request);
}

void MainWindow::retryFailed(const QList<int>& items)
{
    if (!m_lastDownload) {
        return;
    }
    if (!holdDownloadFolder(m_downloadLock, withTrailingSeparator(m_folderField->text()),
                            [this, items] { retryFailed(items); })) {
        return;
    }
    DownloadRun run;
    run.request = cameraRequest(true);
    run.request.recordSaved = true;
    for (const int i : items) {
        run.request.items.append(m_lastDownload->request.items.value(i));
        run.entries.append(m_lastDownload->entries.value(i));
        run.refusals.append(QString());
    }
    launchDownload(std::move(run));
}

void MainWindow::onRunStarted(bool showDialog)
{
    // The dialog's runs are the downloads' and the previews'; a preview starts only on an idle
    // engine, so the next one shown is the download handed over last.
    m_download.reset();
    if (showDialog && m_nextDownload) {
        m_download = std::exchange(m_nextDownload, std::nullopt);
    }
}

void MainWindow::onRunFinished(bool cancelled)
{
    if (!m_download) {
        return;
    }
    DownloadRun run = *std::exchange(m_download, std::nullopt);
    // A day folder made for a run that saved nothing there would read as a day with no recordings.
    for (const QString& folder : run.createdFolders) {
        if (QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            QDir().rmdir(folder);
        }
    }
    const bool complete = !cancelled && run.failed == 0 && run.saved > 0;
    QString folder;
    for (const WebCopyItem& item : run.request.items) {
        folder = folder.isEmpty() || folder == item.TargetDir ? item.TargetDir : m_folderField->text();
    }
    m_lastDownload = std::move(run);
    if (complete) {
        m_savedFolder = folder;
        setListNote(tr("%1 saved in %2").arg(m_lastDownload->saved).arg(QDir::toNativeSeparators(folder)));
        m_openFolderButton->show();
        layOut();
    }
}

void MainWindow::showSavedFolder()
{
    m_shell->showFolder(m_savedFolder);
}

void MainWindow::onFileDone(bool ok)
{
    if (m_download) {
        ++(ok ? m_download->saved : m_download->failed);
    }
}

void MainWindow::onCancelled()
{
    m_autoRunActive = false;
    // The hourglass of a preview or auto-save in progress turns to the arrow; its owner still
    // takes it back.
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
    QCoreApplication::processEvents();
}

void MainWindow::preview()
{
    for (int row = 1; row < m_selection->rowCount(); ++row) {
        BusyCursor cursor;
        m_selection->setClickIndex(row);
        if (!m_selection->isChecked(row)) {
            continue;
        }
        const WebCopyItem item = previewItem(m_addressField->text(), m_selection->text(row), m_folders.cache,
                                             m_snapshotModeBox->isChecked());
        const PreviewRun run = fetchPreview(item, m_selection->text(row));
        if (!run.ended) {
            return;
        }
        // A cancelled transfer leaves an earlier preview in place, which is not what was asked for.
        if (run.cancelled || !run.ok) {
            return;
        }
        cursor.arrow();
        if (m_snapshotModeBox->isChecked()) {
            const QString picture = m_folders.cache + PreviewPictureName;
            if (QFileInfo::exists(picture)) {
                m_pictureView->loadFromFileJpeg(picture);
                m_pictureView->setCaption(pictureCaption(row));
                m_pictureView->setVisible(true);
                m_pictureView->repaint();
            }
            return;
        }
        const QString video = m_folders.cache + PreviewVideoName;
        // One message for a Play without a player, not one for every ticked row.
        if (QFileInfo::exists(video) &&
            !m_shell->openAndWait(video, QFileInfo(m_selection->text(row)).fileName())) {
            return;
        }
    }
}

PreviewRun MainWindow::fetchPreview(const WebCopyItem& item, const QString& entry)
{
    // An older preview must never be shown as this one: gone before the fetch, whatever its end.
    QFile::remove(m_folders.cache + PreviewPictureName);
    QFile::remove(m_folders.cache + PreviewVideoName);
    PreviewRun run = runPreview(*m_engine, cameraRequest(true), item);
    if (run.ended && !run.ok) {
        // The file is gone, so this empties the view: it must not show the older picture either.
        m_pictureView->loadFromFileJpeg(m_folders.cache + PreviewPictureName);
        m_pictureView->update();
    }
    if (run.ended && !run.cancelled && !run.ok) {
        const QString reason = isRejected(item) ? tr("its address would leave the camera") : run.error;
        m_messages->error(this, tr("The preview of %1 could not be fetched: %2").arg(entry, reason));
    }
    return run;
}

QString MainWindow::pictureCaption(int row) const
{
    const QList<int> ticked = m_selection->checkedRows();
    return tr("%1 (%2 of %3)")
        .arg(QFileInfo(m_selection->text(row)).fileName())
        .arg(ticked.indexOf(row) + 1)
        .arg(ticked.size());
}

void MainWindow::showNextPicture()
{
    const int rows = m_selection->rowCount();
    // Also when the list was rebuilt shorter since ClickIndex was set.
    const auto following = [rows](int row) { return row + 1 >= rows || row + 1 < 1 ? 1 : row + 1; };
    int row = following(m_selection->clickIndex());
    BusyCursor cursor;
    bool found = false;
    for (int looked = 0; looked < rows - 1; ++looked) {
        if (m_selection->isChecked(row)) {
            found = true;
            break;
        }
        row = following(row);
    }
    m_selection->setClickIndex(row);
    if (!found) {
        return;
    }
    const WebCopyItem item = previewItem(m_addressField->text(), m_selection->text(row), m_folders.cache,
                                         m_snapshotModeBox->isChecked());
    const PreviewRun run = fetchPreview(item, m_selection->text(row));
    if (!run.ended || run.cancelled || !run.ok) {
        return;
    }
    // In video mode no picture arrived: the view is then empty rather than showing an older one.
    m_pictureView->loadFromFileJpeg(m_folders.cache + PreviewPictureName);
    m_pictureView->setCaption(pictureCaption(row));
    m_pictureView->setVisible(true);
    m_pictureView->repaint();
}

} // namespace camsd
