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
    connect(m_engine, &WebCopy::runFinished, this, [this] {
        if (!m_engine->isBusy()) {
            m_downloadLock.reset();
        }
    });
}

bool MainWindow::holdDownloadFolder(std::optional<FolderLock>& slot, const QString& folder,
                                    void (MainWindow::*retry)())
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
        setListNote(u"Waiting for another run to finish saving into %1 ..."_s.arg(folder));
        QTimer::singleShot(std::chrono::milliseconds(500), this,
                           [this, retry] { guarded([this, retry] { (this->*retry)(); }); });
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
    if (!holdDownloadFolder(m_downloadLock, directory, &MainWindow::download)) {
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
    QStringList refusals;
    TransferRequest request = cameraRequest(true);
    // So that a later sync from the command line trusts these files without asking the camera.
    request.recordSaved = true;
    const QDate today = m_clock->now().date();
    for (const BatchItem& b : batch.items) {
        request.items.append(b.item);
        // A recording of today may still grow: a later sync asks about it again.
        request.items.last().provisional = mayStillBeRecorded(b.dayFolder, today, {});
        refusals.append(b.refusal);
        // One level; should it fail, the engine makes the whole path when it writes the file.
        if (!isRejected(b.item) && !QFileInfo(b.item.TargetDir).isDir()) {
            QDir().mkdir(b.item.TargetDir);
        }
    }
    m_progress->setNextRunEntries(entries, refusals);
    // Also without items: the dialog of the empty run opens and closes.
    m_engine->start(request);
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
        const WebCopyItem item = previewItem(m_addressField->text(), m_selection->text(row), m_programFolder,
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
            const QString picture = m_programFolder + PreviewPictureName;
            if (QFileInfo::exists(picture)) {
                m_pictureView->loadFromFileJpeg(picture);
                m_pictureView->setVisible(true);
                m_pictureView->repaint();
            }
            return;
        }
        const QString video = m_programFolder + PreviewVideoName;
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
    QFile::remove(m_programFolder + PreviewPictureName);
    QFile::remove(m_programFolder + PreviewVideoName);
    PreviewRun run = runPreview(*m_engine, cameraRequest(true), item);
    if (run.ended && !run.ok) {
        // The file is gone, so this empties the view: it must not show the older picture either.
        m_pictureView->loadFromFileJpeg(m_programFolder + PreviewPictureName);
        m_pictureView->update();
    }
    if (run.ended && !run.cancelled && !run.ok) {
        const QString reason = isRejected(item) ? u"its address would leave the camera"_s : run.error;
        m_messages->error(this, u"The preview of %1 could not be fetched: %2"_s.arg(entry, reason));
    }
    return run;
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
    const WebCopyItem item = previewItem(m_addressField->text(), m_selection->text(row), m_programFolder,
                                         m_snapshotModeBox->isChecked());
    const PreviewRun run = fetchPreview(item, m_selection->text(row));
    if (!run.ended || run.cancelled || !run.ok) {
        return;
    }
    // In video mode no picture arrived: the view is then empty rather than showing an older one.
    m_pictureView->loadFromFileJpeg(m_programFolder + PreviewPictureName);
    m_pictureView->setVisible(true);
    m_pictureView->repaint();
}

} // namespace camsd
