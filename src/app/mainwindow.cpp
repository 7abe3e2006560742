#include "app/mainwindow.h"

#include "app/exportrun.h"
#include "app/keyringoption.h"
#include "app/windowsize.h"
#include "automation/autoclear.h"
#include "automation/dayfetch.h"
#include "camera/address.h"
#include "camera/pagelines.h"
#include "catalogue/dayindex.h"
#include "catalogue/listing.h"
#include "catalogue/selection.h"
#include "common/cardnames.h"
#include "common/paths.h"
#include "platform/causetext.h"
#include "platform/certificatetrust.h"
#include "platform/checklist.h"
#include "platform/desktopfont.h"
#include "platform/directoryedit.h"
#include "platform/gradientlabel.h"
#include "platform/ownpage.h"
#include "platform/palettecolours.h"
#include "platform/pictureview.h"
#include "platform/returnkey.h"
#include "platform/tickbox.h"
#include "settings/folders.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "transfer/webcopy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QSslCertificate>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The least the view area and the list keep when the window shrinks.
constexpr QSize MinimumPane{160, 120};
// The described colours; applyColours lets them give way to a dark palette.
const QColor WindowColour(192, 192, 192);
const QColor FieldColour(218, 218, 218);
const QColor NoteColour(0xa0, 0, 0);
const QColor LightNoteColour(255, 138, 128);

// The password field shows a '*' per character.
class StarPasswordStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QFrame* filledFrame(QWidget* parent, const QString& name, QWidget* content)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(frame);
    layout->addWidget(content);
    return frame;
}

// A plain control of the window: its name, caption, hint and place in the design.
struct ControlText
{
    QString name;
    QString text;
    QString hint;
    QRect design;
};

// A check box, line edit or button that moves with the window's right and bottom edges.
template <class Control> Control* newControl(QWidget* parent, Placement& placement, const ControlText& c)
{
    auto* control = new Control(c.text, parent);
    control->setObjectName(c.name);
    control->setToolTip(c.hint);
    placement.place(control, c.design, Anchor::RightBottom);
    return control;
}
} // namespace

MainWindow::MainWindow(WindowServices services, QWidget* parent)
    : QWidget(parent), m_messages(std::move(services.messages)), m_clock(std::move(services.clock)),
      m_shell(std::move(services.shell)), m_folders(std::move(services.folders)),
      m_creditAddress(services.creditAddress), m_limits(services.limits), m_notify(std::move(services.notify))
{
    if (!m_notify) {
        m_notify = [](const QString&) {};
    }
    setObjectName(u"Form1"_s);
    m_listingPane = services.listing.release();
    m_livePane = services.live.release();
    buildControls();
    bindHandlers();
    setUpTransfers();
    setUpAutoSave();
    setUpExport();
    m_keyringOption = new KeyringOption(
        std::move(services.keyring), {m_keyringBox, m_addressField, m_userField, m_passwordField},
        [this](const QString& text) { setListNote(text); }, [this] { guarded([this] { storeSettings(); }); },
        this);
    resize(m_placement.designSize());
    setMinimumSize(minimumWindowSize(m_placement.designSize(), m_placement.shownControls(), MinimumPane));
    guarded([this] { initialise(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::fieldLabel(QWidget* field, const QString& objectName, const QString& text, bool leftOfField)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(objectName);
    label->setBuddy(field);
    const QSize size = label->sizeHint();
    const QRect f = field->geometry();
    // "Directory" sits at the field's left, on its bottom edge; the others above its left end.
    const QRect design =
        leftOfField
            ? QRect(f.left() - 4 - size.width(), f.bottom() + 1 - size.height(), size.width(), size.height())
            : QRect(f.left(), f.top() - 2 - size.height(), size.width(), size.height());
    m_placement.place(label, design, Anchor::RightBottom);
}

void MainWindow::buildControls()
{
    setWindowTitle(tr("AVI/JPG download from Tarvonex IP-Cam's %1").arg(QStringLiteral(CAMSD_VERSION)));
    setAutoFillBackground(true);

    // Creation order is stacking order: each group lies in front of the ones before it.
    buildViewArea();
    buildListArea();
    buildOptions();
    buildFields();
    buildButtons();

    // The mode box lies over the view area's lower right corner, in front of all three panes.
    m_snapshotModeBox = newControl<QCheckBox>(
        this, m_placement,
        {u"AVIJPG_Checkbox"_s, tr("AVI or JPG"), tr("select videos or pictures"), {509, 663, 75, 20}});
    m_snapshotModeBox->raise();
    m_timeline->raise();
    m_listNote->raise();
    m_openFolderButton->raise();
    // The days field lies in the gap of the auto-clear box's caption.
    m_clearDaysField->raise();
    m_autoClearBox->setGapField(m_clearDaysField);
    // The theme's unticked boxes all but vanish on the window and on the camera's white page.
    for (QCheckBox* box : std::initializer_list<QCheckBox*>{m_autoSaveBox, m_autoClearBox, m_autoCloseBox,
                                                            m_snapshotModeBox, m_keyringBox}) {
        auto* style = new TickBoxStyle(box == m_snapshotModeBox ? QColor(Qt::white) : QColor());
        style->setParent(box);
        box->setStyle(style);
    }

    showPointingHand();
    applyColours();
    applyFonts();
    nameControls();

    m_session = new CameraSession({}, this);
    m_engine = &m_session->engine();
    m_engine->setObjectName(u"WebCopy1"_s);
    m_autoSaveTimer = new QTimer(this);
    m_autoSaveTimer->setObjectName(u"auto_Timer"_s);
    m_autoSaveTimer->setInterval(1000);
}

// Back to front: listing pane, picture view, live pane.
void MainWindow::buildViewArea()
{
    m_listingPane->setObjectName(u"WebBrowser1"_s);
    m_listingFrame = filledFrame(this, u"Panel1"_s, m_listingPane);
    m_placement.place(m_listingFrame, {8, 8, 595, 690}, Anchor::AllSides);

    m_pictureView = new PictureView(this);
    m_pictureView->setObjectName(u"ImageEnView1"_s);
    m_placement.place(m_pictureView, {8, 8, 595, 689}, Anchor::AllSides);
    m_pictureView->hide();
    m_nextPictureButton = new QPushButton(tr("next"), m_pictureView);
    m_nextPictureButton->setObjectName(u"AdvGlowButton3"_s);
    // Inside the view, it keeps its distance to the view's right and bottom edges, which move
    // with the window's.
    m_placement.place(m_nextPictureButton, {463, 611, 50, 20}, Anchor::RightBottom);

    m_livePane->setObjectName(u"WebBrowser2"_s);
    m_liveFrame = filledFrame(this, u"AdvPanel1"_s, m_livePane);
    m_placement.place(m_liveFrame, {8, 8, 595, 690}, Anchor::AllSides);
    m_liveFrame->hide();
}

void MainWindow::buildListArea()
{
    m_selection = new SelectionModel(this);
    m_selection->setObjectName(u"Selection"_s);
    m_recordingList = new HtmlCheckList(this);
    m_recordingList->setObjectName(u"HTMLCheckList1"_s);
    m_recordingList->setRows(m_selection);
    m_recordingList->setToolTip(tr("select files for download"));
    m_placement.place(m_recordingList, {605, 8, 380, 543}, Anchor::TopRightBottom);
    // The day's hours, above the band of the note inside the list's frame; the list keeps both
    // clear of its rows, and the strip leaves the scroll bar's column free.
    m_timeline = new TimelineStrip(this);
    m_timeline->setObjectName(u"Timeline"_s);
    m_timeline->setRows(m_selection);
    const int frame = m_recordingList->frameWidth();
    const int scrollBar =
        m_recordingList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_recordingList);
    const QRect strip(605 + frame, 477, 380 - 2 * frame - scrollBar, 32);
    m_placement.place(m_timeline, strip, Anchor::RightBottom);
    m_recordingList->setBottomMargin(8 + 543 - frame - strip.top());
    // Under the list, shown only while there is something to say about the list.
    m_listNote = new QLabel(this);
    m_listNote->setObjectName(u"ListNote"_s);
    m_listNote->setWordWrap(true);
    m_placement.place(m_listNote, {609, 511, 372, 36}, Anchor::RightBottom);
    m_listNote->hide();
    // Beside a note that says where a download saved its files.
    m_openFolderButton = new QPushButton(tr("Open folder"), this);
    m_openFolderButton->setObjectName(u"OpenFolder_Button"_s);
    m_placement.place(m_openFolderButton, {901, 518, 80, 24}, Anchor::RightBottom);
    m_openFolderButton->hide();
}

// The boxes under the list, and the credit beside them.
void MainWindow::buildOptions()
{
    m_autoSaveBox = newControl<QCheckBox>(this, m_placement,
                                          {u"Auto_save_checkbox"_s,
                                           tr("Auto save last day"),
                                           tr("save all videos of the day before at start or on a click"),
                                           {605, 557, 116, 20}});
    m_autoClearBox = new GapCheckBox(tr("Auto clear after                days"), this);
    m_autoClearBox->setObjectName(u"Clear_AdvCheckBox"_s);
    m_autoClearBox->setToolTip(tr("delete folders after -X- days"));
    m_placement.place(m_autoClearBox, {605, 580, 197, 20}, Anchor::RightBottom);
    m_clearDaysField = new QSpinBox(this);
    m_clearDaysField->setObjectName(u"Clear_AdvSpinEdit"_s);
    m_clearDaysField->setRange(1, 365);
    m_clearDaysField->setValue(10);
    m_clearDaysField->setToolTip(tr("delete folders after x days"));
    m_placement.place(m_clearDaysField, {710, 580, 43, 23}, Anchor::RightBottom);
    m_autoCloseBox = newControl<QCheckBox>(this, m_placement,
                                           {u"Close_CheckBox"_s,
                                            tr("Auto close"),
                                            tr("always quit the program after the download."),
                                            {605, 602, 80, 20}});

    m_creditLabel = new GradientLabel;
    m_creditLabel->setObjectName(u"GradientLabel1"_s);
    m_creditLabel->setText(tr("created by camsd developers"));
    m_creditLabel->setAlignment(Qt::AlignCenter);
    m_creditLabel->setToolTip(m_creditAddress);
    m_creditFrame = filledFrame(this, u"Panel2"_s, m_creditLabel);
    m_creditFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_creditFrame->layout()->setContentsMargins(1, 1, 1, 1);
    m_placement.place(m_creditFrame, {779, 554, 197, 23}, Anchor::RightBottom);
}

// The folder and the camera's login, each with its label.
void MainWindow::buildFields()
{
    m_folderField = new DirectoryEdit(this);
    m_folderField->setObjectName(u"AdvDirectoryEdit1"_s);
    m_folderField->setToolTip(tr("target folder for downloads"));
    m_placement.place(m_folderField, {779, 600, 197, 22}, Anchor::RightBottom);
    fieldLabel(m_folderField, u"AdvDirectoryEdit1_Label"_s, tr("Directory"), true);

    struct Field
    {
        QLineEdit* MainWindow::*member;
        ControlText control;
        QString labelName;
        QString labelText;
    };
    const Field fields[] = {
        {&MainWindow::m_addressField,
         {u"IPURL_AdvEdit"_s,
          u"192.168.1.20"_s,
          tr("enter a web address or IP address, port optional"),
          {605, 647, 168, 22}},
         u"IPURL_AdvEdit_Label"_s,
         tr("URL or IP address : port")},
        {&MainWindow::m_userField,
         {u"User_AdvEdit"_s, u"admin"_s, {}, {779, 647, 100, 22}},
         u"User_AdvEdit_Label"_s,
         tr("UserName")},
        {&MainWindow::m_passwordField,
         {u"PW_AdvEdit"_s, u"0"_s, {}, {890, 647, 90, 22}},
         u"PW_AdvEdit_Label"_s,
         tr("Password")},
    };
    for (const Field& f : fields) {
        this->*f.member = newControl<QLineEdit>(this, m_placement, f.control);
        fieldLabel(this->*f.member, f.labelName, f.labelText, false);
    }
    // Shown, never connected to: a run goes only to an address the user typed.
    m_addressField->setPlaceholderText(suggestedAddress());
    m_passwordField->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    stars->setParent(m_passwordField);
    m_passwordField->setStyle(stars);
    m_keyringBox = newControl<QCheckBox>(this, m_placement,
                                         {u"Keyring_CheckBox"_s,
                                          tr("Password in keyring"),
                                          tr("keep the password in the desktop's keyring, not in camsd.ini"),
                                          {805, 579, 171, 20}});
}

void MainWindow::buildButtons()
{
    const std::pair<QPushButton * MainWindow::*, ControlText> buttons[] = {
        {&MainWindow::m_downloadButton,
         {u"Download_AdvGlowButton"_s,
          tr("Download"),
          tr("download all selected files"),
          {605, 678, 80, 26}}},
        {&MainWindow::m_previewButton,
         {u"Play_AdvGlowButton"_s, tr("Play AVI"), tr("Play all selected files"), {689, 678, 80, 26}}},
        {&MainWindow::m_showCardButton,
         {u"Show_AdvGlowButton"_s, tr("Show SD"), tr("show files from SD-Card"), {799, 678, 80, 26}}},
        {&MainWindow::m_showCameraButton,
         {u"AdvGlowButton1"_s, tr("Show Cam"), tr("show Cam"), {896, 678, 80, 26}}},
    };
    for (const auto& [member, control] : buttons) {
        this->*member = newControl<QPushButton>(this, m_placement, control);
    }
    m_downloadButton->setEnabled(false);
    m_previewButton->setEnabled(false);
}

void MainWindow::showPointingHand()
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_recordingList, m_recordingList->viewport(), m_autoSaveBox, m_autoClearBox, m_clearDaysField,
             m_autoCloseBox, m_creditLabel, m_snapshotModeBox, m_downloadButton, m_previewButton,
             m_showCardButton, m_showCameraButton, m_nextPictureButton, m_keyringBox}) {
        w->setCursor(Qt::PointingHandCursor);
    }
}

void MainWindow::applyColours()
{
    const QPalette theme = QApplication::palette(this);
    const QColor windowText = theme.color(QPalette::WindowText);
    const QColor window = backgroundFor(WindowColour, windowText, theme.color(QPalette::Window));
    setColour(this, QPalette::Window, window);
    for (QWidget* field : std::initializer_list<QWidget*>{m_recordingList, m_timeline, m_folderField,
                                                          m_addressField, m_userField, m_passwordField}) {
        const QPalette own = QApplication::palette(field);
        setColour(field, QPalette::Base,
                  backgroundFor(FieldColour, own.color(QPalette::Text), own.color(QPalette::Base)));
    }
    setColour(m_listNote, QPalette::WindowText,
              readableOn(window, {NoteColour, LightNoteColour, windowText}));
    // The mode box lies over the camera's pages, which are white whatever the theme.
    setColour(m_snapshotModeBox, QPalette::WindowText, readableOn(Qt::white, {windowText, Qt::black}));
    // The credit line keeps its light gradient and blue text where the window is light.
    if (window == WindowColour) {
        m_creditLabel->setGradient(Qt::white, Qt::gray);
        setColour(m_creditLabel, QPalette::WindowText, Qt::blue);
    } else {
        const QColor left = theme.color(QPalette::Button);
        m_creditLabel->setGradient(left, window);
        setColour(m_creditLabel, QPalette::WindowText,
                  readableOn(midpoint(left, window), {theme.color(QPalette::Link), windowText}));
    }
}

void MainWindow::applyFonts()
{
    const QFont desktop = QApplication::font();
    QFont text(u"Arial"_s);
    text.setPointSizeF(scaledPointSize(8, desktop));
    setFont(text);
    QFont credit(u"Tahoma"_s);
    credit.setPointSizeF(scaledPointSize(10, desktop));
    credit.setItalic(true);
    credit.setUnderline(true);
    m_creditLabel->setFont(credit);
}

void MainWindow::nameControls()
{
    for (auto* label : findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            label->buddy()->setAccessibleName(label->text());
        }
    }
    m_listingPane->setAccessibleName(tr("Camera pages"));
    m_livePane->setAccessibleName(tr("Live picture"));
    m_pictureView->setAccessibleName(tr("Snapshot"));
    m_recordingList->setAccessibleName(tr("Recordings"));
    m_timeline->setAccessibleName(tr("Recordings by time of day"));
    m_clearDaysField->setAccessibleName(tr("Days to keep"));
    m_creditLabel->setAccessibleName(m_creditLabel->text());
    m_listNote->setAccessibleName(tr("Note on the list"));
    // Said by a pane in place of the camera's refusal once its login prompt was cancelled.
    const QString loginHelp = tr("Type the camera's user name and password into the fields \"%1\" and \"%2\" "
                                 "at the bottom right of this window, then click \"%3\" or \"%4\" again.")
                                  .arg(m_userField->accessibleName(), m_passwordField->accessibleName(),
                                       m_showCardButton->text(), m_showCameraButton->text());
    m_listingPane->setLoginHelp(loginHelp);
    m_livePane->setLoginHelp(loginHelp);
    const auto check = [this](const QUrl& url, const QSslCertificate& certificate,
                              const std::function<void(bool)>& answer) {
        trustCamera(url, certificate, answer);
    };
    m_listingPane->setCertificateCheck(check);
    m_livePane->setCertificateCheck(check);
    for (auto* button : findChildren<QAbstractButton*>()) {
        if (button->accessibleName().isEmpty()) {
            button->setAccessibleName(QString(button->text()).remove(u'&').simplified());
        }
    }
}

bool MainWindow::event(QEvent* event)
{
    // A desktop font changed while the window is open; it reaches no changeEvent.
    if (event->type() == QEvent::ApplicationFontChange && m_creditLabel != nullptr) {
        applyFonts();
    }
    return QWidget::event(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    // A theme switched while the window is open.
    if (event->type() == QEvent::ApplicationPaletteChange && m_creditLabel != nullptr) {
        applyColours();
    }
    QWidget::changeEvent(event);
}

void MainWindow::bindHandlers()
{
    // Clicks only: a tick set from code runs no handler.
    bindHandler(m_snapshotModeBox, &QCheckBox::clicked, &MainWindow::updatePreviewCaption);
    bindHandler(m_autoSaveBox, &QCheckBox::clicked, &MainWindow::armAutoSave);
    bindHandler(m_autoClearBox, &QCheckBox::clicked, &MainWindow::runAutoClear);
    bindHandler(m_creditLabel, &GradientLabel::clicked, &MainWindow::showCredits);
    bindHandler(m_showCardButton, &QPushButton::clicked, &MainWindow::showCard);
    bindHandler(m_showCameraButton, &QPushButton::clicked, &MainWindow::showCamera);
    for (QLineEdit* field : {m_addressField, m_userField, m_passwordField}) {
        connect(field, &QLineEdit::returnPressed, m_showCardButton, &QPushButton::click);
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        clickOnReturn(button);
    }
    bindHandler(m_listingPane, &BrowserPane::documentComplete, &MainWindow::onListingLoaded);
    // A login typed after the camera refused the stored one serves the rest of the session, until
    // the fields are edited; it is not stored.
    for (BrowserPane* pane : {m_listingPane, m_livePane}) {
        connect(pane, &BrowserPane::loginEntered, this, &MainWindow::useTypedLogin);
    }
    // The session's profile follows the fields as they change, not as a run reads them.
    for (QLineEdit* field :
         {m_addressField, m_userField, m_passwordField, static_cast<QLineEdit*>(m_folderField)}) {
        connect(field, &QLineEdit::textChanged, this, &MainWindow::refreshProfile);
    }
    for (QLineEdit* field : {m_userField, m_passwordField}) {
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_typedLogin.reset();
            refreshProfile();
        });
        // Handed to the panes as the field is left, so that a link followed in a pane uses it too;
        // the index and the downloads read the fields when they start.
        connect(field, &QLineEdit::editingFinished, this, [this] {
            m_listingPane->setLogin(cameraLogin());
            m_livePane->setLogin(cameraLogin());
        });
    }
    connect(m_recordingList, &HtmlCheckList::mouseDown, this,
            [this](Qt::KeyboardModifiers shift) { guarded([&] { onRowPressed(shift); }); });
    connect(m_recordingList, &HtmlCheckList::checkClick, this,
            [this](int index) { guarded([&] { onRowChecked(index); }); });
    connect(m_timeline, &TimelineStrip::spanChosen, this,
            [this](const QList<int>& rows) { guarded([&] { tickSpan(rows); }); });
}

Login MainWindow::cameraLogin() const
{
    return m_typedLogin.value_or(Login{m_userField->text(), m_passwordField->text()});
}

TransferRequest MainWindow::cameraRequest() const
{
    return transferRequest(m_profile);
}

void MainWindow::refreshProfile()
{
    CameraProfile p;
    p.address = m_addressField->text();
    const Login login = cameraLogin();
    p.user = login.user;
    p.password = login.password;
    p.tls = m_tls;
    p.folder = withTrailingSeparator(m_folderField->text());
    // The default folder is the program's own and is made on first use; a folder the user named
    // must be there (a share that is not mounted is not replaced by a local folder).
    p.makeDownloadFolder = p.folder == defaultDownloadFolder(m_folders);
    p.workDir = m_folders.cache;
    p.limits = m_limits;
    p.keepFree = DefaultKeepFree;
    m_profile = p;
    m_session->setProfile(std::move(p));
}

void MainWindow::useTypedLogin(const Login& login)
{
    m_typedLogin = login;
    refreshProfile();
    m_listingPane->setLogin(login);
    m_livePane->setLogin(login);
}

QString MainWindow::listNote() const
{
    return m_listNote->isHidden() ? QString() : m_listNote->text();
}

void MainWindow::setListNote(const QString& text)
{
    m_openFolderButton->hide();
    m_listNote->setText(text);
    m_listNote->setToolTip(text);
    m_listNote->setVisible(!text.isEmpty());
    layOut();
}

void MainWindow::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        m_messages->error(this, QString::fromUtf8(e.what()));
    } catch (...) {
        m_messages->error(this, tr("An unknown error occurred."));
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    layOut();
    QWidget::resizeEvent(event);
}

void MainWindow::layOut()
{
    m_placement.layOut(size());
    // The note is a line under the list, which gives up the room.
    if (m_listNote != nullptr && !m_listNote->isHidden()) {
        QRect list = m_recordingList->geometry();
        list.setBottom(m_listNote->geometry().top() - 3);
        m_recordingList->setGeometry(list);
        if (!m_openFolderButton->isHidden()) {
            QRect note = m_listNote->geometry();
            note.setRight(m_openFolderButton->geometry().left() - 4);
            m_listNote->setGeometry(note);
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_quitting && cameraOwned()) {
        // A run left going behind a hidden window would keep the process, and what was clicked
        // meanwhile, alive long after the user meant to quit.
        event->ignore();
        if (m_autoCloseBox->isChecked()) {
            stopAndQuit();
        } else if (!std::exchange(m_askingToQuit, true)) {
            m_messages->question(this, tr("Stop the download and quit?"), std::chrono::seconds(0),
                                 [window = QPointer<MainWindow>(this)](MessageBoxes::Answer answer) {
                                     if (MainWindow* w = window.data()) {
                                         w->m_askingToQuit = false;
                                         if (answer != MessageBoxes::Answer::No) {
                                             w->stopAndQuit();
                                         }
                                     }
                                 });
        }
        return;
    }
    if (m_engine->isBusy()) {
        event->ignore(); // the cancelled run has not ended yet: releaseFolderWhenIdle closes
        return;
    }
    stopExport();
    guarded([this] { storeSettings(); });
    // The dialog and any box are windows of their own: one left shown would keep the program.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != this && top->isVisible() && isAncestorOf(top)) {
            top->close();
        }
    }
    QWidget::closeEvent(event);
}

void MainWindow::stopAndQuit()
{
    m_quitting = true;
    m_playing.reset();
    if (m_folderWait) {
        m_folderWait->cancel();
    }
    cancelAutoSave();
    // Every run and size check of the engine, the window's downloads, previews and index alike.
    m_engine->cancelAll();
    releaseFolderWhenIdle();
}

// --- start-up and close ---

void MainWindow::initialise()
{
    m_selection->reset();
    loadSettings();
    // The pane stays blank until the camera is shown: at the first start, or without an address,
    // it tells how to begin.
    if (!QFileInfo::exists(settingsFilePath(m_folders.config)) ||
        m_addressField->text().trimmed().isEmpty()) {
        m_listingPane->navigate(ownPageAddress(startPageHtml()));
    }
    m_yesterdayKey = yesterdayKey(*m_clock);
    refreshProfile();
    runAutoClear();
    armAutoSave();
}

// The controls' values as a settings record.
Settings MainWindow::currentSettings() const
{
    Settings s;
    s.password = m_passwordField->text();
    s.url = m_addressField->text();
    s.userName = m_userField->text();
    s.directory = m_folderField->text();
    s.lastDay = m_autoSaveBox->isChecked();
    s.autoClose = m_autoCloseBox->isChecked();
    s.autoClear = m_autoClearBox->isChecked();
    s.clearDays = m_clearDaysField->value();
    s.aviJpg = m_snapshotModeBox->isChecked();
    s.caCert = m_tls.caFile;
    s.pinnedKey = m_tls.pinnedKey;
    return s;
}

void MainWindow::storeSettings()
{
    Settings s = currentSettings();
    m_keyringOption->prepareToStore(s);
    // A failure is silent: the window closes all the same.
    writeSettings(settingsFilePath(m_folders.config), s);
}

void MainWindow::loadSettings()
{
    const QString file = settingsFilePath(m_folders.config);
    // A failed read keeps the fields it did not reach at the controls' values, so applying the
    // whole record changes exactly what the read got through.
    Settings s = currentSettings();
    QStringList wrong;
    const bool complete = readSettings(file, defaultDownloadFolder(m_folders), s, &wrong);
    m_passwordField->setText(s.password);
    m_addressField->setText(s.url);
    m_userField->setText(s.userName);
    m_folderField->setText(s.directory);
    m_autoSaveBox->setChecked(s.lastDay);
    m_autoCloseBox->setChecked(s.autoClose);
    m_autoClearBox->setChecked(s.autoClear);
    m_clearDaysField->setValue(clampDays(s.clearDays));
    m_snapshotModeBox->setChecked(s.aviJpg);
    m_tls = {s.caCert, s.pinnedKey};
    m_keyringOption->load(s);
    if (complete) {
        updatePreviewCaption();
        if (!wrong.isEmpty()) {
            setListNote(tr("The settings file %1: %2").arg(file, wrong.join(u"; "_s)));
        }
    } else {
        IniFile ini;
        ini.load(file);
        setListNote(tr("The settings file %1 could not be read: %2").arg(file, ini.errorString()));
    }
}

void MainWindow::trustCamera(const QUrl& url, const QSslCertificate& certificate,
                             const std::function<void(bool)>& answer)
{
    askCameraTrust(*m_messages, this, url.adjusted(QUrl::RemoveUserInfo).authority(), certificate, m_tls,
                   [this, answer](const std::optional<QString>& pinnedKey) {
                       if (pinnedKey && *pinnedKey != m_tls.pinnedKey) {
                           m_tls.pinnedKey = *pinnedKey;
                           refreshProfile();
                           storeSettings();
                       }
                       answer(pinnedKey.has_value());
                   });
}

void MainWindow::updatePreviewCaption()
{
    m_previewButton->setText(m_snapshotModeBox->isChecked() ? tr("Show JPG") : tr("Play AVI"));
}

void MainWindow::showCredits()
{
    m_listingPane->navigate(m_creditAddress);
}

// --- camera pages ---

void MainWindow::showCard()
{
    m_liveFrame->hide();
    m_pictureView->hide();
    m_listingPane->setLogin(cameraLogin());
    const QString address = showSdAddress(m_addressField->text());
    // Some cameras serve the card only as "/sd/": tried once when "/sd" is not found.
    m_cardFallback = address.endsWith(u"/sd"_s) ? address + u'/' : QString();
    m_cardFallbackTried = false;
    m_listingPane->navigate(address);
}

void MainWindow::showCamera()
{
    m_liveFrame->show();
    m_livePane->setLogin(cameraLogin());
    m_livePane->navigate(showCamAddress(m_addressField->text()));
}

bool MainWindow::capturePageLines(BrowserPane& browser, QStringList& lines)
{
    lines.clear();
    const std::optional<QString> source = browser.documentSource();
    if (!source) {
        return false;
    }
    lines = pageLines(*source);
    return true;
}

void MainWindow::onListingLoaded()
{
    const quint64 run = ++m_documentRun;
    // The index fetch of a page that a newer page replaced: the newer one need not wait behind it
    // on a slow camera.
    if (m_indexFetch) {
        m_indexFetch->cancel();
    }

    const QString fallback = std::exchange(m_cardFallback, {});
    const bool notFound = m_listingPane->httpError() == 404;
    if (notFound && !fallback.isEmpty()) {
        m_cardFallbackTried = true;
        m_listingPane->navigate(fallback);
        return;
    }
    if (std::exchange(m_cardFallbackTried, false) && notFound) {
        showEntries({});
        setListNote(tr("The camera has no card listing at /sd or /sd/: is a card in it?"));
        return;
    }

    m_pageLines.clear();
    QFile::remove(m_folders.cache + DayIndexName);
    capturePageLines(*m_listingPane, m_pageLines);
    if (run != m_documentRun) {
        return;
    }
    // Taken from a copy: a newer page replaces m_pageLines while this run waits.
    fetchIndexLinks(planListing(m_pageLines, m_snapshotModeBox->isChecked()), run, 0, {});
}

void MainWindow::fetchIndexLinks(const ListingPlan& plan, quint64 run, qsizetype next,
                                 const FetchResult& fetched)
{
    if (next >= plan.indexLinks.size()) {
        applyListing(plan, fetched, run);
        return;
    }
    const QString& link = plan.indexLinks[next];
    const QString url = downloadAddress(m_profile.address, link);
    // Page text must not send the camera's login, or the index file, elsewhere.
    if (!keepsCameraHost(m_profile.address, url)) {
        fetchIndexLinks(plan, run, next + 1, {false, 0, tr("its link %1 leaves the camera").arg(link), {}});
        return;
    }
    // Kept under the copy's own name, whatever the link's file name: the camera's text names no
    // file of the cache folder.
    TransferJob* job = startFetch(*m_engine, cameraRequest(),
                                  WebCopyItem{url, m_folders.cache, DayIndexName, DayIndexMaxBytes});
    m_indexFetch = job;
    connect(job, &TransferJob::finished, this, [this, job, plan, run, next] {
        if (m_indexFetch == job) {
            m_indexFetch.clear();
        }
        // A newer page took over meanwhile: this one's rows are no longer wanted.
        if (run == m_documentRun) {
            guarded([&] { fetchIndexLinks(plan, run, next + 1, fetchResultOf(*job)); });
        }
    });
}

void MainWindow::applyListing(const ListingPlan& plan, const FetchResult& fetched, quint64 run)
{
    const auto superseded = [this, run] { return run != m_documentRun; };
    switch (plan.action) {
    case ListingAction::ListDayIndex:
        // The rows of the page before are not this day's: without its index the list stays empty.
        if (!fetched.ok) {
            showEntries({});
            logAutoSave(u"the day index could not be fetched: "_s + fetched.error);
            setListNote(tr("The day index could not be fetched: %1").arg(failureText(fetched)));
            const QSslCertificate shown(fetched.cause.certificate);
            if (fetched.cause.kind == FailureCause::Kind::Untrusted && !shown.isNull()) {
                trustCamera(QUrl(downloadAddress(m_profile.address, {})), shown, [this](bool trusted) {
                    if (trusted) {
                        setListNote(tr("The camera is trusted now: show its page again."));
                    }
                });
            }
            return;
        }
        loadDayIndex();
        return;
    case ListingAction::ListSnapshots: {
        // Captured before the list is emptied, so that a failed capture leaves the list whole.
        const QString document = documentText(*m_listingPane);
        if (superseded()) {
            return;
        }
        m_pageLines.clear();
        m_selection->reset();
        const QStringList rows = snapshotRows(document);
        for (const QString& row : rows) {
            m_selection->addRow(row);
        }
        // A day page links folders, not pictures: an empty list would otherwise look like a day
        // without snapshots.
        setListNote(rows.isEmpty() ? tr("\"%1\" is ticked: the list shows the pictures this page links to, "
                                        "and it links none. Open the day's images000 folder, or untick "
                                        "\"%1\" for the videos.")
                                         .arg(m_snapshotModeBox->text())
                                   : QString());
        return;
    }
    case ListingAction::NarrowToFolder:
        m_selection->removeRowsNotContaining(plan.folder);
        return;
    case ListingAction::EmptyList:
        // The rows belong to the page before; this one lists nothing.
        showEntries({});
        return;
    }
}

void MainWindow::loadDayIndex()
{
    const QString path = m_folders.cache + DayIndexName;
    if (!QFileInfo::exists(path)) {
        return;
    }
    // Emptied first: an index that cannot be read leaves no rows of another page.
    showEntries({});
    // Read as records, a page sent in its place would list its markup as recordings.
    QFile file(path);
    if (const QString page = file.open(QIODevice::ReadOnly) ? dayIndexPageKind(file.read(4096)) : QString();
        !page.isEmpty()) {
        logAutoSave(u"the day index is %1, not an index"_s.arg(page));
        setListNote(tr("The camera sent a page in place of the day index: there is nothing to list."));
        return;
    }
    showEntries(readDayIndex(path).value_or(QStringList()));
}

void MainWindow::showEntries(const QStringList& entries)
{
    m_selection->reset();
    m_downloadButton->setEnabled(false);
    m_previewButton->setEnabled(false);
    for (const QString& entry : entries) {
        m_selection->addRow(entry);
    }
    setListNote({});
}

// --- the selection list ---

void MainWindow::onRowChecked(int Index)
{
    const bool enabled = m_selection->checkClick(Index);
    m_downloadButton->setEnabled(enabled);
    m_previewButton->setEnabled(enabled);
}

void MainWindow::onRowPressed(Qt::KeyboardModifiers Shift)
{
    m_selection->mouseDown(m_recordingList->itemIndex(), Shift.testFlag(Qt::ShiftModifier));
}

void MainWindow::tickSpan(const QList<int>& rows)
{
    for (const int row : rows) {
        m_selection->setChecked(row, true);
    }
    if (!rows.isEmpty()) {
        onRowChecked(rows.constLast());
    }
}

// --- automation: auto-clear and the arming of the auto-save ---

void MainWindow::runAutoClear()
{
    if (!m_autoClearBox->isChecked()) {
        return;
    }
    const int days = m_clearDaysField->value();
    const QDate today = m_clock->now().date();
    // The user sees the completed folder text also when the clean-up then fails.
    const QString directory = withTrailingSeparator(m_folderField->text());
    m_folderField->setText(directory);
    // Held while the folders go, as the command line's clear holds it: a run saving into a day
    // folder must not see it vanish. A folder that is not there has nothing to clear.
    FolderLock lock(directory);
    const LockState state = QFileInfo(directory).isDir() ? lock.tryLock() : LockState::Held;
    if (state == LockState::Busy) {
        // Another run saves there now; the next start clears.
        setListNote(tr("Auto clear skipped: another run is saving into %1.")
                        .arg(QDir::toNativeSeparators(directory)));
        return;
    }
    if (state == LockState::Failed) {
        logAutoSave(u"auto clear skipped: "_s + lock.errorString());
        setListNote(
            tr("Auto clear skipped: the download folder cannot be locked: %1").arg(lock.errorString()));
        return;
    }
    // Into the desktop's trash: a tick made by mistake removes at once, and must cost nothing.
    const AutoClearReport report = autoClear(directory, days, today, false, ClearWay::Trash);
    // Said without a box: the clean-up also runs at start, with no one there.
    QStringList lines;
    QStringList trashed;
    QStringList removed;
    for (const QString& folder : report.removed) {
        const bool toTrash = report.trashed.contains(folder);
        (toTrash ? trashed : removed) << QFileInfo(folder).fileName();
        logAutoSave(
            (toTrash ? u"auto clear moved %1 to the trash"_s : u"auto clear removed %1"_s).arg(folder));
    }
    if (!trashed.isEmpty()) {
        lines << tr("Auto clear moved %1 from %2 to the trash").arg(trashed.join(u", "_s), directory);
    }
    if (!removed.isEmpty()) {
        lines << tr("Auto clear removed %1 from %2").arg(removed.join(u", "_s), directory);
    }
    for (const AutoClearFailure& f : report.failed) {
        lines << tr("Auto clear could not clear %1: %2").arg(f.folder, f.reason);
    }
    if (!report.recordFailure.isEmpty()) {
        lines << tr("Auto clear could not note the days cleared, so a sync would fetch them again: %1")
                     .arg(report.recordFailure);
    }
    if (!lines.isEmpty()) {
        setListNote(lines.join(u'\n'));
    }
}

void MainWindow::armAutoSave()
{
    if (!m_autoSaveBox->isChecked()) {
        m_autoSaveTimer->stop();
    } else if (!m_autoSaveTimer->isActive()) {
        m_autoSaveTimer->start();
    }
}

} // namespace camsd
