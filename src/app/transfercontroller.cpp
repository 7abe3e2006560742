#include "app/transfercontroller.h"

#include "app/windowlog.h"
#include "catalogue/selection.h"
#include "common/cardnames.h"
#include "common/filenames.h"
#include "platform/busycursor.h"
#include "platform/causetext.h"
#include "platform/shell.h"
#include "transfer/batch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

TransferController::TransferController(TransferView& view, CameraSession& session, SelectionModel& rows,
                                       Shell& shell, const WindowLog& log, QString cacheFolder,
                                       QObject* parent)
    : QObject(parent), m_view(view), m_session(session), m_rows(rows), m_shell(shell), m_log(log),
      m_cacheFolder(std::move(cacheFolder))
{
    connect(&m_session, &CameraSession::runFinished, this, &TransferController::releaseWhenIdle);
    connect(&m_shell, &Shell::playerEnded, this, [this] {
        if (const std::optional<int> row = std::exchange(m_playing, std::nullopt)) {
            previewFrom(*row + 1);
        }
    });
}

void TransferController::withDownloadFolder(const std::function<void(const FolderHold&)>& then)
{
    m_folderWait = m_session.holdFolder(LockPolicy::Retry);
    // Another run (camsd-cli from a timer, say) writes there: two writers would spoil each other's
    // partial files.
    connect(m_folderWait, &FolderLockJob::waiting, this, [this] {
        m_waitingForLock = true;
        m_view.setListNote(tr("Waiting for another run to finish saving into %1 ...")
                               .arg(QDir::toNativeSeparators(m_session.profile().folder)));
    });
    connect(m_folderWait, &FolderLockJob::finished, this, [this, then](const FolderHold& hold) {
        if (std::exchange(m_waitingForLock, false)) {
            m_view.setListNote({});
        }
        then(hold);
    });
}

void TransferController::cancelWait()
{
    if (m_folderWait) {
        m_folderWait->cancel();
    }
}

bool TransferController::cameraOwned() const
{
    if (m_session.busy() || m_autoSaving) {
        return true;
    }
    // Finished, it is only on its way out.
    const FolderLockJob* wait = m_folderWait.data();
    return wait != nullptr && !wait->isFinished();
}

bool TransferController::idle() const
{
    return !cameraOwned() && !m_playing;
}

bool TransferController::cameraFree()
{
    if (m_quitting) {
        return false;
    }
    if (cameraOwned()) {
        // A click is not kept for later: the run it waited for could end long after it meant anything.
        m_view.setListNote(tr("Busy: a download is running. Wait for its end, or cancel it."));
        return false;
    }
    return true;
}

void TransferController::quit()
{
    m_quitting = true;
    m_playing.reset();
    cancelWait();
}

void TransferController::cancelAll()
{
    m_session.cancelAll();
    releaseWhenIdle();
}

void TransferController::releaseWhenIdle()
{
    const bool busy = m_session.busy();
    if (!busy && !m_autoSaving) {
        m_session.releaseFolder();
    }
    if (m_quitting && !busy) {
        m_view.closeWindow();
    }
}

void TransferController::download()
{
    if (!cameraFree()) {
        return;
    }
    m_view.showFolderText(m_session.profile().folder);
    withDownloadFolder([this](const FolderHold& hold) {
        if (hold.state == LockState::Failed) {
            m_view.showError(errorText(hold.error));
        } else if (hold.state == LockState::Held && !m_quitting) {
            QStringList entries;
            for (const int row : m_rows.checkedRows()) {
                entries.append(m_rows.text(row));
            }
            // The list shows the day's whole index: what it names after a recording tells that it ended.
            QStringList listed;
            for (int row = 0; row < m_rows.rowCount(); ++row) {
                listed.append(m_rows.text(row));
            }
            startDownload(saveItems(m_session.profile(), entries, {{}, listed, {}, {}}));
        }
    });
}

void TransferController::startDownload(const QList<SaveItem>& items)
{
    // The word on the run before is no longer news.
    m_view.clearSavedNote();
    ShownRun shown;
    for (const SaveItem& item : items) {
        shown.entries.append(item.entry);
        shown.refusals.append(item.refusal);
    }
    // Also without items: the dialog of the empty run opens and closes. A download folder the
    // user named that is not there is not made here, as the auto-save does not make it.
    SaveJob* job = m_session.save({items, 0, true});
    m_retryOffered = true;
    m_view.follow(RunDialog::Download, job, shown);
    connect(job, &SaveJob::finished, this, &TransferController::onDownloadFinished);
}

void TransferController::retryFailed(const QList<int>& items)
{
    if (!m_retryOffered || !m_lastDownload || !cameraFree()) {
        return;
    }
    withDownloadFolder([this, items](const FolderHold& hold) {
        if (hold.state == LockState::Failed) {
            m_view.showError(errorText(hold.error));
        } else if (hold.state == LockState::Held && !m_quitting) {
            retryHeld(items);
        }
    });
}

void TransferController::retryHeld(const QList<int>& items)
{
    QList<SaveItem> again;
    for (const int i : items) {
        again.append(m_lastDownload->items.value(i));
        again.last().refusal.clear();
    }
    startDownload(again);
}

QString TransferController::folderNote(const QString& dayFolder, const QString& downloadFolder)
{
    const QString shown = QDir::toNativeSeparators(downloadFolder);
    const QFileInfo folder(downloadFolder);
    QString why;
    if (!folder.isAbsolute()) {
        why =
            tr("the download folder \"%1\" is not a full path. Choose it with the folder button.").arg(shown);
    } else if (!folder.isDir()) {
        // A share that is not mounted must not be replaced by a folder on the local disk.
        why = tr("the download folder %1 is not there, and camsd makes only its own default folder. "
                 "Connect its drive or share, or choose another folder.")
                  .arg(shown);
    } else if (!folder.isWritable()) {
        why = tr("the download folder %1 does not let you write in it.").arg(shown);
    } else {
        why = tr("something of that name is in the way in %1.").arg(shown);
    }
    return tr("%1 cannot be made: %2").arg(QDir::toNativeSeparators(dayFolder), why);
}

void TransferController::onDownloadFinished(const SaveReport& report)
{
    if (!report.folderError.isEmpty()) {
        // Nothing was requested. The core's words are kept for a closer look.
        m_log.append(report.folderError);
        QString dayFolder;
        for (const SaveItem& item : report.items) {
            if (!isRejected(item.item) && !QFileInfo(item.item.folder).isDir()) {
                dayFolder = item.item.folder;
                break;
            }
        }
        m_view.showError(tr("Cannot create \"%1\" !").arg(dayFolder));
        m_view.setListNote(folderNote(dayFolder, m_session.profile().folder));
        return;
    }
    for (qsizetype i = 0; i < report.results.size(); ++i) {
        if (!report.results[i].ok) {
            // The dialog words the cause; the transport's own words are kept for a closer look.
            m_log.append(
                u"failed %1: %2"_s.arg(printableText(report.items.value(i).entry), report.results[i].error));
        }
    }
    const bool complete = !report.cancelled && report.failed == 0 && report.saved > 0;
    QString folder;
    for (const SaveItem& item : report.items) {
        folder =
            folder.isEmpty() || folder == item.item.folder ? item.item.folder : m_session.profile().folder;
    }
    m_lastDownload = report;
    if (complete) {
        m_savedFolder = folder;
        m_view.showSaved(
            tr("%1 saved in %2").arg(m_lastDownload->saved).arg(QDir::toNativeSeparators(folder)));
    } else if (report.cancelled) {
        // The dialog has closed: what the run left is said here.
        m_view.setListNote(tr("Cancelled: %n saved in %1", nullptr, m_lastDownload->saved)
                               .arg(QDir::toNativeSeparators(folder)));
    }
}

void TransferController::showSavedFolder()
{
    m_shell.showFolder(m_savedFolder);
}

bool TransferController::previewable(int row) const
{
    return m_rows.isChecked(row) &&
           !(m_view.snapshotMode() && m_rows.text(row).endsWith(u".avi"_s, Qt::CaseInsensitive));
}

void TransferController::preview()
{
    if (!cameraFree() || m_playing) {
        return;
    }
    bool any = false;
    for (int row = 1; row < m_rows.rowCount() && !any; ++row) {
        any = previewable(row);
    }
    // The list an auto-save filled holds the day's videos whatever the mode.
    if (!any && !m_rows.checkedRows().isEmpty()) {
        m_view.setListNote(tr("\"%1\" is ticked, and no ticked row is a picture: untick \"%1\" to play "
                              "the videos.")
                               .arg(m_view.snapshotModeCaption()));
        return;
    }
    previewFrom(1);
}

void TransferController::previewFrom(int row)
{
    for (; row < m_rows.rowCount(); ++row) {
        m_rows.setClickIndex(row);
        if (previewable(row)) {
            break;
        }
    }
    if (row >= m_rows.rowCount() || m_quitting) {
        return;
    }
    auto cursor = std::make_shared<BusyCursor>();
    const QString entry = m_rows.text(row);
    fetchPreview(entry, [this, row, entry, cursor](const PreviewEnd& end) {
        // A cancelled transfer leaves an earlier preview in place, which is not what was asked for.
        if (!end.cancelled && end.ok) {
            cursor->arrow();
            onPreviewFetched(row, entry);
        }
    });
}

void TransferController::onPreviewFetched(int row, const QString& entry)
{
    if (m_view.snapshotMode()) {
        if (QFileInfo::exists(m_cacheFolder + PreviewPictureName)) {
            m_view.showPicture(row);
        }
        return;
    }
    const QString video = m_cacheFolder + PreviewVideoName;
    if (!QFileInfo::exists(video)) {
        previewFrom(row + 1);
        return;
    }
    // The next row follows the player's end; one message for a Play without a player, not one
    // for every ticked row.
    m_playing = row;
    if (!m_shell.open(video, QFileInfo(entry).fileName())) {
        m_playing.reset();
    }
}

void TransferController::fetchPreview(const QString& entry,
                                      const std::function<void(const PreviewEnd&)>& then)
{
    // An older preview must never be shown as this one: gone before the fetch, whatever its end.
    QFile::remove(m_cacheFolder + PreviewPictureName);
    QFile::remove(m_cacheFolder + PreviewVideoName);
    FetchJob* job = m_session.fetchPreview(entry, m_cacheFolder, m_view.snapshotMode());
    // In a dialog of its own that closes at the end: a failure is said in a message, and a
    // download's failures, with their Retry failed, stay on show in the download's dialog.
    m_view.follow(RunDialog::Preview, job, {{entry}, {}, true});
    connect(job, &FetchJob::finished, this, [this, entry, then](const Fetched& end) {
        if (m_quitting) {
            return;
        }
        const FetchResult& fetched = end.fetch;
        const bool cancelled = end.cancelled;
        if (!fetched.ok) {
            // The file is gone, so this empties the view: it must not show the older picture either.
            m_view.clearPicture();
        }
        if (!cancelled && !fetched.ok) {
            m_log.append(u"the preview of %1 failed: %2"_s.arg(entry, fetched.error));
            const QString reason =
                end.refused ? tr("its address would leave the camera") : failureText(fetched);
            m_view.showError(tr("The preview of %1 could not be fetched: %2").arg(entry, reason));
        }
        then({cancelled, fetched.ok});
    });
}

void TransferController::showNextPicture()
{
    const int rows = m_rows.rowCount();
    // Also when the list was rebuilt shorter since ClickIndex was set.
    const auto following = [rows](int row) { return row + 1 >= rows || row + 1 < 1 ? 1 : row + 1; };
    int row = following(m_rows.clickIndex());
    const auto busy = std::make_shared<BusyCursor>();
    bool found = false;
    for (int looked = 0; looked < rows - 1; ++looked) {
        if (previewable(row)) {
            found = true;
            break;
        }
        row = following(row);
    }
    m_rows.setClickIndex(row);
    if (!found || !cameraFree()) {
        return;
    }
    fetchPreview(m_rows.text(row), [this, row, busy](const PreviewEnd& end) {
        if (!end.cancelled && end.ok) {
            // In video mode no picture arrived: the view is then empty rather than showing an older one.
            m_view.showPicture(row);
        }
    });
}

} // namespace camsd
