// The main window: its controls at start, their places, settings at start and close, the
// camera addresses, the mode caption and the automation switches.
#include "app/fakes.h"

#include "automation/folderlock.h"

#include "catalogue/selection.h"
#include "platform/checklist.h"
#include "platform/gradientlabel.h"
#include "platform/pictureview.h"
#include "settings/folders.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Each test gets its own temporary home, which the window is opened on and where it keeps
// camsd.ini and camsd.log. The helpers write into that home: settings() writes the ini under an
// "[IP_Cam]" header, so callers give only key lines, and open() builds a window on it at a chosen
// clock.
class WindowTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // Always ends in a slash, so callers can append a file name directly, as in folder() +
    // "camsd.ini".
    QString folder() const { return home.path() + u'/'; }
    fake::Window open(const QDateTime& now = fake::DefaultNow) { return fake::openWindow(folder(), now); }
    void settings(const QByteArray& ini) { fake::writeSettingsText(folder(), "[IP_Cam]\n" + ini); }
};

// Reads back what the window wrote by opening the same ini with QSettings and looking the key up
// under the IP_Cam group. A missing key gives an empty string.
QString iniValue(const QString& folder, const QString& key)
{
    return QSettings(folder + u"camsd.ini"_s, QSettings::IniFormat).value(u"IP_Cam/"_s + key).toString();
}

// No camera is contacted before a click: the listing pane shows a page of the program's own that
// tells how to begin. At the first start, and whenever no address is set, where to type it; with
// a camera set, what to click to see it.
TEST_F(WindowTest, TheFirstStartOrAMissingAddressShowsHowToBegin)
{
    // One start-up situation: what the settings file holds before the window opens, and whether a
    // camera address should end up in the field.
    struct Case
    {
        const char* name;
        QByteArray ini; // empty: no settings file, the first start
        bool cameraSet;
    };
    // Four starts: no file, an empty URL value, no URL key at all, and a real address. Only the
    // last should show the "what to click" page. The other three show the "where to type it" page.
    const Case cases[] = {
        {"the first start", {}, false},
        {"no address", "URL=\n", false},
        // No URL line at all (a lone CR ends each line as an old editor writes them): the built-in
        // address is a suggestion only.
        {"no URL line", "UserName=viewer\rLast_Day=0\r", false},
        {"a camera set", "URL=127.0.0.1:8099\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's ini, so an empty ini here really means a first start.
        QFile::remove(folder() + u"camsd.ini"_s);
        if (!c.ini.isEmpty()) {
            settings(c.ini);
        }
        auto w = open();
        // Exactly one navigation at start: the help page, and no request to a camera.
        ASSERT_EQ(w.listing->navigations.size(), 1);
        // The page itself: no file is left behind for it.
        const QString prefix = u"data:text/html;charset=utf-8;base64,"_s;
        // The help page is sent as an inline data: URL. Stripping the prefix and base64-decoding
        // the rest gives back the HTML the pane was asked to show.
        ASSERT_TRUE(w.listing->navigations.front().startsWith(prefix));
        const QString html = QString::fromUtf8(
            QByteArray::fromBase64(w.listing->navigations.front().mid(prefix.size()).toLatin1()));
        EXPECT_FALSE(html.contains(u"href"_s)) << "no link that the listing could take for a day";
        if (c.cameraSet) {
            EXPECT_EQ(w.addressField->text(), u"127.0.0.1:8099"_s);
            // Captions are HTML-escaped before the search, because the quotes around "Show SD"
            // appear as entities in the page.
            for (const QString& part : {u"\"Show SD\""_s, u"\"Show Cam\""_s, u"\"Download\""_s}) {
                EXPECT_TRUE(html.contains(part.toHtmlEscaped())) << part.toStdString();
            }
            // The demo hint belongs only to the page shown when no address is set.
            EXPECT_FALSE(html.contains(u"scripts/run --demo"_s));
            continue;
        }
        EXPECT_EQ(w.addressField->text(), QString());
        EXPECT_EQ(w.addressField->placeholderText(), u"192.168.0.100"_s);
        for (const QString& part : {u"URL or IP address : port"_s, u"UserName"_s, u"Password"_s, u"Show SD"_s,
                                    u"scripts/run --demo"_s}) {
            EXPECT_TRUE(html.contains(part)) << part.toStdString();
        }
    }
}

// The state right after opening: only the "Select all" row, with Download and Play disabled until
// something is picked. The listing pane is the only pane showing, and the auto-save timer is idle
// with a one-second interval.
TEST_F(WindowTest, StartsWithSelectAllOnlyButtonsDisabledAndOnlyTheListingPaneShown)
{
    auto w = open();
    EXPECT_EQ(w->objectName(), u"Form1"_s);
    ASSERT_EQ(w.selection->rowCount(), 1);
    EXPECT_EQ(w.selection->text(0), u"<b><u>Select all</u></b>"_s);
    EXPECT_FALSE(w.selection->isChecked(0));
    EXPECT_FALSE(w.downloadButton->isEnabled());
    EXPECT_FALSE(w.previewButton->isEnabled());
    EXPECT_TRUE(w.showCardButton->isEnabled());
    EXPECT_TRUE(w.showCameraButton->isEnabled());
    EXPECT_TRUE(w.listingFrame->isVisibleTo(w.form.get()));
    EXPECT_FALSE(w.liveFrame->isVisibleTo(w.form.get()));
    EXPECT_FALSE(w.pictureView->isVisibleTo(w.form.get()));
    EXPECT_FALSE(w.autoSaveTimer->isActive());
    EXPECT_EQ(w.autoSaveTimer->interval(), 1000);
    EXPECT_EQ(w->windowTitle(),
              u"AVI/JPG download from Tarvonex IP-Cam's "_s + QStringLiteral(CAMSD_VERSION));
    // With no other settings, every program folder resolves to the one test home.
    EXPECT_EQ(w->folders(), ProgramFolders::inOne(folder()));
    // The auto-save day is the key of the day before the window's clock, in yyyyMMdd form.
    EXPECT_EQ(w->autoSaveDay(), u"20261211"_s);
    EXPECT_EQ(WebCopy::agent(), u"WebCopy"_s);
    EXPECT_TRUE(w.messages->errors.isEmpty());
}

// Screen readers announce each control by a name: its caption, its label or what it shows.
TEST_F(WindowTest, EveryControlHasAnAccessibleName)
{
    // Walks every user-facing control and fails with the object name of any control whose
    // accessible name is blank or only spaces.
    auto w = open();
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             w.listing, w.live, w.pictureView, w.nextPictureButton, w.recordingList, w.autoSaveBox,
             w.autoClearBox, w.clearDaysField, w.autoCloseBox, w.creditLabel, w.folderField, w.addressField,
             w.userField, w.passwordField, w.snapshotModeBox, w.downloadButton, w.previewButton,
             w.showCardButton, w.showCameraButton}) {
        EXPECT_FALSE(control->accessibleName().trimmed().isEmpty()) << control->objectName().toStdString();
    }
    // Text fields take their label's caption as their accessible name, not their contents. So the
    // password field is announced as "Password".
    EXPECT_EQ(w.addressField->accessibleName(), u"URL or IP address : port"_s);
    EXPECT_EQ(w.passwordField->accessibleName(), u"Password"_s);
}

TEST_F(WindowTest, DayKeysFollowTheCalendarAcrossMonthAndYearEnds)
{
    struct Case
    {
        QDate today;
        const char16_t* yesterdayKey;
    };
    // Clocks set just after midnight on a month start. 1 March 2028 must step back to 29 February,
    // because 2028 is a leap year. 1 January 2027 must step back across the year to 20261231.
    for (const Case& c : {Case{{2028, 3, 1}, u"20280229"}, Case{{2027, 1, 1}, u"20261231"}}) {
        auto w = open(QDateTime(c.today, QTime(0, 0, 1)));
        EXPECT_EQ(w->autoSaveDay(), QString::fromUtf16(c.yesterdayKey));
    }
}

// Checks every named control at the window's design size of 984 by 712: its geometry, its tool tip
// and, for buttons and check boxes, its caption. An empty hint means the control must have no tool
// tip.
TEST_F(WindowTest, EveryControlHasItsPlaceTextAndHint)
{
    auto w = open();
    EXPECT_EQ(w->size(), QSize(984, 712));
    struct Case
    {
        const char16_t* name;
        QRect place;
        const char16_t* text; // nullptr: not a button or check box
        const char16_t* hint;
    };
    const Case cases[] = {
        {u"Panel1", {8, 8, 595, 690}, nullptr, u""},
        {u"ImageEnView1", {8, 8, 595, 689}, nullptr, u""},
        {u"AdvPanel1", {8, 8, 595, 690}, nullptr, u""},
        {u"AdvGlowButton3", {463, 611, 50, 20}, u"next", u""},
        {u"HTMLCheckList1", {605, 8, 380, 543}, nullptr, u"select files for download"},
        {u"Auto_save_checkbox",
         {605, 557, 116, 20},
         u"Auto save last day",
         u"save all videos of the day before at start or on a click"},
        {u"Clear_AdvCheckBox",
         {605, 580, 197, 20},
         u"Auto clear after                days",
         u"delete folders after -X- days"},
        {u"Clear_AdvSpinEdit", {710, 580, 43, 23}, nullptr, u"delete folders after x days"},
        {u"Close_CheckBox",
         {605, 602, 80, 20},
         u"Auto close",
         u"always quit the program after the download."},
        {u"Panel2", {779, 554, 197, 23}, nullptr, u""},
        {u"AdvDirectoryEdit1", {779, 600, 197, 22}, nullptr, u"target folder for downloads"},
        {u"IPURL_AdvEdit", {605, 647, 168, 22}, nullptr, u"enter a web address or IP address, port optional"},
        {u"User_AdvEdit", {779, 647, 100, 22}, nullptr, u""},
        {u"PW_AdvEdit", {890, 647, 90, 22}, nullptr, u""},
        {u"AVIJPG_Checkbox", {509, 663, 75, 20}, u"AVI or JPG", u"select videos or pictures"},
        {u"Download_AdvGlowButton", {605, 678, 80, 26}, u"Download", u"download all selected files"},
        {u"Play_AdvGlowButton", {689, 678, 80, 26}, u"Play AVI", u"Play all selected files"},
        {u"Show_AdvGlowButton", {799, 678, 80, 26}, u"Show SD", u"show files from SD-Card"},
        {u"AdvGlowButton1", {896, 678, 80, 26}, u"Show Cam", u"show Cam"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        // Looks controls up by object name, so renaming a widget fails here and not silently.
        auto* widget = w->findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place);
        EXPECT_EQ(widget->toolTip(), QString::fromUtf16(c.hint));
        if (c.text != nullptr) {
            // The cast is only reached for rows that give a caption, all of which are buttons or
            // check boxes.
            EXPECT_EQ(qobject_cast<QAbstractButton*>(widget)->text(), QString::fromUtf16(c.text));
        }
    }
    EXPECT_EQ(w.creditLabel->parentWidget(), w.creditFrame);
    EXPECT_EQ(w.creditLabel->text(), u"created by camsd developers"_s);
    EXPECT_EQ(w.creditLabel->toolTip(), u"file:///camsd/README.md"_s);
    EXPECT_EQ(w.listing->parentWidget(), w.listingFrame);
    EXPECT_EQ(w.live->parentWidget(), w.liveFrame);
    EXPECT_EQ(w.nextPictureButton->parentWidget(), w.pictureView);
    EXPECT_EQ(w.passwordField->echoMode(), QLineEdit::Password);
    // Asks the widget's style which character masks the password, rather than reading a stored
    // property.
    EXPECT_EQ(
        w.passwordField->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.passwordField),
        '*');
    // The days field accepts 1 to 365; the settings test further down shows out-of-range values
    // being clamped to these limits.
    EXPECT_EQ(w.clearDaysField->minimum(), 1);
    EXPECT_EQ(w.clearDaysField->maximum(), 365);
}

TEST_F(WindowTest, PanesStackBehindTheModeBoxWithTheLivePaneInFront)
{
    auto w = open();
    // A parent's children list runs from back to front in stacking order, so a lower index means
    // further back.
    const QObjectList& order = w->children(); // back to front among the window's children
    const auto at = [&](QObject* o) { return order.indexOf(o); };
    EXPECT_LT(at(w.listingFrame), at(w.pictureView));
    EXPECT_LT(at(w.pictureView), at(w.liveFrame));
    EXPECT_LT(at(w.liveFrame), at(w.snapshotModeBox));

    w->show();
    w.pictureView->show();
    w.liveFrame->show();
    // (300, 300) lies inside all three panes, which share the area from x 8 to 603. With all three
    // shown, the live pane must be the one hit there.
    const QPoint overlap(300, 300);
    EXPECT_TRUE(w.liveFrame->isAncestorOf(w->childAt(overlap)) || w->childAt(overlap) == w.liveFrame);
    // The mode box sits at 509,663, inside the panes' area. It must still be the widget found at
    // its centre, so it is stacked in front of them.
    const QPoint modeBox = w.snapshotModeBox->geometry().center();
    EXPECT_EQ(w->childAt(modeBox), w.snapshotModeBox);
}

TEST_F(WindowTest, ResizingGrowsTheViewAreaAndTheListAndMovesTheRest)
{
    auto w = open();
    w->show();
    // Grows the window by 200 wide and 100 tall. The panes take both: 595 by 690 becomes 795 by
    // 790. The list moves right by 200 and grows by 100: 605,8 by 543 high becomes 805,8 by 643
    // high. Everything below it moves by 200,100, e.g. the auto-save box from 605,557 to 805,657.
    w->resize(984 + 200, 712 + 100);
    struct Case
    {
        QWidget* widget;
        QRect place;
    };
    const Case cases[] = {
        {w.listingFrame, {8, 8, 795, 790}},
        {w.pictureView, {8, 8, 795, 789}},
        {w.liveFrame, {8, 8, 795, 790}},
        {w.nextPictureButton, {663, 711, 50, 20}}, // inside the view, which grew by the same
        {w.recordingList, {805, 8, 380, 643}},
        {w.autoSaveBox, {805, 657, 116, 20}},
        {w.clearDaysField, {910, 680, 43, 23}},
        {w.creditFrame, {979, 654, 197, 23}},
        {w.folderField, {979, 700, 197, 22}},
        {w.addressField, {805, 747, 168, 22}},
        {w.passwordField, {1090, 747, 90, 22}},
        {w.snapshotModeBox, {709, 763, 75, 20}},
        {w.downloadButton, {805, 778, 80, 26}},
        {w.showCameraButton, {1096, 778, 80, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->geometry(), c.place);
    }
    // The address label is checked by position only: it moves with its field and stays above it.
    auto* label = w->findChild<QWidget*>(u"IPURL_AdvEdit_Label"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry().left(), 805);
    EXPECT_LT(label->geometry().bottom(), 747);
}

TEST_F(WindowTest, WithoutASettingsFileTheDefaultsShow)
{
    // Without a settings file, the login fields show admin and 1234, while the address stays empty
    // with the built-in address as a placeholder.
    auto w = open();
    EXPECT_EQ(w.userField->text(), u"admin"_s);
    // The built-in address is a suggestion, never an address the window connects to.
    EXPECT_EQ(w.addressField->text(), QString());
    EXPECT_EQ(w.addressField->placeholderText(), u"192.168.0.100"_s);
    EXPECT_EQ(w.passwordField->text(), u"1234"_s);
    EXPECT_EQ(w.folderField->text(), defaultDownloadFolder(folder()));
    for (QCheckBox* box : std::initializer_list<QCheckBox*>{w.autoSaveBox, w.autoCloseBox, w.autoClearBox,
                                                            w.snapshotModeBox}) {
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_EQ(w.clearDaysField->value(), 5);
    EXPECT_EQ(w.previewButton->text(), u"Play AVI"_s);
}

TEST_F(WindowTest, StoredDaysAreBroughtIntoTheFieldsRange)
{
    // Stored "Clear" values against the value shown. 0 and -3 are raised to the minimum 1, 1000 is
    // lowered to the maximum 365, "abc" falls back to the default 5, and "0x0A" is read as
    // hexadecimal, giving 10.
    const std::pair<QByteArray, int> cases[] = {{"0", 1}, {"1000", 365}, {"abc", 5}, {"0x0A", 10}, {"-3", 1}};
    for (const auto& [stored, shown] : cases) {
        // Each pass overwrites the ini, so only this case's value is in effect.
        settings("Clear=" + stored + "\n");
        auto w = open();
        EXPECT_EQ(w.clearDaysField->value(), shown) << stored.toStdString();
    }
}

TEST_F(WindowTest, StoredTicksLoadWithoutRunningTheirHandlersAndTheCaptionFollowsTheMode)
{
    // Last_Day=2 counts as ticked, Auto_Close=No as unticked and AVIJPG=true as ticked. The ticks
    // must only be loaded: nothing the boxes would do on a click runs during start-up.
    settings("Last_Day=2\nAuto_Close=No\nAVIJPG=true\n");
    auto w = open();
    EXPECT_TRUE(w.autoSaveBox->isChecked());
    EXPECT_FALSE(w.autoCloseBox->isChecked());
    EXPECT_TRUE(w.snapshotModeBox->isChecked());
    // The Play button's caption follows the loaded mode at once, without a click.
    EXPECT_EQ(w.previewButton->text(), u"Show JPG"_s);
    // Armed by the last start-up step.
    EXPECT_TRUE(w.autoSaveTimer->isActive());
}

// A switch written by hand as neither on nor off keeps its default, and the window says which.
TEST_F(WindowTest, AStoredSwitchThatIsNeitherOnNorOffIsNamedUnderTheList)
{
    // "ON" is accepted as on whatever its case. "maybe" keeps the box at its default, unticked,
    // and the note under the list names both the key and the stored text.
    settings("Auto_Clear=maybe\nAuto_Close=ON\n");
    auto w = open();
    EXPECT_FALSE(w.autoClearBox->isChecked());
    EXPECT_TRUE(w.autoCloseBox->isChecked());
    EXPECT_TRUE(w->listNote().contains(u"\"Auto_Clear\" in the settings is \"maybe\""_s))
        << w->listNote().toStdString();
}

TEST_F(WindowTest, SettingsSurviveACloseAndAStart)
{
    {
        // Changes every stored field through the widgets, then closes, so the save on close is
        // what writes them.
        auto w = open();
        w.addressField->setText(u"cam.local:8080"_s);
        w.userField->setText(u"viewer"_s);
        w.passwordField->setText(u"s3cret"_s);
        w.folderField->setText(u"/srv/videos/"_s);
        w.autoCloseBox->setChecked(true);
        w.snapshotModeBox->setChecked(true);
        w.clearDaysField->setValue(42);
        w->close();
    }
    EXPECT_EQ(iniValue(folder(), u"Version"_s), u"s3cret"_s); // the password, in plain text
    // Auto clear was never ticked, so it is written as 0.
    EXPECT_EQ(iniValue(folder(), u"Auto_Clear"_s), u"0"_s);
    auto w = open();
    EXPECT_EQ(w.addressField->text(), u"cam.local:8080"_s);
    EXPECT_EQ(w.userField->text(), u"viewer"_s);
    EXPECT_EQ(w.passwordField->text(), u"s3cret"_s);
    EXPECT_EQ(w.folderField->text(), u"/srv/videos/"_s);
    EXPECT_TRUE(w.autoCloseBox->isChecked());
    EXPECT_FALSE(w.autoSaveBox->isChecked());
    EXPECT_TRUE(w.snapshotModeBox->isChecked());
    EXPECT_EQ(w.clearDaysField->value(), 42);
    EXPECT_EQ(w.previewButton->text(), u"Show JPG"_s);
}

TEST_F(WindowTest, AnUnreadableSettingsFileLeavesTheDesignValuesAndSaysWhyWithoutABox)
{
    // A folder in the ini file's place makes the settings unreadable. Start-up must go on with the
    // form's design values and report the problem in the note under the list.
    ASSERT_TRUE(QDir(folder()).mkdir(u"camsd.ini"_s)); // a folder where the file should be
    auto w = open();
    // The design value 10 differs from the 5 a missing file gives, which tells the two start paths
    // apart.
    EXPECT_EQ(w.clearDaysField->value(), 10);
    EXPECT_EQ(w.userField->text(), u"admin"_s);
    EXPECT_TRUE(w->listNote().contains(u"not a regular file"_s)) << w->listNote().toStdString();
    w->close();
    // Closing does not raise an error box, even though the settings cannot be saved, and the
    // folder in the ini's place is left as it was.
    EXPECT_TRUE(w.messages->errors.isEmpty());
    EXPECT_TRUE(QFileInfo(folder() + u"camsd.ini"_s).isDir());
}

// The caption follows each click, and so does the list: a video's row is no row of the snapshot
// mode, and Show JPG must not take it.
TEST_F(WindowTest, ModeBoxClicksSwitchTheCaptionAndTheListFollows)
{
    auto w = open();
    // Adds a video row and ticks it, calling the tick handler directly, so Play would be enabled
    // before the switch.
    w.selection->addRow(u"/sd/20261211/record000/a.avi"_s);
    w.selection->setChecked(1, true);
    w->onRowChecked(1);
    w.snapshotModeBox->click();
    EXPECT_EQ(w.previewButton->text(), u"Show JPG"_s);
    // After the switch to snapshots, only "Select all" is left, and with nothing picked Play is
    // disabled again.
    EXPECT_EQ(w.selection->rowCount(), 1);
    EXPECT_FALSE(w.previewButton->isEnabled());
    w.snapshotModeBox->click();
    EXPECT_EQ(w.previewButton->text(), u"Play AVI"_s);
}

TEST_F(WindowTest, TheAutoSaveBoxArmsAndDisarmsItsTimer)
{
    auto w = open();
    // Each click toggles the box, and the timer follows: armed on tick, stopped on untick.
    w.autoSaveBox->click();
    EXPECT_TRUE(w.autoSaveTimer->isActive());
    w.autoSaveBox->click();
    EXPECT_FALSE(w.autoSaveTimer->isActive());
}

// Adds the trash and download folders the auto-clear tests need, both temporary. XDG_DATA_HOME is
// pointed at a private folder for the test and set back in TearDown, so the desktop trash used is
// this test's own.
class AutoClearTest : public WindowTest
{
protected:
    // The window clears into the desktop's trash: this test's own, not the user's.
    void SetUp() override
    {
        WindowTest::SetUp();
        m_dataHome = qgetenv("XDG_DATA_HOME");
        ASSERT_TRUE(QDir().mkpath(desktopData.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(desktopData.path()));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_dataHome);
        WindowTest::TearDown();
    }
    bool inTrash(const QString& key) const
    {
        // A moved day lands as Trash/files/<key>, with its a.avi inside.
        return QFileInfo::exists(desktopData.path() + u"/Trash/files/"_s + key + u"/a.avi"_s);
    }

    QTemporaryDir desktopData;
    QByteArray m_dataHome;
    QTemporaryDir downloads;
    // The yyyyMMdd key of the day daysAgo days before the window's default clock, for example
    // day(1) is yesterday.
    QString day(int daysAgo) const { return dayKeyOf(fake::DefaultNow.date().addDays(-daysAgo)); }
    static QString dayKeyOf(const QDate& d) { return d.toString(u"yyyyMMdd"_s); }
    void makeDay(const QString& key)
    {
        // Creates a day folder with one empty a.avi, so there is something to clear and to find
        // again in the trash.
        QDir(downloads.path()).mkpath(key);
        QFile f(downloads.path() + u'/' + key + u"/a.avi"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool dayExists(const QString& key) const { return QFileInfo::exists(downloads.path() + u'/' + key); }
};

TEST_F(AutoClearTest, RunsAtStartWithTheLoadedDaysAndCompletesTheFolderText)
{
    makeDay(day(1));
    makeDay(day(2));
    // Auto clear is on with Clear=1. The folder one day old is kept and the one two days old is
    // moved, so only days older than the setting go.
    settings("Auto_Clear=1\nClear=1\nDirectory=" + downloads.path().toUtf8() + "\n");
    auto w = open();
    ASSERT_TRUE(
        waitUntil([&] { return !w->listNote().isEmpty(); })); // the clear runs off the window's thread
    EXPECT_TRUE(dayExists(day(1)));
    EXPECT_FALSE(dayExists(day(2)));
    // The loaded folder gains a trailing slash in the field.
    EXPECT_EQ(w.folderField->text(), downloads.path() + u'/');
    EXPECT_TRUE(w.messages->errors.isEmpty());
    // Said under the list: it may have removed recordings someone still wanted; they can come back.
    EXPECT_EQ(w->listNote(), u"Auto clear moved %1 from %2/ to the trash"_s.arg(day(2), downloads.path()));
    EXPECT_TRUE(inTrash(day(2)));
}

TEST_F(AutoClearTest, AnErrorAtStartIsReportedAndLeavesTheAutoSaveUnarmed)
{
    const QString missing = downloads.path() + u"/gone"_s;
    // The download folder does not exist, so the start-up clear fails. Last_Day=1 asks for
    // auto-save, yet the timer must stay unarmed after the error.
    settings("Auto_Clear=1\nLast_Day=1\nDirectory=" + missing.toUtf8() + "\n");
    auto w = open();
    ASSERT_TRUE(waitUntil([&] { return !w.messages->errors.isEmpty(); }));
    // The failure is reported exactly once.
    EXPECT_EQ(w.messages->errors.size(), 1);
    EXPECT_FALSE(w.autoSaveTimer->isActive());
    EXPECT_EQ(w.folderField->text(), missing + u'/');
    // The user can still arm it.
    w.autoSaveBox->click();
    w.autoSaveBox->click();
    EXPECT_TRUE(w.autoSaveTimer->isActive());
}

TEST_F(AutoClearTest, TickingTheBoxClearsAndUntickingDoesNothing)
{
    makeDay(day(3));
    auto w = open();
    w.folderField->setText(downloads.path());
    w.clearDaysField->setValue(1);
    // Only the click that ticks the box starts a clear. Setting the folder and days beforehand
    // runs nothing by itself.
    w.autoClearBox->click(); // ticks: clears
    ASSERT_TRUE(waitUntil([&] { return !w->listNote().isEmpty(); }));
    EXPECT_FALSE(dayExists(day(3)));
    EXPECT_EQ(w->listNote(), u"Auto clear moved %1 from %2/ to the trash"_s.arg(day(3), downloads.path()));
    EXPECT_TRUE(inTrash(day(3)));
    // Besides the note, the clear is written to camsd.log in the home, with the full path of the
    // moved day.
    QFile log(folder() + u"camsd.log"_s);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(u"auto clear moved %1/%2 to the trash"_s.arg(downloads.path(), day(3))));
    // The day is made again so that a second clear would be visible. Neither unticking the box nor
    // changing the days removes it.
    makeDay(day(3));
    w.autoClearBox->click(); // unticks: nothing
    EXPECT_TRUE(dayExists(day(3)));
    // Changing the days runs nothing.
    w.clearDaysField->setValue(2);
    EXPECT_TRUE(dayExists(day(3)));
}

// The clear holds the download folder's lock as the command line's does: while another run holds
// it, or it cannot be taken, nothing is removed; once the clear is done it is free again.
TEST_F(AutoClearTest, ClearsOnlyWithTheDownloadFoldersLock)
{
    // Three lock situations: held by another FolderLock, its file replaced by a folder, and free.
    // For each, the case gives the note the window should start with.
    struct Case
    {
        const char* name;
        bool otherHolder;     // another run holds the lock
        bool lockUnusable;    // the lock file's place holds a folder
        const char16_t* note; // how the note under the list begins
    };
    const Case cases[] = {
        {"another run saves there", true, false, u"Auto clear skipped: another run is saving into "},
        {"the lock cannot be taken", false, true,
         u"Auto clear skipped: the download folder cannot be locked: "},
        {"free", false, false, u"Auto clear moved "},
    };
    // The lock file lives inside the download folder, under FolderLock::FileName.
    const QString lockPath = downloads.path() + u'/' + QLatin1StringView(FolderLock::FileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeDay(day(3));
        std::optional<FolderLock> other;
        if (c.otherHolder) {
            other.emplace(downloads.path());
            // The other holder must really have the lock before the window tries it.
            ASSERT_EQ(other->tryLock(), LockState::Held);
        }
        if (c.lockUnusable) {
            QFile::remove(lockPath);
            ASSERT_TRUE(QDir().mkpath(lockPath));
        }
        auto w = open();
        w.folderField->setText(downloads.path());
        w.clearDaysField->setValue(1);
        w.autoClearBox->click();
        ASSERT_TRUE(waitUntil([&] { return !w->listNote().isEmpty(); }));
        const bool cleared = !c.otherHolder && !c.lockUnusable;
        EXPECT_EQ(dayExists(day(3)), !cleared);
        EXPECT_TRUE(w->listNote().startsWith(QString::fromUtf16(c.note))) << w->listNote().toStdString();
        // Releases the other holder and removes any folder in the lock's place, so the next check
        // sees only what the window left behind.
        other.reset();
        QDir(lockPath).removeRecursively();
        // Let go of once the clear is done.
        FolderLock after(downloads.path());
        // A fresh lock can be taken, so the window's clear released the lock when it finished.
        EXPECT_EQ(after.tryLock(), LockState::Held);
        // Unticks the box, so the next case's click ticks it and clears again.
        w.autoClearBox->click(); // unticked again for the next case
    }
}

// One address test: what is typed into the three fields, and the exact address each button should
// send to its pane.
struct AddressCase
{
    const char16_t* address;
    const char16_t* user;
    const char16_t* password;
    const char16_t* sd;  // what "Show SD" sends to the listing pane
    const char16_t* cam; // what "Show Cam" sends to the live pane
};

TEST_F(WindowTest, TheComposedAddressesReachThePanes)
{
    const AddressCase cases[] = {
        // The login never rides in the address: the panes answer the camera's challenge with it.
        {u"192.168.1.20", u"admin", u"pw", u"http://192.168.1.20/sd", u"http://192.168.1.20"},
        {u"http://cam:81", u"admin", u"pw", u"http://cam:81/sd", u"http://cam:81"},
        {u"cam/sd/20261211/", u"u", u"p", u"http://cam/sd/20261211/", u"http://cam/sd/20261211/"},
        {u"cam/", u"u", u"p", u"http://cam/sd", u"http://cam/"},
        {u"cam", u"", u"", u"http://cam/sd", u"http://cam"},
        {u"cam", u"a@b", u"p@ss:/#x", u"http://cam/sd", u"http://cam"},
        {u"cam", u"u", u"x/sd", u"http://cam/sd", u"http://cam"},
        {u"HTTPS://cam:8443/", u"u", u"p", u"https://cam:8443/sd", u"https://cam:8443/"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.address).toStdString());
        auto w = open();
        // Drops the help page's navigation, so only the click's address is counted.
        w.listing->navigations.clear(); // the page that tells how to begin
        w.addressField->setText(QString::fromUtf16(c.address));
        w.userField->setText(QString::fromUtf16(c.user));
        w.passwordField->setText(QString::fromUtf16(c.password));
        w.showCardButton->click();
        ASSERT_EQ(w.listing->navigations.size(), 1);
        EXPECT_EQ(w.listing->navigations.last(), QString::fromUtf16(c.sd));
        w.showCameraButton->click();
        ASSERT_EQ(w.live->navigations.size(), 1);
        EXPECT_EQ(w.live->navigations.last(), QString::fromUtf16(c.cam));
        // The login reaches both panes separately from the address, for answering the camera's
        // challenge.
        EXPECT_EQ(w.listing->login().user, QString::fromUtf16(c.user));
        EXPECT_EQ(w.listing->login().password, QString::fromUtf16(c.password));
        EXPECT_EQ(w.live->login().password, QString::fromUtf16(c.password));
    }
}

TEST_F(WindowTest, ShowCamCoversThePanesAndShowSdBringsTheListingBack)
{
    auto w = open();
    // The picture view is made visible first, so the test can check that Show SD hides it too.
    w.pictureView->show();
    w.showCameraButton->click();
    EXPECT_TRUE(w.liveFrame->isVisibleTo(w.form.get()));
    // The user field is changed between the clicks. Showing the card still switches panes with the
    // new login.
    w.userField->setText(u"other"_s);
    w.showCardButton->click();
    EXPECT_FALSE(w.liveFrame->isVisibleTo(w.form.get()));
    EXPECT_FALSE(w.pictureView->isVisibleTo(w.form.get()));
    EXPECT_TRUE(w.listingFrame->isVisibleTo(w.form.get()));
}

TEST_F(WindowTest, TheCreditLabelLoadsItsPageBehindTheLivePane)
{
    auto w = open();
    w.listing->navigations.clear(); // the page that tells how to begin
    // The live pane is in front, so the label's page loads in the listing pane behind it. The live
    // pane stays visible.
    w.showCameraButton->click();
    w->show();
    QTest::mouseClick(w.creditLabel, Qt::LeftButton);
    EXPECT_EQ(w.listing->navigations, QStringList{u"file:///camsd/README.md"_s});
    EXPECT_TRUE(w.liveFrame->isVisible());
}

} // namespace

// An HTTPS camera with a certificate of its own: the window shows its fingerprint and, once trusted,
// keeps its key in the settings, where the engine and camsd-cli take it; it is not asked again.
TEST_F(WindowTest, ACertificateNothingVouchesForIsTrustedByItsKeyOnlyWhenTheUserSaysSo)
{
    // Loads the single certificate from the test data, for both panes to offer.
    const QList<QSslCertificate> fixture =
        QSslCertificate::fromPath(QStringLiteral(CAMSD_TEST_DATA) + u"/tls/camera.pem"_s);
    ASSERT_EQ(fixture.size(), 1);
    // The key the settings should keep under PinnedKey once the certificate is trusted.
    const QString pin = u"sha256//m3GmuKE1eJ3Vqbc63U/tK6ZYSmtRoV3q54+1GAm8UmU="_s;
    const QUrl page(u"https://127.0.0.1:8443/sd"_s);
    settings("URL=https://127.0.0.1:8443\n");
    // The window is started on an HTTPS address at the same host and port, so its question can
    // name it.
    auto w = open();

    // Cancel: refused, nothing kept.
    EXPECT_EQ(w.listing->showCertificate(page, fixture.front()), false);
    // The question names the host and port and shows the certificate's SHA-256 fingerprint, as
    // colon-separated pairs.
    ASSERT_EQ(w.messages->trustQuestions.size(), 1);
    EXPECT_TRUE(w.messages->trustQuestions.front().contains(u"127.0.0.1:8443"_s));
    EXPECT_TRUE(w.messages->trustQuestions.front().contains(
        u"13:C2:41:22:11:86:33:67:03:A0:D2:D0:28:3E:4C:7B:97:73:B6:AC:A5:68:98:56:CA:76:FB:87:F0:67:B6:B6"_s));
    // No answer has been given, so the question is refused and no key is kept.
    EXPECT_TRUE(w->profile().tls.pinnedKey.isEmpty());

    // Trusted: its key, in the settings at once and in the engine's requests.
    w.messages->trustAnswers = {true};
    // Now answered yes; the live pane asks through the same window, so a trust given there is one
    // the listing pane shares.
    EXPECT_EQ(w.live->showCertificate(page, fixture.front()), true);
    EXPECT_EQ(w.messages->trustQuestions.size(), 2);
    EXPECT_EQ(w->profile().tls.pinnedKey, pin);
    // The key is written to the ini straight away, not only at close.
    EXPECT_EQ(iniValue(folder(), u"PinnedKey"_s), pin);

    // The same key again is taken without a question.
    EXPECT_EQ(w.listing->showCertificate(page, fixture.front()), true);
    // The same certificate is accepted again without a second question.
    EXPECT_EQ(w.messages->trustQuestions.size(), 2);
}
