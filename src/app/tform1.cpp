/*
 * Builds the main window's controls at anchored design rectangles and moves them on each resize,
 * runs its click and list handlers through guarded so an exception ends in a message box, reads
 * the settings at start and writes them at close. A page loaded in WebBrowser1 drives the list:
 * WebBrowser1DocumentComplete parses its lines, fetches index files through WebCopy1 and fills
 * Selection. documentRun_ lets a newer page stop an older run. The constructor builds the controls
 * before binding handlers and runs FormCreate last.
 */
#include "app/tform1.h"

#include "app/windowsize.h"
#include "automation/autoclear.h"
#include "automation/dayfetch.h"
#include "camera/address.h"
#include "camera/pagelines.h"
#include "common/paths.h"
#include "common/textrules.h"
#include "catalogue/dayindex.h"
#include "catalogue/listing.h"
#include "catalogue/selection.h"
#include "platform/checklist.h"
#include "platform/directoryedit.h"
#include "platform/gradientlabel.h"
#include "platform/pictureview.h"
#include "platform/returnkey.h"
#include "settings/folders.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Every design rectangle below is given for a client of this size; layOut shifts and stretches by
// the difference from it.
constexpr int DesignWidth = 984;
constexpr int DesignHeight = 712;
// The least the view area and the list keep when the window shrinks.
constexpr QSize MinimumPane{160, 120};
// Background of the list and input fields, set on their Base palette role by setFieldColour.
const QColor FieldColour(218, 218, 218);

// The password field shows a '*' per character.
class StarPasswordStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Only the password-character hint is answered here, with '*'; every other hint goes to the
    // wrapped style unchanged.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void setFieldColour(QWidget* widget)
{
    // The widget's current palette is copied and only Base is changed, so its other roles stay as
    // they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, FieldColour);
    widget->setPalette(palette);
}

QFrame* filledFrame(QWidget* parent, const QString& name, QWidget* content)
{
    // The content is moved into a new frame with a margin-free layout, so it always fills the
    // frame; the frame is what gets placed and anchored, and the layout resizes the content with
    // it.
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(frame);
    layout->addWidget(content);
    return frame;
}

} // namespace

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent), messages_(std::move(services.messages)), clock_(std::move(services.clock)),
      shell_(std::move(services.shell)), programFolder_(withTrailingSeparator(services.programFolder)),
      creditAddress_(services.creditAddress)
{
    setObjectName(u"Form1"_s);
    // Released from the unique_ptrs: filledFrame below reparents each pane into its frame, and
    // Qt's parent then deletes it.
    WebBrowser1 = services.listing.release();
    WebBrowser2 = services.live.release();
    // buildControls must run first, because bindHandlers and the timer start below use the
    // controls and timers it creates.
    buildControls();
    bindHandlers();
    setUpTransfers();
    setUpAutoSave();
    resize(DesignWidth, DesignHeight);
    // Only controls not hidden now enter the minimum size; each carries whether it grows in width
    // (AllSides only) and in height (AllSides or TopRightBottom).
    std::vector<LaidOut> laidOut;
    for (const Placement& p : placements_) {
        if (!p.widget->isHidden()) {
            laidOut.push_back({p.design, p.anchor == Anchor::AllSides, p.anchor != Anchor::RightBottom});
        }
    }
    setMinimumSize(minimumWindowSize({DesignWidth, DesignHeight}, laidOut, MinimumPane));
    Timer1->start();
    // FormCreate runs once every control and binding exists; through guarded, a failure in it
    // shows a message box instead of leaving the constructor with an exception.
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::place(QWidget* widget, const QRect& design, Anchor anchor)
{
    // The widget sits at its design rect at once; layOut always recomputes from this stored rect,
    // never from the current geometry, so repeated resizes do not add up.
    widget->setGeometry(design);
    placements_.push_back({widget, design, anchor});
}

void TForm1::fieldLabel(QWidget* field, const QString& objectName, const QString& text, bool leftOfField)
{
    // The label's size is its size hint, and its place comes from the field's current geometry, so
    // the field must already be placed. Example: the directory field at {779,600,197,22} has
    // bottom 621, so its label ends at x 774 and y 621.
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
    place(label, design, Anchor::RightBottom);
}

void TForm1::buildControls()
{
    setWindowTitle(u"AVI/JPG download from Tarvonex IP-Cam's "_s + QStringLiteral(CAMSD_VERSION));
    setFont(QFont(u"Arial"_s, 8));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(palette);
    setAutoFillBackground(true);

    // The view area, back to front: listing pane, picture view, live pane.
    WebBrowser1->setObjectName(u"WebBrowser1"_s);
    Panel1 = filledFrame(this, u"Panel1"_s, WebBrowser1);
    place(Panel1, {8, 8, 595, 690}, Anchor::AllSides);

    ImageEnView1 = new PictureView(this);
    ImageEnView1->setObjectName(u"ImageEnView1"_s);
    QPalette viewPalette = ImageEnView1->palette();
    viewPalette.setColor(QPalette::Window, viewPalette.color(QPalette::Button));
    ImageEnView1->setPalette(viewPalette);
    ImageEnView1->setAutoFillBackground(true);
    place(ImageEnView1, {8, 8, 595, 689}, Anchor::AllSides);
    ImageEnView1->hide();
    // Its parent is the picture view, so its design rect is in the view's coordinates, and it
    // shows only with the view.
    AdvGlowButton3 = new QPushButton(u"next"_s, ImageEnView1);
    AdvGlowButton3->setObjectName(u"AdvGlowButton3"_s);
    // Inside the view, it keeps its distance to the view's right and bottom edges, which move
    // with the window's.
    place(AdvGlowButton3, {463, 611, 50, 20}, Anchor::RightBottom);

    WebBrowser2->setObjectName(u"WebBrowser2"_s);
    AdvPanel1 = filledFrame(this, u"AdvPanel1"_s, WebBrowser2);
    place(AdvPanel1, {8, 8, 595, 690}, Anchor::AllSides);
    AdvPanel1->hide();

    Selection = new SelectionModel(this);
    Selection->setObjectName(u"Selection"_s);
    HTMLCheckList1 = new HtmlCheckList(this);
    HTMLCheckList1->setObjectName(u"HTMLCheckList1"_s);
    HTMLCheckList1->setRows(Selection);
    HTMLCheckList1->setToolTip(u"select files for download"_s);
    setFieldColour(HTMLCheckList1);
    // Keeps its 380-pixel width and moves with the right edge, while it grows with the window's
    // height.
    place(HTMLCheckList1, {605, 8, 380, 543}, Anchor::TopRightBottom);
    // Under the list, shown only while there is something to say about the list.
    m_listNote = new QLabel(this);
    m_listNote->setObjectName(u"ListNote"_s);
    m_listNote->setWordWrap(true);
    m_listNote->setStyleSheet(u"color: #a00000"_s);
    // It lies over the list's lower end; while it is shown, layOut cuts the list off 3 pixels
    // above it, at design y 508.
    place(m_listNote, {609, 511, 372, 36}, Anchor::RightBottom);
    m_listNote->hide();

    const auto checkBox = [this](const QString& name, const QString& text, const QString& hint,
                                 const QRect& r) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(name);
        box->setToolTip(hint);
        place(box, r, Anchor::RightBottom);
        return box;
    };
    Auto_save_checkbox = checkBox(
        u"Auto_save_checkbox"_s, u"Auto save last day"_s,
        u"speichern aller Videos des vorhergehenden Tages beim Start oder anklicken"_s, {605, 557, 116, 20});
    // Its caption keeps a run of spaces for the days spin box, which is placed into that gap.
    Clear_AdvCheckBox = new GapCheckBox(u"Auto clear after                days"_s, this);
    Clear_AdvCheckBox->setObjectName(u"Clear_AdvCheckBox"_s);
    Clear_AdvCheckBox->setToolTip(u"Verzeichnis nach -X- Tagen löschen"_s);
    place(Clear_AdvCheckBox, {605, 580, 197, 20}, Anchor::RightBottom);
    Clear_AdvSpinEdit = new QSpinBox(this);
    Clear_AdvSpinEdit->setObjectName(u"Clear_AdvSpinEdit"_s);
    Clear_AdvSpinEdit->setRange(1, 365);
    Clear_AdvSpinEdit->setValue(10);
    Clear_AdvSpinEdit->setToolTip(u"Verzeichnis nach x Tagen löschen"_s);
    place(Clear_AdvSpinEdit, {710, 580, 43, 23}, Anchor::RightBottom);
    Close_CheckBox = checkBox(u"Close_CheckBox"_s, u"Auto close"_s,
                              u"Programm nach download immer beenden."_s, {605, 602, 80, 20});

    GradientLabel1 = new GradientLabel;
    GradientLabel1->setObjectName(u"GradientLabel1"_s);
    GradientLabel1->setText(u"created by camsd developers"_s);
    GradientLabel1->setAlignment(Qt::AlignCenter);
    GradientLabel1->setToolTip(creditAddress_);
    QFont credit(u"Tahoma"_s, 10);
    credit.setItalic(true);
    credit.setUnderline(true);
    GradientLabel1->setFont(credit);
    QPalette creditPalette = GradientLabel1->palette();
    creditPalette.setColor(QPalette::WindowText, Qt::blue);
    GradientLabel1->setPalette(creditPalette);
    Panel2 = filledFrame(this, u"Panel2"_s, GradientLabel1);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->layout()->setContentsMargins(1, 1, 1, 1);
    place(Panel2, {779, 554, 197, 23}, Anchor::RightBottom);

    AdvDirectoryEdit1 = new DirectoryEdit(this);
    AdvDirectoryEdit1->setObjectName(u"AdvDirectoryEdit1"_s);
    AdvDirectoryEdit1->setToolTip(u"Ziel Verzeichnis für Downloads"_s);
    place(AdvDirectoryEdit1, {779, 600, 197, 22}, Anchor::RightBottom);
    // Called after the field is placed, as fieldLabel reads its geometry; this label goes to the
    // left of the field.
    fieldLabel(AdvDirectoryEdit1, u"AdvDirectoryEdit1_Label"_s, u"Directory"_s, true);

    const auto edit = [this](const QString& name, const QString& text, const QString& hint, const QRect& r) {
        auto* field = new QLineEdit(text, this);
        field->setObjectName(name);
        field->setToolTip(hint);
        place(field, r, Anchor::RightBottom);
        return field;
    };
    IPURL_AdvEdit = edit(u"IPURL_AdvEdit"_s, u"192.168.1.20"_s,
                         u"Web-Adresse oder IP-Adresse eingeben, Port optional"_s, {605, 647, 168, 22});
    fieldLabel(IPURL_AdvEdit, u"IPURL_AdvEdit_Label"_s, u"URL o. IP-Addr : Port"_s, false);
    User_AdvEdit = edit(u"User_AdvEdit"_s, u"admin"_s, {}, {779, 647, 100, 22});
    fieldLabel(User_AdvEdit, u"User_AdvEdit_Label"_s, u"UserName"_s, false);
    PW_AdvEdit = edit(u"PW_AdvEdit"_s, u"0"_s, {}, {890, 647, 90, 22});
    PW_AdvEdit->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    // Parented to the field so that it is deleted with it; setStyle itself takes no ownership of
    // the style.
    stars->setParent(PW_AdvEdit);
    PW_AdvEdit->setStyle(stars);
    fieldLabel(PW_AdvEdit, u"PW_AdvEdit_Label"_s, u"Password"_s, false);
    for (QWidget* field : {static_cast<QWidget*>(AdvDirectoryEdit1), static_cast<QWidget*>(IPURL_AdvEdit),
                           static_cast<QWidget*>(User_AdvEdit), static_cast<QWidget*>(PW_AdvEdit)}) {
        setFieldColour(field);
    }

    const auto button = [this](const QString& name, const QString& text, const QString& hint,
                               const QRect& r) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(hint);
        place(b, r, Anchor::RightBottom);
        return b;
    };
    Download_AdvGlowButton = button(u"Download_AdvGlowButton"_s, u"Download"_s,
                                    u"download all selected files"_s, {605, 678, 80, 26});
    // Download and Play stay disabled until a tick in the list enables them through
    // HTMLCheckList1CheckClick.
    Download_AdvGlowButton->setEnabled(false);
    Play_AdvGlowButton =
        button(u"Play_AdvGlowButton"_s, u"Play AVI"_s, u"Play all selected files"_s, {689, 678, 80, 26});
    Play_AdvGlowButton->setEnabled(false);
    Show_AdvGlowButton =
        button(u"Show_AdvGlowButton"_s, u"Show SD"_s, u"show files from SD-Card"_s, {799, 678, 80, 26});
    AdvGlowButton1 = button(u"AdvGlowButton1"_s, u"Show Cam"_s, u"show Cam"_s, {896, 678, 80, 26});
    AdvGlowButton2 = button(u"AdvGlowButton2"_s, u"Auto Download"_s, u"test"_s, {620, 483, 91, 26});
    AdvGlowButton2->hide();

    // The mode box lies over the view area's lower right corner, in front of all three panes.
    AVIJPG_Checkbox = checkBox(u"AVIJPG_Checkbox"_s, u"AVI or JPG"_s, u"Videos oder Bilder selektieren"_s,
                               {509, 663, 75, 20});
    AVIJPG_Checkbox->raise();
    m_listNote->raise();
    // The days field lies in the gap of the auto-clear box's caption.
    Clear_AdvSpinEdit->raise();
    Clear_AdvCheckBox->setGapField(Clear_AdvSpinEdit);

    // Every clickable control shows a pointing hand; the list's viewport is named too, as it is
    // the widget under the mouse over the rows.
    for (QWidget* w : std::initializer_list<QWidget*>{
             HTMLCheckList1, HTMLCheckList1->viewport(), Auto_save_checkbox, Clear_AdvCheckBox,
             Clear_AdvSpinEdit, Close_CheckBox, GradientLabel1, AdvDirectoryEdit1, IPURL_AdvEdit,
             User_AdvEdit, PW_AdvEdit, AVIJPG_Checkbox, Download_AdvGlowButton, Play_AdvGlowButton,
             Show_AdvGlowButton, AdvGlowButton1, AdvGlowButton2, AdvGlowButton3}) {
        w->setCursor(Qt::PointingHandCursor);
    }
    // The spin box's inner line edit sets its own text cursor, so it needs the hand set on it
    // directly.
    if (auto* spinText = Clear_AdvSpinEdit->findChild<QLineEdit*>()) {
        spinText->setCursor(Qt::PointingHandCursor);
    }

    WebCopy1 = new WebCopy(this);
    WebCopy1->setObjectName(u"WebCopy1"_s);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(1000);
    auto_Timer = new QTimer(this);
    auto_Timer->setObjectName(u"auto_Timer"_s);
    auto_Timer->setInterval(1000);
}

void TForm1::bindHandlers()
{
    // Clicks only: a tick set from code runs no handler.
    bindHandler(AVIJPG_Checkbox, &QCheckBox::clicked, &TForm1::AVIJPG_CheckboxClick);
    bindHandler(Auto_save_checkbox, &QCheckBox::clicked, &TForm1::Auto_save_checkboxClick);
    bindHandler(Clear_AdvCheckBox, &QCheckBox::clicked, &TForm1::Clear_AdvCheckBoxClick);
    bindHandler(GradientLabel1, &GradientLabel::clicked, &TForm1::GradientLabel1Click);
    bindHandler(Show_AdvGlowButton, &QPushButton::clicked, &TForm1::Show_AdvGlowButtonClick);
    bindHandler(AdvGlowButton1, &QPushButton::clicked, &TForm1::AdvGlowButton1Click);
    // Return in the address or login fields acts as a click on Show SD, which also runs that
    // button's bound handler.
    for (QLineEdit* field : {IPURL_AdvEdit, User_AdvEdit, PW_AdvEdit}) {
        connect(field, &QLineEdit::returnPressed, Show_AdvGlowButton, &QPushButton::click);
    }
    // findChildren searches all descendants, so this also covers the next button inside the
    // picture view.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        clickOnReturn(button);
    }
    bindHandler(WebBrowser1, &BrowserPane::documentComplete, &TForm1::WebBrowser1DocumentComplete);
    // A login typed after the camera refused the stored one serves the rest of the session, until
    // the fields are edited; it is not stored.
    for (BrowserPane* pane : {WebBrowser1, WebBrowser2}) {
        // A login typed in either pane is kept in m_typedLogin and handed to both panes.
        connect(pane, &BrowserPane::loginEntered, this, &TForm1::useTypedLogin);
    }
    for (QLineEdit* field : {User_AdvEdit, PW_AdvEdit}) {
        // textEdited fires only for the user's typing, so RW_Ini's setText calls do not discard a
        // typed login.
        connect(field, &QLineEdit::textEdited, this, [this] { m_typedLogin.reset(); });
    }
    // These signals carry arguments, so they are wrapped by hand; bindHandler takes only handlers
    // without parameters.
    connect(HTMLCheckList1, &HtmlCheckList::mouseDown, this,
            [this](Qt::KeyboardModifiers shift) { guarded([&] { HTMLCheckList1MouseDown(shift); }); });
    connect(HTMLCheckList1, &HtmlCheckList::checkClick, this,
            [this](int index) { guarded([&] { HTMLCheckList1CheckClick(index); }); });
}

Login TForm1::cameraLogin() const
{
    // The typed login wins while it is set; otherwise the user and password fields are read at
    // each call.
    return m_typedLogin.value_or(Login{User_AdvEdit->text(), PW_AdvEdit->text()});
}

TransferRequest TForm1::cameraRequest(bool showDialog) const
{
    TransferRequest request;
    const Login login = cameraLogin();
    request.user = login.user;
    request.password = login.password;
    request.showDialog = showDialog;
    return request;
}

void TForm1::useTypedLogin(const Login& login)
{
    m_typedLogin = login;
    WebBrowser1->setLogin(login);
    WebBrowser2->setLogin(login);
}

QString TForm1::listNote() const
{
    // A hidden note reads as empty even if it still holds old text.
    return m_listNote->isHidden() ? QString() : m_listNote->text();
}

void TForm1::setListNote(const QString& text)
{
    // The tooltip repeats the text, which may not fit the label's 36-pixel height; an empty text
    // hides the note.
    m_listNote->setText(text);
    m_listNote->setToolTip(text);
    m_listNote->setVisible(!text.isEmpty());
    // layOut runs again so the list gives up room to a shown note or takes it back from a hidden
    // one.
    layOut();
}

void TForm1::guarded(const std::function<void()>& handler)
{
    // A std::exception shows its what() text, read as UTF-8, and any other exception a general
    // message; either way the handler's remaining work is skipped and the program goes on.
    try {
        handler();
    } catch (const std::exception& e) {
        messages_->error(this, QString::fromUtf8(e.what()));
    } catch (...) {
        messages_->error(this, tr("An unknown error occurred."));
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    layOut();
    QWidget::resizeEvent(event);
}

void TForm1::layOut()
{
    // Example: a window of 1084x812 gives dw and dh of 100; Panel1 becomes 695x790, the list moves
    // to x 705 and grows to 643 tall, and each RightBottom control shifts 100 right and down.
    const int dw = width() - DesignWidth;
    const int dh = height() - DesignHeight;
    for (const Placement& p : placements_) {
        QRect r = p.design;
        switch (p.anchor) {
        case Anchor::AllSides:
            // Sizes stop at 0 when the window is smaller than the design; positions are not
            // limited.
            r.setSize({qMax(0, r.width() + dw), qMax(0, r.height() + dh)});
            break;
        case Anchor::TopRightBottom:
            r.moveLeft(r.left() + dw);
            r.setHeight(qMax(0, r.height() + dh));
            break;
        case Anchor::RightBottom:
            r.translate(dw, dh);
            break;
        }
        p.widget->setGeometry(r);
    }
    // The note is a line under the list, which gives up the room.
    if (m_listNote != nullptr && !m_listNote->isHidden()) {
        QRect list = HTMLCheckList1->geometry();
        list.setBottom(m_listNote->geometry().top() - 3);
        HTMLCheckList1->setGeometry(list);
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Settings are written through guarded, so a failure there still lets the close go on.
    guarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

// --- start-up and close ---

void TForm1::FormCreate()
{
    // RW_Ini reads the settings before the two click handlers run, so they act on the stored tick
    // states; they are called directly, as setChecked from code fires no clicked signal.
    Selection->reset();
    RW_Ini(true);
    // programFolder_ already ends in a separator, so WorkDir plus a file name is a path.
    WorkDir = programFolder_;
    TodayKey = todayKey(*clock_);
    YesterdayKey = yesterdayKey(*clock_);
    AutoRunActive = false;
    Clear_AdvCheckBoxClick();
    Auto_save_checkboxClick();
}

void TForm1::FormClose()
{
    RW_Ini(false);
}

void TForm1::RW_Ini(bool read_ini)
{
    // The record is filled from the controls for both directions; on write it is what gets stored.
    const QString file = settingsFilePath(programFolder_);
    Settings s;
    s.password = PW_AdvEdit->text();
    s.url = IPURL_AdvEdit->text();
    s.userName = User_AdvEdit->text();
    s.directory = AdvDirectoryEdit1->text();
    s.lastDay = Auto_save_checkbox->isChecked();
    s.autoClose = Close_CheckBox->isChecked();
    s.autoClear = Clear_AdvCheckBox->isChecked();
    s.clearDays = Clear_AdvSpinEdit->value();
    s.aviJpg = AVIJPG_Checkbox->isChecked();
    if (!read_ini) {
        writeSettings(file, s); // a failure is silent: the window closes all the same
        return;
    }
    // A failed read keeps the fields it did not reach at the controls' values, so applying the
    // whole record changes exactly what the read got through.
    const bool complete = readSettings(file, programFolder_, s);
    PW_AdvEdit->setText(s.password);
    IPURL_AdvEdit->setText(s.url);
    User_AdvEdit->setText(s.userName);
    AdvDirectoryEdit1->setText(s.directory);
    Auto_save_checkbox->setChecked(s.lastDay);
    Close_CheckBox->setChecked(s.autoClose);
    Clear_AdvCheckBox->setChecked(s.autoClear);
    Clear_AdvSpinEdit->setValue(clampDays(s.clearDays));
    AVIJPG_Checkbox->setChecked(s.aviJpg);
    // Only a complete read updates the Play caption to the mode just set, since setChecked runs no
    // click handler.
    if (complete) {
        AVIJPG_CheckboxClick();
    } else {
        // The file is loaded a second time only to get the reason shown in the note.
        IniFile ini;
        ini.load(file);
        setListNote(u"The settings file %1 could not be read: %2"_s.arg(file, ini.errorString()));
    }
}

void TForm1::AVIJPG_CheckboxClick()
{
    Play_AdvGlowButton->setText(AVIJPG_Checkbox->isChecked() ? u"Show JPG"_s : u"Play AVI"_s);
}

void TForm1::GradientLabel1Click()
{
    WebBrowser1->navigate(creditAddress_);
}

// --- camera pages ---

void TForm1::Show_AdvGlowButtonClick()
{
    // The live pane and the picture view are hidden so Panel1's listing pane is in front; its
    // page's completion then runs WebBrowser1DocumentComplete.
    AdvPanel1->hide();
    ImageEnView1->hide();
    CamURL = showSdAddress(IPURL_AdvEdit->text());
    WebBrowser1->setLogin(cameraLogin());
    WebBrowser1->navigate(CamURL);
}

void TForm1::AdvGlowButton1Click()
{
    // AdvPanel1 was created after the other panes, so showing it covers them; the picture view is
    // left as it is.
    AdvPanel1->show();
    CamURL = showCamAddress(IPURL_AdvEdit->text());
    WebBrowser2->setLogin(cameraLogin());
    WebBrowser2->navigate(CamURL);
}

bool TForm1::getHTMLCode(BrowserPane& WebBrowser, QStringList& ACode)
{
    // ACode is emptied first, so a page without a source gives false and no lines.
    ACode.clear();
    const std::optional<QString> source = WebBrowser.documentSource();
    if (!source) {
        return false;
    }
    ACode = pageLines(*source);
    return true;
}

void TForm1::WebBrowser1DocumentComplete()
{
    // Each call takes a new run number; any later call changes documentRun_, and superseded then
    // tells this run to stop, since calls that let events run can start a newer run inside this
    // one.
    const quint64 run = ++documentRun_;
    const auto superseded = [this, run] { return run != documentRun_; };

    TransferDone = false;
    Memo1.clear();
    // The old day index is removed before any fetch, so LoadDayIndex can only find one that was
    // fetched for this page.
    QFile::remove(WorkDir + u"recdata.db"_s);
    getHTMLCode(*WebBrowser1, Memo1);
    if (superseded()) {
        return;
    }

    // Taken from a copy: a newer page replaces Memo1 while this run waits.
    const ListingPlan plan = planListing(Memo1, AVIJPG_Checkbox->isChecked());
    FetchResult fetched;
    // Only the last link's outcome stays in fetched, and the day-index case checks just that one.
    for (const QString& link : plan.indexLinks) {
        const QString url = downloadAddress(IPURL_AdvEdit->text(), link);
        // Page text must not send the camera's login, or the index file, elsewhere.
        if (!keepsCameraHost(IPURL_AdvEdit->text(), url)) {
            fetched = {false, 0, u"its link %1 leaves the camera"_s.arg(link)};
        } else {
            fetched = fetchFile(*WebCopy1, cameraRequest(), WebCopyItem{url, WorkDir, {}});
        }
        // Keeps the window responsive between fetches; this is where a newer page's completion can
        // arrive.
        QCoreApplication::processEvents();
        if (superseded()) {
            return;
        }
    }

    switch (plan.action) {
    case ListingAction::ListDayIndex:
        // The rows of the page before are not this day's: without its index the list stays empty.
        if (!fetched.ok) {
            showEntries({});
            setListNote(u"The day index could not be fetched: "_s + fetched.error);
            return;
        }
        LoadDayIndex();
        return;
    case ListingAction::ListSnapshots: {
        // Captured before the list is emptied, so that a failed capture leaves the list whole.
        const QString document = documentText(*WebBrowser1);
        if (superseded()) {
            return;
        }
        Memo1.clear();
        Selection->reset();
        // The list is rebuilt from the snapshot rows of the captured text, and any old note is
        // cleared.
        for (const QString& row : snapshotRows(document)) {
            Selection->addRow(row);
        }
        setListNote({});
        return;
    }
    case ListingAction::NarrowToFolder:
        Selection->removeRowsNotContaining(plan.folder);
        return;
    case ListingAction::EmptyList:
        // The rows belong to the page before; this one lists nothing.
        showEntries({});
        return;
    }
}

void TForm1::LoadDayIndex()
{
    const QString path = WorkDir + u"recdata.db"_s;
    // With no index file the list is left as it is.
    if (!QFileInfo::exists(path)) {
        return;
    }
    // Emptied first: an index that cannot be read leaves no rows of another page.
    showEntries({});
    showEntries(readDayIndex(path).value_or(QStringList()));
}

void TForm1::showEntries(const QStringList& entries)
{
    // Download and Play are disabled as the rows change, so they wait for a new tick; any note is
    // cleared.
    Selection->reset();
    Download_AdvGlowButton->setEnabled(false);
    Play_AdvGlowButton->setEnabled(false);
    for (const QString& entry : entries) {
        Selection->addRow(entry);
    }
    setListNote({});
}

// --- the selection list ---

void TForm1::HTMLCheckList1CheckClick(int Index)
{
    // Both buttons follow the flag that Selection returns for the clicked row.
    const bool enabled = Selection->checkClick(Index);
    Download_AdvGlowButton->setEnabled(enabled);
    Play_AdvGlowButton->setEnabled(enabled);
}

void TForm1::HTMLCheckList1MouseDown(Qt::KeyboardModifiers Shift)
{
    // The list's current item index and whether Shift is held go to the model.
    Selection->mouseDown(HTMLCheckList1->itemIndex(), Shift.testFlag(Qt::ShiftModifier));
}

// --- automation: auto-clear and the arming of the auto-save ---

void TForm1::Clear_AdvCheckBoxClick()
{
    // Unticking does nothing; only a ticked box computes the key and clears.
    if (!Clear_AdvCheckBox->isChecked()) {
        return;
    }
    const int days = Clear_AdvSpinEdit->value();
    const QDate today = clock_->now().date();
    // Example: with 10 days, ClearKey is the day key of the date 11 days before today.
    ClearKey = dayKey(today.addDays(-days - 1));
    // The user sees the completed folder text also when the clean-up then fails.
    const QString directory = withTrailingSeparator(AdvDirectoryEdit1->text());
    AdvDirectoryEdit1->setText(directory);
    const AutoClearReport report = autoClear(directory, days, today);
    // Said without a box: the clean-up also runs at start, with no one there.
    QStringList failures;
    for (const AutoClearFailure& f : report.failed) {
        failures << u"Auto clear could not clear %1: %2"_s.arg(f.folder, f.reason);
    }
    if (!failures.isEmpty()) {
        setListNote(failures.join(u'\n'));
    }
}

void TForm1::Auto_save_checkboxClick()
{
    if (!Auto_save_checkbox->isChecked()) {
        auto_Timer->stop();
    } else if (!auto_Timer->isActive()) {
        auto_Timer->start();
    }
}

} // namespace camsd
