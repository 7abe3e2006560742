// The transfer handlers of the window: download, preview and the engine's events.
#include "app/mainwindow.h"

#include "automation/camerasession.h"
#include "catalogue/growth.h"
#include "common/cardnames.h"
#include "common/filenames.h"
#include "common/paths.h"
#include "platform/busycursor.h"
#include "platform/causetext.h"
#include "platform/progressdialog.h"
#include "transfer/batch.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

struct PreviewRun
{
    bool cancelled = false;
    bool ok = false; // the file arrived
    QString error;   // why it did not
};

void MainWindow::setUpTransfers()
{
    m_progress = new ProgressDialog(this);
    m_progress->setObjectName(u"ProgressDialog"_s);
    m_previewProgress = new ProgressDialog(this);
    m_previewProgress->setObjectName(u"PreviewProgress"_s);
    bindHandler(m_downloadButton, &QPushButton::clicked, &MainWindow::download);
    bindHandler(m_previewButton, &QPushButton::clicked, &MainWindow::preview);
    bindHandler(m_nextPictureButton, &QPushButton::clicked, &MainWindow::showNextPicture);
    for (ProgressDialog* dialog : {m_progress, m_previewProgress}) {
        bindHandler(dialog, &ProgressDialog::copyCancel, &MainWindow::onCancelled);
    }
    bindHandler(m_openFolderButton, &QPushButton::clicked, &MainWindow::showSavedFolder);
    connect(m_engine, &WebCopy::runFinished, this, &MainWindow::releaseFolderWhenIdle);
    connect(m_shell.get(), &Shell::playerEnded, this, [this] {
        if (const std::optional<int> row = std::exchange(m_playing, std::nullopt)) {
            previewFrom(*row + 1);
        }
    });
    connect(m_progress, &ProgressDialog::retryFailed, this, [this](const QList<int>& items) {
        // A copy: the retry starts a run, which sets its own.
        if (const auto retry = m_retryShown) {
            guarded([&] { retry(items); });
        }
    });
}

void MainWindow::withDownloadFolder(const std::function<void(const FolderHold&)>& then)
{
    m_folderWait = m_session->holdFolder(LockPolicy::Retry);
    // Another run (camsd-cli from a timer, say) writes there: two writers would spoil each other's
    // partial files.
    connect(m_folderWait, &FolderLockJob::waiting, this, [this] {
        m_waitingForLock = true;
        setListNote(tr("Waiting for another run to finish saving into %1 ...")
                        .arg(QDir::toNativeSeparators(m_profile.folder)));
    });
    connect(m_folderWait, &FolderLockJob::finished, this, [this, then](const FolderHold& hold) {
        if (std::exchange(m_waitingForLock, false)) {
            setListNote({});
        }
        then(hold);
    });
}

bool MainWindow::cameraOwned() const
{
    if (m_engine->isBusy() || m_autoSave) {
        return true;
    }
    // Finished, it is only on its way out.
    const FolderLockJob* wait = m_folderWait.data();
    return wait != nullptr && !wait->isFinished();
}

bool MainWindow::idle() const
{
    return !cameraOwned() && !m_playing;
}

bool MainWindow::cameraFree()
{
    if (m_quitting) {
        return false;
    }
    if (cameraOwned()) {
        // A click is not kept for later: the run it waited for could end long after it meant anything.
        setListNote(tr("Busy: a download is running. Wait for its end, or cancel it."));
        return false;
    }
    return true;
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // The dialog need not have the keyboard when its run starts: Escape then reaches the window,
    // and means there what it means in the dialog.
    if (event->key() == Qt::Key_Escape && cameraOwned()) {
        // Not the failures a download left on show behind a preview: they are kept for Retry failed.
        for (ProgressDialog* dialog : {m_progress, m_previewProgress}) {
            if (!dialog->showsFailures()) {
                dialog->reject();
            }
        }
        if (m_folderWait) {
            m_folderWait->cancel();
        }
        cancelAutoSave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::download()
{
    if (!cameraFree()) {
        return;
    }
    m_folderField->setText(m_profile.folder);
    withDownloadFolder([this](const FolderHold& hold) {
        if (hold.state == LockState::Failed) {
            m_messages->error(this, hold.error);
        } else if (hold.state == LockState::Held && !m_quitting) {
            QStringList entries;
            for (const int row : m_selection->checkedRows()) {
                entries.append(m_selection->text(row));
            }
            const Batch batch = downloadBatch(m_profile.address, m_profile.folder, entries);
            startDownload(batch, batch.entries);
        }
    });
}

void MainWindow::startDownload(const Batch& batch, const QStringList& entries)
{
    DownloadRun run;
    run.entries = entries;
    run.request = cameraRequest();
    // So that a later sync from the command line trusts these files without asking the camera.
    run.request.recordSaved = true;
    // The list shows the day's whole index: what it names after a recording tells that it ended.
    QStringList listed;
    for (int row = 0; row < m_selection->rowCount(); ++row) {
        listed.append(m_selection->text(row));
    }
    std::map<QString, GrowthRule> growth; // by day folder
    for (qsizetype i = 0; i < batch.items.size(); ++i) {
        const BatchItem& b = batch.items[i];
        run.request.items.append(b.item);
        // A recording that may still grow is asked about again by a later sync.
        const GrowthRule& rule =
            growth.try_emplace(b.day, b.day, QString(), listed, QDateTime()).first->second;
        run.request.items.last().provisional = rule.mayStillGrow(entries.value(i));
        run.refusals.append(b.refusal);
        // One level; should it fail, the engine makes the whole path when it writes the file.
        if (!isRejected(b.item) && !QFileInfo(b.item.folder).isDir() && QDir().mkdir(b.item.folder)) {
            run.createdFolders.append(b.item.folder);
        }
    }
    launchDownload(std::move(run));
}

void MainWindow::launchDownload(DownloadRun run)
{
    // The word on the run before is no longer news.
    if (!m_openFolderButton->isHidden()) {
        setListNote({});
    }
    // Also without items: the dialog of the empty run opens and closes.
    TransferJob* job = m_engine->start(run.request);
    m_retryShown = [this](const QList<int>& items) { retryFailed(items); };
    m_progress->follow(job, {run.entries, run.refusals, false});
    auto download = std::make_shared<DownloadRun>(std::move(run));
    connect(job, &TransferJob::itemDone, this, [this, download](int index, const WebCopyFileResult& r) {
        ++(r.ok ? download->saved : download->failed);
        if (!r.ok) {
            // The dialog words the cause; the transport's own words are kept for a closer look.
            logAutoSave(u"failed %1: %2"_s.arg(printableText(download->entries.value(index)), r.error));
        }
    });
    connect(job, &TransferJob::finished, this, [this, download](bool cancelled) {
        guarded([&] { onDownloadFinished(std::move(*download), cancelled); });
    });
}

void MainWindow::retryFailed(const QList<int>& items)
{
    if (!m_lastDownload || !cameraFree()) {
        return;
    }
    withDownloadFolder([this, items](const FolderHold& hold) {
        if (hold.state == LockState::Failed) {
            m_messages->error(this, hold.error);
        } else if (hold.state == LockState::Held && !m_quitting) {
            retryHeld(items);
        }
    });
}

void MainWindow::retryHeld(const QList<int>& items)
{
    DownloadRun run;
    run.request = cameraRequest();
    run.request.recordSaved = true;
    for (const int i : items) {
        run.request.items.append(m_lastDownload->request.items.value(i));
        run.entries.append(m_lastDownload->entries.value(i));
        run.refusals.append(QString());
    }
    launchDownload(std::move(run));
}

void MainWindow::onDownloadFinished(DownloadRun run, bool cancelled)
{
    // A day folder made for a run that saved nothing there would read as a day with no recordings.
    for (const QString& folder : run.createdFolders) {
        if (QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            QDir().rmdir(folder);
        }
    }
    const bool complete = !cancelled && run.failed == 0 && run.saved > 0;
    QString folder;
    for (const WebCopyItem& item : run.request.items) {
        folder = folder.isEmpty() || folder == item.folder ? item.folder : m_profile.folder;
    }
    m_lastDownload = std::move(run);
    if (complete) {
        m_savedFolder = folder;
        setListNote(tr("%1 saved in %2").arg(m_lastDownload->saved).arg(QDir::toNativeSeparators(folder)));
        m_openFolderButton->show();
        layOut();
    } else if (cancelled) {
        // The dialog has closed: what the run left is said here.
        setListNote(tr("Cancelled: %n saved in %1", nullptr, m_lastDownload->saved)
                        .arg(QDir::toNativeSeparators(folder)));
    }
}

void MainWindow::releaseFolderWhenIdle()
{
    if (!m_engine->isBusy() && !m_autoSave) {
        m_session->releaseFolder();
    }
    if (m_quitting && !m_engine->isBusy()) {
        close();
    }
}

void MainWindow::showSavedFolder()
{
    m_shell->showFolder(m_savedFolder);
}

void MainWindow::onCancelled()
{
    cancelAutoSave();
    // The hourglass of a preview or auto-save in progress turns to the arrow; its owner still
    // takes it back.
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
}

void MainWindow::preview()
{
    if (cameraFree() && !m_playing) {
        previewFrom(1);
    }
}

void MainWindow::previewFrom(int row)
{
    for (; row < m_selection->rowCount(); ++row) {
        m_selection->setClickIndex(row);
        if (m_selection->isChecked(row)) {
            break;
        }
    }
    if (row >= m_selection->rowCount() || m_quitting) {
        return;
    }
    auto cursor = std::make_shared<BusyCursor>();
    const QString entry = m_selection->text(row);
    const WebCopyItem item =
        previewItem(m_profile.address, entry, m_folders.cache, m_snapshotModeBox->isChecked());
    fetchPreview(item, entry, [this, row, entry, cursor](const PreviewRun& run) {
        // A cancelled transfer leaves an earlier preview in place, which is not what was asked for.
        if (run.cancelled || !run.ok) {
            return;
        }
        cursor->arrow();
        if (m_snapshotModeBox->isChecked()) {
            const QString picture = m_folders.cache + PreviewPictureName;
            if (QFileInfo::exists(picture)) {
                showPicture(row);
            }
            return;
        }
        const QString video = m_folders.cache + PreviewVideoName;
        if (!QFileInfo::exists(video)) {
            previewFrom(row + 1);
            return;
        }
        // The next row follows the player's end; one message for a Play without a player, not one
        // for every ticked row.
        m_playing = row;
        if (!m_shell->open(video, QFileInfo(entry).fileName())) {
            m_playing.reset();
        }
    });
}

void MainWindow::fetchPreview(const WebCopyItem& item, const QString& entry,
                              const std::function<void(const PreviewRun&)>& then)
{
    // An older preview must never be shown as this one: gone before the fetch, whatever its end.
    QFile::remove(m_folders.cache + PreviewPictureName);
    QFile::remove(m_folders.cache + PreviewVideoName);
    TransferJob* job = startFetch(*m_engine, cameraRequest(), item);
    // In a dialog of its own that closes at the end: a failure is said in a message, and a
    // download's failures, with their Retry failed, stay on show in the download's dialog.
    m_previewProgress->follow(job, {{entry}, {}, true});
    connect(job, &TransferJob::finished, this, [this, job, item, entry, then](bool cancelled) {
        if (m_quitting) {
            return;
        }
        guarded([&] {
            const FetchResult fetched = fetchResultOf(*job);
            const PreviewRun run{cancelled, fetched.ok, failureText(fetched)};
            if (!cancelled && !fetched.ok) {
                logAutoSave(u"the preview of %1 failed: %2"_s.arg(entry, fetched.error));
            }
            if (!run.ok) {
                // The file is gone, so this empties the view: it must not show the older picture either.
                m_pictureView->loadFromFileJpeg(m_folders.cache + PreviewPictureName);
                m_pictureView->update();
            }
            if (!run.cancelled && !run.ok) {
                const QString reason =
                    isRejected(item) ? tr("its address would leave the camera") : run.error;
                m_messages->error(this, tr("The preview of %1 could not be fetched: %2").arg(entry, reason));
            }
            then(run);
        });
    });
}

void MainWindow::showPicture(int row)
{
    m_pictureView->loadFromFileJpeg(m_folders.cache + PreviewPictureName);
    m_pictureView->setCaption(pictureCaption(row));
    m_pictureView->setVisible(true);
    m_pictureView->repaint();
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
    const auto busy = std::make_shared<BusyCursor>();
    bool found = false;
    for (int looked = 0; looked < rows - 1; ++looked) {
        if (m_selection->isChecked(row)) {
            found = true;
            break;
        }
        row = following(row);
    }
    m_selection->setClickIndex(row);
    if (!found || !cameraFree()) {
        return;
    }
    const WebCopyItem item = previewItem(m_profile.address, m_selection->text(row), m_folders.cache,
                                         m_snapshotModeBox->isChecked());
    fetchPreview(item, m_selection->text(row), [this, row, busy](const PreviewRun& run) {
        if (!run.cancelled && run.ok) {
            // In video mode no picture arrived: the view is then empty rather than showing an older one.
            showPicture(row);
        }
    });
}

} // namespace camsd
