#pragma once
// The main window: every control, the values its handlers share, start-up and close.
#include "app/placement.h"
#include "automation/camerasession.h"
#include "automation/dayfetch.h"
#include "automation/folderlock.h"
#include "catalogue/listing.h"
#include "catalogue/selection.h"
#include "common/daykey.h"
#include "platform/browserpane.h"
#include "platform/checklist.h"
#include "platform/directoryedit.h"
#include "platform/gapcheckbox.h"
#include "platform/gradientlabel.h"
#include "platform/messageboxes.h"
#include "platform/pictureview.h"
#include "platform/shell.h"
#include "platform/timelinestrip.h"
#include "settings/folders.h"
#include "settings/keyring.h"
#include "transfer/batch.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSslCertificate;
class QTimer;

namespace camsd {

class ExportRun;
class KeyringOption;
class ProgressDialog;
struct ExportOutcome;
struct ExportPlan;
struct Settings;
struct DaySaveReport;
struct PreviewRun; // how a preview's own run ended

// What the window needs of the world: made by main() for real, by tests with fakes.
struct WindowServices
{
    std::unique_ptr<BrowserPane> listing; // becomes m_listingPane
    std::unique_ptr<BrowserPane> live;    // becomes m_livePane
    std::unique_ptr<MessageBoxes> messages;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Shell> shell; // opens a video preview with the desktop's player
    ProgramFolders folders;       // settings; index copy and preview files; camsd.log
    QString creditAddress;        // the credit label's hint and the page its click loads
    TransferLimits limits;        // of every transfer: pauses, time-outs, the speed rule
    // Where the password may be kept instead of the settings file; unset: nowhere.
    std::unique_ptr<Keyring> keyring;
    // Says a failure on the desktop, where it is seen with the window gone; unset: nowhere.
    std::function<void(const QString&)> notify;
};

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds every control, then runs initialise; the caller shows the window.
    explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the window's events run; tests call them as the events would.
    void onListingLoaded();
    void loadDayIndex();
    void onRowChecked(int index);
    void download();
    void preview();
    void showNextPicture();
    void onAutoSaveTimer();
    void runAutoSave();

    // Runs a handler as the window's events do: an error shows its text in a message box and
    // the program goes on.
    void guarded(const std::function<void()>& handler);

    // 1 once an auto-save run could not fetch its index or failed to save a file; main() ends
    // the program with it.
    int exitStatus() const { return m_exitStatus; }
    // The line under the list that says why it is empty; empty when there is nothing to say.
    QString listNote() const;
    // The day the next auto-save run saves: yesterday, as of start or the last arming tick.
    const QString& autoSaveDay() const { return m_yesterdayKey; }
    // From the auto-save's start until its end, the question and the batch included.
    bool autoSaveInProgress() const { return m_autoSave != nullptr; }
    // Nothing of a click or an auto-save is left to come: no run, no wait for the folder, no
    // player whose end starts the next preview.
    bool idle() const;
    // The profile of the camera and the folder, as the settings and the fields give it.
    const CameraProfile& profile() const { return m_profile; }

    WebCopy& engine() const { return *m_engine; }
    // A listing page's index is being fetched.
    bool listingInProgress() const { return !m_indexFetch.isNull(); }
    MessageBoxes& messages() const { return *m_messages; }
    const ProgramFolders& folders() const { return m_folders; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class AutoSaveHooks;
    struct AutoSaveRun;

    // Start-up and close.
    void initialise();
    void loadSettings();
    void storeSettings();
    // Asks whether to trust the camera at url that showed certificate (PEM or a pane's); a
    // trusted camera's key is kept in the settings at once. answer(true) when trusted.
    void trustCamera(const QUrl& url, const QSslCertificate& certificate,
                     const std::function<void(bool)>& answer);
    Settings currentSettings() const;
    void updatePreviewCaption();
    void showCredits();

    // Camera pages.
    void showCard();
    void showCamera();
    bool capturePageLines(BrowserPane& pane, QStringList& lines);
    // Fetches the plan's index links from next on, one job each, then applies the plan.
    void fetchIndexLinks(const ListingPlan& plan, quint64 run, qsizetype next, const FetchResult& fetched);
    void applyListing(const ListingPlan& plan, const FetchResult& fetched, quint64 run);
    // Replaces the list's rows by "Select all" and the entries; Download and Play wait for a tick.
    void showEntries(const QStringList& entries);
    void onRowPressed(Qt::KeyboardModifiers modifiers);
    // A drag over the day's timeline: its recordings are ticked as if each were clicked.
    void tickSpan(const QList<int>& rows);

    // Transfers (mainwindow_transfer.cpp).
    void onCancelled();
    // A new run of the failed items of the download run last ended, with the fields' login.
    void retryFailed(const QList<int>& items);
    void showSavedFolder();
    // The snapshot view's line for row: its file name and its place among the ticked rows.
    QString pictureCaption(int row) const;

    // The export of the ticked recordings as one video (mainwindow_export.cpp).
    void setUpExport();
    // The recordings list's menu at a point on the screen.
    void showRecordingMenu(const QPoint& globalAt);
    // A ticked row is a video and nothing runs that the export must wait for.
    bool exportAllowed() const;
    struct TickedVideos
    {
        QStringList saved; // the local files of the ticked videos found in the download folder
        int unsaved = 0;   // ticked videos not found there
        QString day;       // of the first saved one
    };
    TickedVideos tickedVideos() const;
    // Asks for the file, then startExport.
    void exportTicked();
    void startExport(const QString& file);
    void onExportFinished(const ExportPlan& plan, const QString& target, const ExportOutcome& outcome);
    // Stops the export and waits for it, so that nothing half-written is left under its file.
    void stopExport();

    // Automation (auto-clear here, auto-save in mainwindow_autosave.cpp).
    void runAutoClear();
    void armAutoSave();

    // The login for the camera: the one typed into a login dialog this session, else the fields'.
    Login cameraLogin() const;
    // A request with the camera's login and the window's limits, for a run of the engine.
    TransferRequest cameraRequest() const;

    void buildControls();
    void buildViewArea();
    void buildListArea();
    void buildOptions();
    void buildFields();
    void buildButtons();
    // Over what a click acts on; text fields keep their text cursor.
    void showPointingHand();
    // The described colours, each where it keeps text readable on the desktop's palette.
    void applyColours();
    // The described fonts, grown with a desktop font larger than usual.
    void applyFonts();
    // Gives every control a name that screen readers announce: its caption, label or hint.
    void nameControls();
    void bindHandlers();
    // Wiring of the transfer and auto-save handlers, beside their definitions.
    void setUpTransfers();
    void setUpAutoSave();
    void fieldLabel(QWidget* field, const QString& objectName, const QString& text, bool leftOfField);
    void layOut();
    void useTypedLogin(const Login& login);
    void setListNote(const QString& text);
    // Takes the lock of the download folder for the session, then then(hold); while another run
    // holds it, the note under the list says so and it is tried again in a moment.
    void withDownloadFolder(const std::function<void(const FolderHold&)>& then);
    // A run, the auto-save or the wait for the download folder has the camera.
    bool cameraOwned() const;
    // Whether a click may use the camera now: not while a run owns it, which the note then says.
    bool cameraFree();
    void retryHeld(const QList<int>& items);
    void releaseFolderWhenIdle();
    // Cancels whatever runs; the window closes once the engine is idle.
    void stopAndQuit();
    // The profile again from the fields, after an edit.
    void refreshProfile();
    // Hands the batch to the engine as one run with the dialog; entries are its row texts.
    void startDownload(const Batch& batch, const QStringList& entries);
    struct DownloadRun
    {
        TransferRequest request;
        QStringList entries, refusals;
        QStringList createdFolders; // day folders the run made; removed again when left empty
        int saved = 0;
        int failed = 0;
    };
    void launchDownload(DownloadRun run);
    void onDownloadFinished(DownloadRun run, bool cancelled);
    // Play from row on: the first ticked row's preview, then, once its player ended, the next.
    void previewFrom(int row);
    void showPicture(int row);
    // Appends a line, with the time, to camsd.log in the state folder.
    void logAutoSave(const QString& line);
    void endAutoSave(const QString& why);
    void cancelAutoSave();
    void onAutoSaveFinished(const DaySaveReport& report);
    // Fetches the preview of entry as a job of its own, after removing the older preview files;
    // a failed fetch is reported naming the entry and the reason. then follows the job's end.
    void fetchPreview(const WebCopyItem& item, const QString& entry,
                      const std::function<void(const PreviewRun&)>& then);

    template <typename Sender, typename Signal>
    void bindHandler(Sender* sender, Signal signal, void (MainWindow::*handler)())
    {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    }

    // The view area, from back to front.
    QFrame* m_listingFrame = nullptr;
    BrowserPane* m_listingPane = nullptr;
    PictureView* m_pictureView = nullptr;
    QPushButton* m_nextPictureButton = nullptr; // "next", inside the picture view
    QFrame* m_liveFrame = nullptr;
    BrowserPane* m_livePane = nullptr;

    HtmlCheckList* m_recordingList = nullptr;
    SelectionModel* m_selection = nullptr; // m_recordingList's rows; also ClickIndex and AnchorIndex
    TimelineStrip* m_timeline = nullptr;   // over the list's lower part, showing its rows
    QCheckBox* m_autoSaveBox = nullptr;
    GapCheckBox* m_autoClearBox = nullptr;
    QSpinBox* m_clearDaysField = nullptr;
    QCheckBox* m_autoCloseBox = nullptr;
    QFrame* m_creditFrame = nullptr;
    GradientLabel* m_creditLabel = nullptr;
    DirectoryEdit* m_folderField = nullptr;
    QLineEdit* m_addressField = nullptr;
    QLineEdit* m_userField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QCheckBox* m_keyringBox = nullptr;
    KeyringOption* m_keyringOption = nullptr;
    QCheckBox* m_snapshotModeBox = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_showCardButton = nullptr;
    QPushButton* m_showCameraButton = nullptr;
    QStringList m_pageLines; // page lines of the listing page in work

    CameraSession* m_session = nullptr;
    CameraProfile m_profile;     // the session's, kept here for the window's own fetches
    TlsTrust m_tls;              // the settings' trust in an HTTPS camera's certificate
    WebCopy* m_engine = nullptr; // the session's
    QTimer* m_autoSaveTimer = nullptr;

    QString m_yesterdayKey;
    QString m_autoSaveDay; // of the auto-save run in progress or last started

    std::unique_ptr<MessageBoxes> m_messages;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Shell> m_shell;
    ProgramFolders m_folders;
    QString m_creditAddress;
    Placement m_placement;
    // Counts listing pages; a listing whose page is no longer the latest stops at its next step.
    quint64 m_documentRun = 0;
    QPointer<TransferJob> m_indexFetch; // of the latest listing page
    TransferLimits m_limits;

    // "/sd/", while Show SD's "/sd" is loading; set once that was not found and "/sd/" is tried.
    QString m_cardFallback;
    bool m_cardFallbackTried = false;
    std::optional<Login> m_typedLogin;
    QLabel* m_listNote = nullptr;
    ProgressDialog* m_progress = nullptr;
    // A preview's own, closed at its end: a download's failures, and Retry failed, stay in m_progress.
    ProgressDialog* m_previewProgress = nullptr;
    int m_exitStatus = 0;
    QPointer<FolderLockJob> m_folderWait;
    bool m_waitingForLock = false; // the list's note says so
    std::optional<int> m_playing;  // the row whose video the player shows
    bool m_quitting = false;       // the window closes once what runs has stopped
    bool m_askingToQuit = false;
    std::function<void(const QString&)> m_notify;
    // The download run that ended last, for Retry failed.
    std::optional<DownloadRun> m_lastDownload;
    // What Retry failed does for the run m_progress shows: a download retries its own failures.
    std::function<void(const QList<int>&)> m_retryShown;
    QString m_savedFolder; // where the last complete download saved its files
    QPushButton* m_openFolderButton = nullptr;
    std::shared_ptr<AutoSaveRun> m_autoSave; // in progress; shared: its type is the auto-save's own
    int m_autoSaved = 0;
    int m_autoFailed = 0;
    QMenu* m_recordingMenu = nullptr;
    QAction* m_exportAction = nullptr;   // "Export ticked as one video..." in m_recordingMenu
    std::unique_ptr<ExportRun> m_export; // in progress; stopped and waited for when it goes
    QPointer<QDialog> m_exportProgress;
};

} // namespace camsd
