#pragma once
// The main window: every control and its layout, start-up and close; the view of the controllers
// that own the listing, the transfers, the auto-save and the export.
#include "app/autosavecontroller.h"
#include "app/exportcontroller.h"
#include "app/listingcontroller.h"
#include "app/placement.h"
#include "app/transfercontroller.h"
#include "app/windowlog.h"
#include "automation/camerasession.h"
#include "common/daykey.h"
#include "platform/browserpane.h"
#include "platform/messageboxes.h"
#include "platform/shell.h"
#include "settings/folders.h"
#include "settings/keyring.h"
#include "settings/settings.h"

#include <QPointer>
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
class QUrl;

namespace camsd {

struct AutoClearReport;
class DirectoryEdit;
class GapCheckBox;
class GradientLabel;
class HtmlCheckList;
class KeyringOption;
class PictureView;
class ProgressDialog;
class SelectionModel;
class TimelineStrip;

// What the window needs of the world: made by main() for real, by tests with fakes.
struct WindowServices
{
    std::unique_ptr<BrowserPane> listing; // the camera's pages and the card's listing
    std::unique_ptr<BrowserPane> live;    // the live picture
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

class MainWindow : public QWidget,
                   private ListingView,
                   private TransferView,
                   private AutoSaveView,
                   private ExportView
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
    void onAutoSaveTimer();

    // 1 once an auto-save run could not fetch its index or failed to save a file; main() ends
    // the program with it.
    int exitStatus() const { return m_autoSave->exitStatus(); }
    // The line under the list that says why it is empty; empty when there is nothing to say.
    QString listNote() const;
    // The day the next auto-save run saves: yesterday, as of start or the last arming tick.
    const QString& autoSaveDay() const { return m_autoSave->day(); }
    // From the auto-save's start until its end, the question and the batch included.
    bool autoSaveInProgress() const { return m_autoSave->inProgress(); }
    // Nothing of a click or an auto-save is left to come: no run, no wait for the folder, no
    // player whose end starts the next preview.
    bool idle() const { return m_transfers->idle(); }
    // The profile of the camera and the folder, as the settings and the fields give it.
    const CameraProfile& profile() const { return m_session->profile(); }

    // A listing page's index is being fetched.
    bool listingInProgress() const { return m_listing->inProgress(); }
    MessageBoxes& messages() const { return *m_messages; }
    const ProgramFolders& folders() const { return m_folders; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The controls, by the part of the window they lie in (each filled by its build step).
    struct Panes
    {
        QFrame* listingFrame = nullptr;
        BrowserPane* listingPane = nullptr;
        PictureView* pictureView = nullptr;
        QPushButton* nextPictureButton = nullptr; // "next", inside the picture view
        QFrame* liveFrame = nullptr;
        BrowserPane* livePane = nullptr;
    };
    struct ListArea
    {
        HtmlCheckList* recordingList = nullptr;
        SelectionModel* selection = nullptr; // recordingList's rows; also ClickIndex and AnchorIndex
        TimelineStrip* timeline = nullptr;   // over the list's lower part, showing its rows
        QLabel* note = nullptr;              // under the list, while there is something to say
        QPushButton* openFolderButton = nullptr;
        QMenu* menu = nullptr;
        QAction* exportAction = nullptr; // "Export ticked as one video..." in menu
    };
    struct Options
    {
        QCheckBox* autoSaveBox = nullptr;
        GapCheckBox* autoClearBox = nullptr;
        QSpinBox* clearDaysField = nullptr;
        QCheckBox* autoCloseBox = nullptr;
        QCheckBox* snapshotModeBox = nullptr;
        QCheckBox* keyringBox = nullptr;
        QFrame* creditFrame = nullptr;
        GradientLabel* creditLabel = nullptr;
    };
    struct Fields
    {
        DirectoryEdit* folderField = nullptr;
        QLineEdit* addressField = nullptr;
        QLineEdit* userField = nullptr;
        QLineEdit* passwordField = nullptr;
    };
    struct Buttons
    {
        QPushButton* downloadButton = nullptr;
        QPushButton* previewButton = nullptr;
        QPushButton* showCardButton = nullptr;
        QPushButton* showCameraButton = nullptr;
    };
    struct Dialogs
    {
        ProgressDialog* progress = nullptr;
        // A preview's own, closed at its end: a download's failures, and Retry failed, stay in progress.
        ProgressDialog* previewProgress = nullptr;
        QPointer<QDialog> exportProgress;
    };

    // Start-up and close (mainwindow.cpp).
    void initialise();
    void loadSettings();
    void storeSettings();
    // Each field writes its value into m_settings as it changes, from the values it holds now on.
    void bindSettings();
    // Asks whether to trust the camera at url that showed certificate (PEM or a pane's); a
    // trusted camera's key is kept in the settings at once. answer(true) when trusted.
    void trustCamera(const QUrl& url, const QSslCertificate& certificate,
                     const std::function<void(bool)>& answer) override;
    void updatePreviewCaption();
    void showCredits();
    // Cancels whatever runs; the window closes once the session is idle.
    void stopAndQuit();
    void onCancelled();
    // False when the clean-up stopped with an error.
    // Clears the old day folders when the box is ticked, then whenDone, unless the clear could
    // not run at all: that is looked into first.
    void runAutoClear(const std::function<void()>& whenDone);
    void showCleared(const AutoClearReport& report);
    void armAutoSave();

    // Camera pages and the list.
    void showCard();
    void showCamera();
    void onRowPressed(Qt::KeyboardModifiers modifiers);
    // A drag over the day's timeline: its recordings are ticked as if each were clicked.
    void tickSpan(const QList<int>& rows);
    // The snapshot view's line for row: its file name and its place among the ticked rows.
    QString pictureCaption(int row) const;

    // The login for the camera: the one typed into a login dialog this session, else the fields'.
    Login cameraLogin() const;
    // The profile again from the fields, after an edit.
    void refreshProfile();
    void useTypedLogin(const Login& login);

    // Building (mainwindow_build.cpp).
    void buildControls();
    void buildViewArea();
    void buildListArea();
    void buildOptions();
    void buildFields();
    void buildButtons();
    void buildDialogs();
    void fieldLabel(QWidget* field, const QString& objectName, const QString& text, bool leftOfField);
    // Over what a click acts on; text fields keep their text cursor.
    void showPointingHand();
    // The described colours, each where it keeps text readable on the desktop's palette.
    void applyColours();
    // The described fonts, grown with a desktop font larger than usual.
    void applyFonts();
    // Gives every control a name that screen readers announce: its caption, label or hint.
    void nameControls();
    void bindHandlers();
    void bindRuns();
    void layOut();

    // The view of the controllers (mainwindow_view.cpp).
    bool snapshotMode() const override;
    QString snapshotModeCaption() const override;
    void showEntries(const QStringList& entries) override;
    void setListNote(const QString& text) override;
    void report(const Error& error) override;
    void showError(const QString& text) override;
    void showInfo(const QString& text) override;
    void showFolderText(const QString& folder) override;
    void showSaved(const QString& note) override;
    void clearSavedNote() override;
    void follow(RunDialog dialog, EngineJob* job, const ShownRun& shown) override;
    void showPicture(int row) override;
    void clearPicture() override;
    void closeWindow() override;
    bool autoClose() const override;
    bool readingPassword() const override;
    QString addressFieldName() const override;
    void tickAll() override;
    void followDaySave(EngineJob* job, const QStringList& entries, bool closeAtEnd) override;
    void ask(const QString& question, std::chrono::seconds answerYesAfter,
             std::function<void(MessageBoxes::Answer)> answer) override;
    void notify(const QString& text) override;
    bool cameraBusy() const override;
    QStringList tickedEntries() const override;

    // The export's view (mainwindow_export.cpp).
    void setUpExport();
    // The recordings list's menu at a point on the screen.
    void showRecordingMenu(const QPoint& globalAt);
    void askExportFile(const QString& suggested, std::function<void(const QString&)> chosen) override;
    void showExportProgress(std::function<void()> cancel) override;
    void exportProgress(int permille, const QString& name) override;
    void hideExportProgress() override;

    Panes m_panes;
    ListArea m_list;
    Options m_options;
    Fields m_fields;
    Buttons m_buttons;
    Dialogs m_dialogs;
    KeyringOption* m_keyringOption = nullptr;
    Placement m_placement;

    std::unique_ptr<MessageBoxes> m_messages;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Shell> m_shell;
    ProgramFolders m_folders;
    QString m_creditAddress;
    TransferLimits m_limits;
    std::function<void(const QString&)> m_notify;
    // camsd.log in the state folder; a line it cannot write is said under the list.
    WindowLog m_log;

    CameraSession* m_session = nullptr;
    ListingController* m_listing = nullptr;
    TransferController* m_transfers = nullptr;
    AutoSaveController* m_autoSave = nullptr;
    ExportController* m_export = nullptr;

    Settings m_settings; // what the fields show, and the trust in an HTTPS camera's certificate
    std::optional<Login> m_typedLogin;
    bool m_askingToQuit = false;
};

} // namespace camsd
