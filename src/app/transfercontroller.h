#pragma once
// The window's runs of the session: Download, Retry failed, Play and "next", and the download
// folder's lock they take; which of them has the camera, and the end of all of them at a quit.
#include "automation/camerasession.h"
#include "platform/progressdialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace camsd {

class SelectionModel;
class Shell;
class WindowLog;

// The window's two progress dialogs: a download's keeps its failures for Retry failed, a preview's
// closes at the end.
enum class RunDialog { Download, Preview };

// What the transfers need of the window.
class TransferView
{
public:
    virtual ~TransferView() = default;
    virtual bool snapshotMode() const = 0;
    virtual QString snapshotModeCaption() const = 0;
    virtual void setListNote(const QString& text) = 0;
    virtual void showError(const QString& text) = 0;
    // The download folder field shows folder, completed as the run uses it.
    virtual void showFolderText(const QString& folder) = 0;
    // The note under the list says where a complete download saved its files, with "Open folder".
    virtual void showSaved(const QString& note) = 0;
    // That note is no longer news: it goes, and any other note stays.
    virtual void clearSavedNote() = 0;
    virtual void follow(RunDialog dialog, EngineJob* job, const ShownRun& shown) = 0;
    // The snapshot view shows the preview picture for row; clearPicture empties it.
    virtual void showPicture(int row) = 0;
    virtual void clearPicture() = 0;
    virtual void closeWindow() = 0;
};

class TransferController final : public QObject
{
    Q_OBJECT
public:
    // Previews go into cacheFolder.
    TransferController(TransferView& view, CameraSession& session, SelectionModel& rows, Shell& shell,
                       const WindowLog& log, QString cacheFolder, QObject* parent = nullptr);

    void download();
    // A new run of the failed items of the download run last ended, when its dialog offers it.
    void retryFailed(const QList<int>& items);
    // Play from the first ticked row on, a player after another.
    void preview();
    void showNextPicture();
    void showSavedFolder();

    // Takes the lock of the download folder for the session, then then(hold); while another run
    // holds it, the note under the list says so and it is tried again in a moment.
    void withDownloadFolder(const std::function<void(const FolderHold&)>& then);
    // Stops waiting for the download folder.
    void cancelWait();
    // The lock goes once nothing runs; at a quit, the window closes once the session is idle.
    void releaseWhenIdle();
    // A run, the auto-save or the wait for the download folder has the camera.
    bool cameraOwned() const;
    // Nothing of a click is left to come: no run, no wait, no player whose end starts the next.
    bool idle() const;
    // An auto-save owns the camera from its start to its end.
    void setAutoSaving(bool running) { m_autoSaving = running; }
    // The dialog shows a run whose failures are not a Download's to retry.
    void withdrawRetry() { m_retryOffered = false; }

    // The note that says why dayFolder could not be made below downloadFolder: the same for a
    // Download and the auto-save.
    static QString folderNote(const QString& dayFolder, const QString& downloadFolder);

    // The window is closing: no click starts anything, the wait and the player's next row end.
    void quit();
    // Cancels every run of the session: the window's downloads, previews and index.
    void cancelAll();
    bool quitting() const { return m_quitting; }

private:
    struct PreviewEnd
    {
        bool cancelled = false;
        bool ok = false; // the file arrived
    };
    // Whether a click may use the camera now: not while a run owns it, which the note then says.
    bool cameraFree();
    // Saves items as one run with the dialog.
    void startDownload(const QList<SaveItem>& items);
    void retryHeld(const QList<int>& items);
    void onDownloadFinished(const SaveReport& report);
    // A ticked row the preview shows: in snapshot mode, not a video, whose file would show as a
    // blank picture under the video's name.
    bool previewable(int row) const;
    // Play from row on: the first ticked row's preview, then, once its player ended, the next.
    void previewFrom(int row);
    void onPreviewFetched(int row, const QString& entry);
    // Fetches the preview of entry as a job of its own, after removing the older preview files;
    // a failed fetch is reported naming the entry and the reason. then follows the job's end.
    void fetchPreview(const QString& entry, const std::function<void(const PreviewEnd&)>& then);

    TransferView& m_view;
    CameraSession& m_session;
    SelectionModel& m_rows;
    Shell& m_shell;
    const WindowLog& m_log;
    QString m_cacheFolder;
    QPointer<FolderLockJob> m_folderWait;
    bool m_waitingForLock = false; // the list's note says so
    bool m_autoSaving = false;
    bool m_quitting = false;
    std::optional<int> m_playing; // the row whose video the player shows
    // The download run that ended last, for Retry failed.
    std::optional<SaveReport> m_lastDownload;
    bool m_retryOffered = false; // the download dialog shows a Download's failures
    QString m_savedFolder;       // where the last complete download saved its files
};

} // namespace camsd
