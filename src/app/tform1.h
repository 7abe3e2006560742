#pragma once
// The main window: every control, the values its handlers share, start-up and close.
#include "common/daykey.h"
#include "catalogue/selection.h"
#include "platform/browserpane.h"
#include "platform/checklist.h"
#include "platform/directoryedit.h"
#include "platform/gapcheckbox.h"
#include "platform/gradientlabel.h"
#include "platform/messageboxes.h"
#include "platform/pictureview.h"
#include "platform/shell.h"
#include "transfer/batch.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace camsd {

class ProgressDialog;
class WebCopy;
struct WebCopyItem;
struct PreviewRun; // how a preview's own run ended

// What the window needs of the world: made by main() for real, by tests with fakes.
struct FormServices
{
    std::unique_ptr<BrowserPane> listing; // becomes WebBrowser1
    std::unique_ptr<BrowserPane> live;    // becomes WebBrowser2
    std::unique_ptr<MessageBoxes> messages;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Shell> shell; // opens a video preview with the desktop's player
    QString programFolder;        // settings, index copy and preview files live here
    QString creditAddress;        // the credit label's hint and the page its click loads
};

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Builds every control, then runs FormCreate; the caller shows the window.
    explicit TForm1(FormServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    // The view area, from back to front.
    QFrame* Panel1 = nullptr;
    BrowserPane* WebBrowser1 = nullptr;
    PictureView* ImageEnView1 = nullptr;
    QPushButton* AdvGlowButton3 = nullptr; // "next", inside the picture view
    QFrame* AdvPanel1 = nullptr;
    BrowserPane* WebBrowser2 = nullptr;

    HtmlCheckList* HTMLCheckList1 = nullptr;
    SelectionModel* Selection = nullptr; // HTMLCheckList1's rows; also ClickIndex and AnchorIndex
    QCheckBox* Auto_save_checkbox = nullptr;
    GapCheckBox* Clear_AdvCheckBox = nullptr;
    QSpinBox* Clear_AdvSpinEdit = nullptr;
    QCheckBox* Close_CheckBox = nullptr;
    QFrame* Panel2 = nullptr;
    GradientLabel* GradientLabel1 = nullptr;
    DirectoryEdit* AdvDirectoryEdit1 = nullptr;
    QLineEdit* IPURL_AdvEdit = nullptr;
    QLineEdit* User_AdvEdit = nullptr;
    QLineEdit* PW_AdvEdit = nullptr;
    QCheckBox* AVIJPG_Checkbox = nullptr;
    QPushButton* Download_AdvGlowButton = nullptr;
    QPushButton* Play_AdvGlowButton = nullptr;
    QPushButton* Show_AdvGlowButton = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;
    QPushButton* AdvGlowButton2 = nullptr; // never shown: the auto-save run
    QStringList Memo1;                     // page lines of the listing page in work

    WebCopy* WebCopy1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* auto_Timer = nullptr;

    // Values the handlers share.
    QString WorkDir; // the program folder, with a trailing '/'
    QString CamURL;
    QString TodayKey;
    QString YesterdayKey;
    QString ClearKey;
    QString AutoDayKey;
    QString DayDir;
    bool TransferDone = false;
    bool TransferCancelled = false;
    bool AutoRunActive = false;

    // Start-up and close.
    void FormCreate();
    void FormClose();
    void RW_Ini(bool read_ini);
    void AVIJPG_CheckboxClick();
    void GradientLabel1Click();

    // Camera pages.
    void Show_AdvGlowButtonClick();
    void AdvGlowButton1Click();
    bool getHTMLCode(BrowserPane& WebBrowser, QStringList& ACode);
    void WebBrowser1DocumentComplete();
    void LoadDayIndex();
    // Replaces the list's rows by "Select all" and the entries; Download and Play wait for a tick.
    void showEntries(const QStringList& entries);

    // The selection list.
    void HTMLCheckList1CheckClick(int Index);
    void HTMLCheckList1MouseDown(Qt::KeyboardModifiers Shift);

    // Transfers (tform1_transfer.cpp).
    void Download_AdvGlowButtonClick();
    void WebCopy1FileDone(int idx, bool ok, const QString& error);
    void WebCopy1CopyCancel();
    void Play_AdvGlowButtonClick();
    void AdvGlowButton3Click();
    void Timer1Timer();

    // Automation (auto-clear here, auto-save in tform1_autosave.cpp).
    void Clear_AdvCheckBoxClick();
    void Auto_save_checkboxClick();
    void auto_TimerTimer();
    void AdvGlowButton2Click();

    // Runs a handler as the window's events do: an error shows its text in a message box and
    // the program goes on.
    void guarded(const std::function<void()>& handler);

    // 1 once an auto-save run could not fetch its index or failed to save a file; main() ends
    // the program with it.
    int exitStatus() const { return m_exitStatus; }
    // The login for the camera: the one typed into a login dialog this session, else the fields'.
    Login cameraLogin() const;
    // A request with the camera's login, for a run of the engine.
    TransferRequest cameraRequest(bool showDialog = false) const;
    // The line under the list that says why it is empty; empty when there is nothing to say.
    QString listNote() const;

    MessageBoxes& messages() const { return *messages_; }
    const Clock& clock() const { return *clock_; }
    const QString& programFolder() const { return programFolder_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Anchor { AllSides, TopRightBottom, RightBottom };
    struct Placement
    {
        QWidget* widget;
        QRect design; // at the design client size
        Anchor anchor;
    };

    void buildControls();
    void bindHandlers();
    // Wiring of the transfer and auto-save handlers, beside their definitions.
    void setUpTransfers();
    void setUpAutoSave();
    void fieldLabel(QWidget* field, const QString& objectName, const QString& text, bool leftOfField);
    void place(QWidget* widget, const QRect& design, Anchor anchor);
    void layOut();
    void useTypedLogin(const Login& login);
    void setListNote(const QString& text);
    // Hands the batch to the engine as one run with the dialog; entries are its row texts.
    void startDownload(const Batch& batch, const QStringList& entries);
    // Appends a line, with the time, to camsd.log in the program folder.
    void logAutoSave(const QString& line);
    void endAutoSave(const QString& why);
    // Fetches the preview of entry as a run of its own, after removing the older preview files;
    // a failed fetch is reported naming the entry and the reason.
    PreviewRun fetchPreview(const WebCopyItem& item, const QString& entry);

    template <typename Sender, typename Signal>
    void bindHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
    {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    }

    std::unique_ptr<MessageBoxes> messages_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Shell> shell_;
    QString programFolder_;
    QString creditAddress_;
    std::vector<Placement> placements_;
    // Counts listing pages; a run of WebBrowser1DocumentComplete whose page is no longer the
    // latest stops at its next wait.
    quint64 documentRun_ = 0;

    std::optional<Login> m_typedLogin;
    QLabel* m_listNote = nullptr;
    ProgressDialog* m_progress = nullptr;
    int m_exitStatus = 0;
    // Of the download run last started: its row texts and why each rejected entry was refused.
    QStringList m_runEntries;
    QStringList m_runRefusals;
    int m_autoSaved = 0;
    int m_autoFailed = 0;
};

} // namespace camsd
