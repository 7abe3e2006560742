// The window's controls, their layout, colours and fonts, and the wiring of their events.
#include "app/mainwindow.h"

#include "app/keyringoption.h"
#include "app/windowsize.h"
#include "automation/autoclear.h"
#include "automation/dayfetch.h"
#include "camera/address.h"
#include "catalogue/selection.h"
#include "common/cardnames.h"
#include "common/paths.h"
#include "platform/causetext.h"
#include "platform/checklist.h"
#include "platform/desktopfont.h"
#include "platform/directoryedit.h"
#include "platform/gapcheckbox.h"
#include "platform/gradientlabel.h"
#include "platform/ownpage.h"
#include "platform/palettecolours.h"
#include "platform/pictureview.h"
#include "platform/progressdialog.h"
#include "platform/returnkey.h"
#include "platform/tickbox.h"
#include "platform/timelinestrip.h"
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
      m_creditAddress(services.creditAddress), m_limits(services.limits),
      m_notify(std::move(services.notify)),
      m_log(*m_clock, m_folders.state, [this](const QString& error) { setListNote(error); })
{
    if (!m_notify) {
        m_notify = [](const QString&) {};
    }
    setObjectName(u"Form1"_s);
    m_panes.listingPane = services.listing.release();
    m_panes.livePane = services.live.release();
    buildControls();
    bindHandlers();
    bindRuns();
    setUpExport();
    m_keyringOption = new KeyringOption(
        std::move(services.keyring),
        {m_options.keyringBox, m_fields.addressField, m_fields.userField, m_fields.passwordField},
        [this](const QString& text) { setListNote(text); },
        [this](const QString& line) { m_log.append(line); }, [this] { storeSettings(); }, this);
    resize(m_placement.designSize());
    setMinimumSize(minimumWindowSize(m_placement.designSize(), m_placement.shownControls(), MinimumPane));
    initialise();
}

MainWindow::~MainWindow()
{
    // Before the session they use, which the window's children would otherwise lose first: a
    // job's last signals then reach none of them.
    delete m_export;
    delete m_autoSave;
    delete m_transfers;
    delete m_listing;
}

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
    m_options.snapshotModeBox = newControl<QCheckBox>(
        this, m_placement,
        {u"AVIJPG_Checkbox"_s, tr("AVI or JPG"), tr("select videos or pictures"), {509, 663, 75, 20}});
    m_options.snapshotModeBox->raise();
    m_list.timeline->raise();
    m_list.note->raise();
    m_list.openFolderButton->raise();
    // The days field lies in the gap of the auto-clear box's caption.
    m_options.clearDaysField->raise();
    m_options.autoClearBox->setGapField(m_options.clearDaysField);
    // The theme's unticked boxes all but vanish on the window and on the camera's white page.
    for (QCheckBox* box : std::initializer_list<QCheckBox*>{m_options.autoSaveBox, m_options.autoClearBox,
                                                            m_options.autoCloseBox, m_options.snapshotModeBox,
                                                            m_options.keyringBox}) {
        auto* style = new TickBoxStyle(box == m_options.snapshotModeBox ? QColor(Qt::white) : QColor());
        style->setParent(box);
        box->setStyle(style);
    }

    showPointingHand();
    applyColours();
    applyFonts();
    nameControls();
}

// Back to front: listing pane, picture view, live pane.
void MainWindow::buildViewArea()
{
    m_panes.listingPane->setObjectName(u"WebBrowser1"_s);
    m_panes.listingFrame = filledFrame(this, u"Panel1"_s, m_panes.listingPane);
    m_placement.place(m_panes.listingFrame, {8, 8, 595, 690}, Anchor::AllSides);

    m_panes.pictureView = new PictureView(this);
    m_panes.pictureView->setObjectName(u"ImageEnView1"_s);
    m_placement.place(m_panes.pictureView, {8, 8, 595, 689}, Anchor::AllSides);
    m_panes.pictureView->hide();
    m_panes.nextPictureButton = new QPushButton(tr("next"), m_panes.pictureView);
    m_panes.nextPictureButton->setObjectName(u"AdvGlowButton3"_s);
    // Inside the view, it keeps its distance to the view's right and bottom edges, which move
    // with the window's.
    m_placement.place(m_panes.nextPictureButton, {463, 611, 50, 20}, Anchor::RightBottom);

    m_panes.livePane->setObjectName(u"WebBrowser2"_s);
    m_panes.liveFrame = filledFrame(this, u"AdvPanel1"_s, m_panes.livePane);
    m_placement.place(m_panes.liveFrame, {8, 8, 595, 690}, Anchor::AllSides);
    m_panes.liveFrame->hide();
}

void MainWindow::buildListArea()
{
    m_list.selection = new SelectionModel(this);
    m_list.selection->setObjectName(u"Selection"_s);
    m_list.recordingList = new HtmlCheckList(this);
    m_list.recordingList->setObjectName(u"HTMLCheckList1"_s);
    m_list.recordingList->setRows(m_list.selection);
    m_list.recordingList->setToolTip(tr("select files for download"));
    m_placement.place(m_list.recordingList, {605, 8, 380, 543}, Anchor::TopRightBottom);
    // The day's hours, above the band of the note inside the list's frame; the list keeps both
    // clear of its rows, and the strip leaves the scroll bar's column free.
    m_list.timeline = new TimelineStrip(this);
    m_list.timeline->setObjectName(u"Timeline"_s);
    m_list.timeline->setRows(m_list.selection);
    const int frame = m_list.recordingList->frameWidth();
    const int scrollBar =
        m_list.recordingList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list.recordingList);
    const QRect strip(605 + frame, 477, 380 - 2 * frame - scrollBar, 32);
    m_placement.place(m_list.timeline, strip, Anchor::RightBottom);
    m_list.recordingList->setBottomMargin(8 + 543 - frame - strip.top());
    // Under the list, shown only while there is something to say about the list.
    m_list.note = new QLabel(this);
    m_list.note->setObjectName(u"ListNote"_s);
    m_list.note->setWordWrap(true);
    m_placement.place(m_list.note, {609, 511, 372, 36}, Anchor::RightBottom);
    m_list.note->hide();
    // Beside a note that says where a download saved its files.
    m_list.openFolderButton = new QPushButton(tr("Open folder"), this);
    m_list.openFolderButton->setObjectName(u"OpenFolder_Button"_s);
    m_placement.place(m_list.openFolderButton, {901, 518, 80, 24}, Anchor::RightBottom);
    m_list.openFolderButton->hide();
}

// The boxes under the list, and the credit beside them.
void MainWindow::buildOptions()
{
    m_options.autoSaveBox =
        newControl<QCheckBox>(this, m_placement,
                              {u"Auto_save_checkbox"_s,
                               tr("Auto save last day"),
                               tr("save all videos of the day before at start or on a click"),
                               {605, 557, 116, 20}});
    m_options.autoClearBox = new GapCheckBox(tr("Auto clear after                days"), this);
    m_options.autoClearBox->setObjectName(u"Clear_AdvCheckBox"_s);
    m_options.autoClearBox->setToolTip(tr("delete folders after -X- days"));
    m_placement.place(m_options.autoClearBox, {605, 580, 197, 20}, Anchor::RightBottom);
    m_options.clearDaysField = new QSpinBox(this);
    m_options.clearDaysField->setObjectName(u"Clear_AdvSpinEdit"_s);
    m_options.clearDaysField->setRange(1, 365);
    m_options.clearDaysField->setValue(10);
    m_options.clearDaysField->setToolTip(tr("delete folders after x days"));
    m_placement.place(m_options.clearDaysField, {710, 580, 43, 23}, Anchor::RightBottom);
    m_options.autoCloseBox = newControl<QCheckBox>(this, m_placement,
                                                   {u"Close_CheckBox"_s,
                                                    tr("Auto close"),
                                                    tr("always quit the program after the download."),
                                                    {605, 602, 80, 20}});

    m_options.creditLabel = new GradientLabel;
    m_options.creditLabel->setObjectName(u"GradientLabel1"_s);
    m_options.creditLabel->setText(tr("created by camsd developers"));
    m_options.creditLabel->setAlignment(Qt::AlignCenter);
    m_options.creditLabel->setToolTip(m_creditAddress);
    m_options.creditFrame = filledFrame(this, u"Panel2"_s, m_options.creditLabel);
    m_options.creditFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_options.creditFrame->layout()->setContentsMargins(1, 1, 1, 1);
    m_placement.place(m_options.creditFrame, {779, 554, 197, 23}, Anchor::RightBottom);
}

// The folder and the camera's login, each with its label.
void MainWindow::buildFields()
{
    m_fields.folderField = new DirectoryEdit(this);
    m_fields.folderField->setObjectName(u"AdvDirectoryEdit1"_s);
    m_fields.folderField->setToolTip(tr("target folder for downloads"));
    m_placement.place(m_fields.folderField, {779, 600, 197, 22}, Anchor::RightBottom);
    fieldLabel(m_fields.folderField, u"AdvDirectoryEdit1_Label"_s, tr("Directory"), true);

    struct Field
    {
        QLineEdit* Fields::*member;
        ControlText control;
        QString labelName;
        QString labelText;
    };
    const Field fields[] = {
        {&Fields::addressField,
         {u"IPURL_AdvEdit"_s,
          u"192.168.1.20"_s,
          tr("enter a web address or IP address, port optional"),
          {605, 647, 168, 22}},
         u"IPURL_AdvEdit_Label"_s,
         tr("URL or IP address : port")},
        {&Fields::userField,
         {u"User_AdvEdit"_s, u"admin"_s, {}, {779, 647, 100, 22}},
         u"User_AdvEdit_Label"_s,
         tr("UserName")},
        {&Fields::passwordField,
         {u"PW_AdvEdit"_s, u"0"_s, {}, {890, 647, 90, 22}},
         u"PW_AdvEdit_Label"_s,
         tr("Password")},
    };
    for (const Field& f : fields) {
        m_fields.*f.member = newControl<QLineEdit>(this, m_placement, f.control);
        fieldLabel(m_fields.*f.member, f.labelName, f.labelText, false);
    }
    // Shown, never connected to: a run goes only to an address the user typed.
    m_fields.addressField->setPlaceholderText(suggestedAddress());
    m_fields.passwordField->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    stars->setParent(m_fields.passwordField);
    m_fields.passwordField->setStyle(stars);
    m_options.keyringBox =
        newControl<QCheckBox>(this, m_placement,
                              {u"Keyring_CheckBox"_s,
                               tr("Password in keyring"),
                               tr("keep the password in the desktop's keyring, not in camsd.ini"),
                               {805, 579, 171, 20}});
}

void MainWindow::buildButtons()
{
    const std::pair<QPushButton * Buttons::*, ControlText> buttons[] = {
        {&Buttons::downloadButton,
         {u"Download_AdvGlowButton"_s,
          tr("Download"),
          tr("download all selected files"),
          {605, 678, 80, 26}}},
        {&Buttons::previewButton,
         {u"Play_AdvGlowButton"_s, tr("Play AVI"), tr("Play all selected files"), {689, 678, 80, 26}}},
        {&Buttons::showCardButton,
         {u"Show_AdvGlowButton"_s, tr("Show SD"), tr("show files from SD-Card"), {799, 678, 80, 26}}},
        {&Buttons::showCameraButton,
         {u"AdvGlowButton1"_s, tr("Show Cam"), tr("show Cam"), {896, 678, 80, 26}}},
    };
    for (const auto& [member, control] : buttons) {
        m_buttons.*member = newControl<QPushButton>(this, m_placement, control);
    }
    m_buttons.downloadButton->setEnabled(false);
    m_buttons.previewButton->setEnabled(false);
}

void MainWindow::showPointingHand()
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_list.recordingList, m_list.recordingList->viewport(), m_options.autoSaveBox,
             m_options.autoClearBox, m_options.clearDaysField, m_options.autoCloseBox, m_options.creditLabel,
             m_options.snapshotModeBox, m_buttons.downloadButton, m_buttons.previewButton,
             m_buttons.showCardButton, m_buttons.showCameraButton, m_panes.nextPictureButton,
             m_options.keyringBox}) {
        w->setCursor(Qt::PointingHandCursor);
    }
}

void MainWindow::applyColours()
{
    const QPalette theme = QApplication::palette(this);
    const QColor windowText = theme.color(QPalette::WindowText);
    const QColor window = backgroundFor(WindowColour, windowText, theme.color(QPalette::Window));
    setColour(this, QPalette::Window, window);
    for (QWidget* field :
         std::initializer_list<QWidget*>{m_list.recordingList, m_list.timeline, m_fields.folderField,
                                         m_fields.addressField, m_fields.userField, m_fields.passwordField}) {
        const QPalette own = QApplication::palette(field);
        setColour(field, QPalette::Base,
                  backgroundFor(FieldColour, own.color(QPalette::Text), own.color(QPalette::Base)));
    }
    setColour(m_list.note, QPalette::WindowText,
              readableOn(window, {NoteColour, LightNoteColour, windowText}));
    // What was saved is said in the window's own text colour (the note's Text role).
    setColour(m_list.note, QPalette::Text, windowText);
    // The mode box lies over the camera's pages, which are white whatever the theme.
    setColour(m_options.snapshotModeBox, QPalette::WindowText,
              readableOn(Qt::white, {windowText, Qt::black}));
    // The credit line keeps its light gradient and blue text where the window is light.
    if (window == WindowColour) {
        m_options.creditLabel->setGradient(Qt::white, Qt::gray);
        setColour(m_options.creditLabel, QPalette::WindowText, Qt::blue);
    } else {
        const QColor left = theme.color(QPalette::Button);
        m_options.creditLabel->setGradient(left, window);
        setColour(m_options.creditLabel, QPalette::WindowText,
                  readableOn(midpoint(left, window), {theme.color(QPalette::Link), windowText}));
    }
    // A disabled Download or Play reads as disabled, not as blank.
    setPalette(withReadableDisabledText(palette(), theme));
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
    m_options.creditLabel->setFont(credit);
}

void MainWindow::nameControls()
{
    for (auto* label : findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            label->buddy()->setAccessibleName(label->text());
        }
    }
    m_panes.listingPane->setAccessibleName(tr("Camera pages"));
    m_panes.livePane->setAccessibleName(tr("Live picture"));
    m_panes.pictureView->setAccessibleName(tr("Snapshot"));
    m_list.recordingList->setAccessibleName(tr("Recordings"));
    m_list.timeline->setAccessibleName(tr("Recordings by time of day"));
    m_options.clearDaysField->setAccessibleName(tr("Days to keep"));
    m_options.creditLabel->setAccessibleName(m_options.creditLabel->text());
    // Its hint is the page's address, which a screen reader would otherwise read out as the
    // description.
    m_options.creditLabel->setAccessibleDescription(tr("Opens the user guide in the window."));
    m_list.note->setAccessibleName(tr("Note on the list"));
    // Said by a pane in place of the camera's refusal once its login prompt was cancelled.
    const QString loginHelp =
        tr("Type the camera's user name and password into the fields \"%1\" and \"%2\" "
           "at the bottom right of this window, then click \"%3\" or \"%4\" again.")
            .arg(m_fields.userField->accessibleName(), m_fields.passwordField->accessibleName(),
                 m_buttons.showCardButton->text(), m_buttons.showCameraButton->text());
    m_panes.listingPane->setLoginHelp(loginHelp);
    m_panes.livePane->setLoginHelp(loginHelp);
    const auto check = [this](const QUrl& url, const QSslCertificate& certificate,
                              const std::function<void(bool)>& answer) {
        trustCamera(url, certificate, answer);
    };
    m_panes.listingPane->setCertificateCheck(check);
    m_panes.livePane->setCertificateCheck(check);
    for (auto* button : findChildren<QAbstractButton*>()) {
        if (button->accessibleName().isEmpty()) {
            button->setAccessibleName(QString(button->text()).remove(u'&').simplified());
        }
    }
}

bool MainWindow::event(QEvent* event)
{
    // A desktop font changed while the window is open; it reaches no changeEvent.
    if (event->type() == QEvent::ApplicationFontChange && m_options.creditLabel != nullptr) {
        applyFonts();
    }
    return QWidget::event(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    // A theme switched while the window is open.
    if (event->type() == QEvent::ApplicationPaletteChange && m_options.creditLabel != nullptr) {
        applyColours();
    }
    QWidget::changeEvent(event);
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
    if (m_list.note != nullptr && !m_list.note->isHidden()) {
        QRect list = m_list.recordingList->geometry();
        list.setBottom(m_list.note->geometry().top() - 3);
        m_list.recordingList->setGeometry(list);
        if (!m_list.openFolderButton->isHidden()) {
            QRect note = m_list.note->geometry();
            note.setRight(m_list.openFolderButton->geometry().left() - 4);
            m_list.note->setGeometry(note);
        }
    }
}

void MainWindow::bindHandlers()
{
    // Clicks only: a tick set from code runs no handler.
    connect(m_options.snapshotModeBox, &QCheckBox::clicked, this, &MainWindow::updatePreviewCaption);
    connect(m_options.autoSaveBox, &QCheckBox::clicked, this, &MainWindow::armAutoSave);
    connect(m_options.autoClearBox, &QCheckBox::clicked, this, [this] { runAutoClear([] {}); });
    connect(m_options.creditLabel, &GradientLabel::clicked, this, &MainWindow::showCredits);
    connect(m_buttons.showCardButton, &QPushButton::clicked, this, &MainWindow::showCard);
    connect(m_buttons.showCameraButton, &QPushButton::clicked, this, &MainWindow::showCamera);
    for (QLineEdit* field : {m_fields.addressField, m_fields.userField, m_fields.passwordField}) {
        connect(field, &QLineEdit::returnPressed, m_buttons.showCardButton, &QPushButton::click);
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        clickOnReturn(button);
    }
    connect(m_panes.listingPane, &BrowserPane::documentComplete, this, &MainWindow::onListingLoaded);
    // A login typed after the camera refused the stored one serves the rest of the session, until
    // the fields are edited; it is not stored.
    for (BrowserPane* pane : {m_panes.listingPane, m_panes.livePane}) {
        connect(pane, &BrowserPane::loginEntered, this, &MainWindow::useTypedLogin);
    }
    bindSettings();
    for (QLineEdit* field : {m_fields.userField, m_fields.passwordField}) {
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_typedLogin.reset();
            refreshProfile();
        });
        // Handed to the panes as the field is left, so that a link followed in a pane uses it too;
        // the index and the downloads read the fields when they start.
        connect(field, &QLineEdit::editingFinished, this, [this] {
            m_panes.listingPane->setLogin(cameraLogin());
            m_panes.livePane->setLogin(cameraLogin());
        });
    }
    connect(m_list.recordingList, &HtmlCheckList::mouseDown, this, &MainWindow::onRowPressed);
    connect(m_list.recordingList, &HtmlCheckList::checkClick, this, &MainWindow::onRowChecked);
    connect(m_list.timeline, &TimelineStrip::spanChosen, this, &MainWindow::tickSpan);
}

// The session, the controllers that use it, their dialogs and the events that reach them.
void MainWindow::bindRuns()
{
    m_session = new CameraSession({}, this);
    m_listing = new ListingController(*this, *m_panes.listingPane, *m_list.selection, *m_session, m_log,
                                      m_folders.cache, this);
    m_transfers =
        new TransferController(*this, *m_session, *m_list.selection, *m_shell, m_log, m_folders.cache, this);
    m_autoSave = new AutoSaveController(*this, *m_session, *m_transfers, *m_clock, m_log, this);
    m_export = new ExportController(*this, *m_session, this);
    // After the caption: the list then follows the mode at once, not at the next page.
    connect(m_options.snapshotModeBox, &QCheckBox::clicked, m_listing, &ListingController::followMode);

    m_dialogs.progress = new ProgressDialog(this);
    m_dialogs.progress->setObjectName(u"ProgressDialog"_s);
    m_dialogs.previewProgress = new ProgressDialog(this);
    m_dialogs.previewProgress->setObjectName(u"PreviewProgress"_s);
    connect(m_buttons.downloadButton, &QPushButton::clicked, this, &MainWindow::download);
    connect(m_buttons.previewButton, &QPushButton::clicked, m_transfers, &TransferController::preview);
    connect(m_panes.nextPictureButton, &QPushButton::clicked, m_transfers,
            &TransferController::showNextPicture);
    for (ProgressDialog* dialog : {m_dialogs.progress, m_dialogs.previewProgress}) {
        connect(dialog, &ProgressDialog::copyCancel, this, &MainWindow::onCancelled);
    }
    connect(m_dialogs.progress, &ProgressDialog::retryFailed, m_transfers, &TransferController::retryFailed);
    connect(m_list.openFolderButton, &QPushButton::clicked, m_transfers,
            &TransferController::showSavedFolder);
}

} // namespace camsd
