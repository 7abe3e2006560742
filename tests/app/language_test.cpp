// One language per screen: the window's texts are English, or German throughout with the German
// catalogue, which carries the described German hints, address label and question as they stand.
#include "app/fakes.h"

#include "app/creditpage.h"
#include "app/language.h"
#include "platform/causetext.h"
#include "platform/ownpage.h"
#include "platform/progressdialog.h"
#include "platform/shell.h"
#include "support/files.h"
#include "transfer/httpstatus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Installs the catalogues of a locale for one test and takes them away again.
class LanguageScope
{
public:
    // installLanguage returns the window's language code, or an empty string when no catalogue was
    // installed (the English locales in EnglishNeedsNoCatalogue). Members are initialised in
    // declaration order, and language is declared before installed, so installed can be derived
    // from it here.
    explicit LanguageScope(const QLocale& locale)
        : language(installLanguage(*qApp, locale)), installed(!language.isEmpty())
    {
    }
    // Removes and deletes every QTranslator that is a direct child of the application, so the next
    // test starts from the English source texts. It takes all such children, including any that
    // another scope installed while this one was alive.
    ~LanguageScope()
    {
        // FindDirectChildrenOnly keeps the search to translators parented on qApp itself. The test
        // relies on installLanguage putting its catalogues there; translators deeper in the object
        // tree are left alone.
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    // Copying is deleted because each copy's destructor would strip the same application-wide
    // translators, pulling the German texts out from under the copy still in scope.
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
    // For example "de" under de_DE and empty under C or en_US, as the cases in this file check;
    // TheCreditLineOpensTheGuideInTheWindowsLanguage hands it to userGuidePath.
    QString language; // the window's language, as main passes it on to the user guide
    bool installed = false;
};

// Every text of the window a user reads, by the control's name: captions and hints.
QMap<QString, QString> textsOf(const QWidget& window)
{
    // Keyed by objectName, so the same control lines up across two windows opened under different
    // languages; the window title is kept under the fixed key "title".
    QMap<QString, QString> texts;
    texts.insert(u"title"_s, window.windowTitle());
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Unnamed widgets give no key that could be matched between the English and the German
        // window, so they are skipped.
        if (name.isEmpty()) {
            continue;
        }
        // A label's text is preferred; only a widget that is not a label with text falls through
        // to the button branch. Empty captions are left out, so a blank text is never compared
        // between languages.
        if (const auto* label = qobject_cast<const QLabel*>(w);
            label != nullptr && !label->text().isEmpty()) {
            texts.insert(name, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w);
                   button != nullptr && !button->text().isEmpty()) {
            texts.insert(name, button->text());
        }
        // Hints get their own key with a " hint" suffix, e.g. "Clear_AdvCheckBox hint", kept apart
        // from the caption. Label tooltips are not collected.
        if (!w->toolTip().isEmpty() && !qobject_cast<const QLabel*>(w)) {
            texts.insert(name + u" hint"_s, w->toolTip());
        }
    }
    return texts;
}

QString question()
{
    // The context and source text must match the catalogue entry exactly, or translate returns the
    // English source unchanged and the German comparison in the test fails.
    return QCoreApplication::translate("camsd::AutoSaveController",
                                       "The folder %1 exists already; start the download all the same?");
}

class LanguageTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // Every window is opened in the fixture's temporary folder, with fake::DefaultNow and
    // about:blank as the remaining arguments.
    fake::Window open() { return fake::openWindow(home.path() + u'/', fake::DefaultNow, u"about:blank"_s); }
};

TEST_F(LanguageTest, GermanCarriesTheDescribedTextsAsTheyStand)
{
    const LanguageScope german(QLocale(u"de_DE"_s));
    ASSERT_TRUE(german.installed);
    // de_DE is expected to reduce to the bare language code "de".
    EXPECT_EQ(german.language, u"de"_s);
    auto w = open();
    const QMap<QString, QString> texts = textsOf(*w.form);
    // Keys follow textsOf's scheme: the control's name, plus " hint" for its tooltip.
    const std::pair<const char*, QString> described[] = {
        {"Auto_save_checkbox hint",
         u"speichern aller Videos des vorhergehenden Tages beim Start oder anklicken"_s},
        {"Clear_AdvCheckBox hint", u"Verzeichnis nach -X- Tagen löschen"_s},
        {"Clear_AdvSpinEdit hint", u"Verzeichnis nach x Tagen löschen"_s},
        {"Close_CheckBox hint", u"Programm nach download immer beenden."_s},
        {"AdvDirectoryEdit1 hint", u"Ziel Verzeichnis für Downloads"_s},
        {"IPURL_AdvEdit hint", u"Web-Adresse oder IP-Adresse eingeben, Port optional"_s},
        {"IPURL_AdvEdit_Label", u"URL o. IP-Addr : Port"_s},
        {"AVIJPG_Checkbox hint", u"Videos oder Bilder selektieren"_s},
    };
    for (const auto& [name, text] : described) {
        EXPECT_EQ(texts.value(QString::fromUtf8(name)), text) << name;
    }
    // The folder is substituted with arg after translation, so the German sentence must keep its
    // own %1.
    EXPECT_EQ(question().arg(u"/v/20261211"_s),
              u"Verzeichnis /v/20261211 existiert bereits, Download trotzdem starten ?"_s);
    // Only kind and httpStatus are set; 401 is expected to be worded as the refused login, not as
    // a status number.
    FailureCause refused;
    refused.kind = FailureCause::Kind::HttpStatus;
    refused.httpStatus = 401;
    EXPECT_EQ(causeText(refused), u"die Kamera hat Benutzername oder Passwort abgelehnt"_s);
    // The engine's own words stay English for camsd.log, beside the window's German.
    FailureCause busy = refused;
    busy.httpStatus = 503;
    EXPECT_EQ(causeText(busy), u"die Kamera ist beschäftigt (HTTP-Status 503)"_s);
    // Under the German catalogue these engine texts are still expected in English, since they are
    // written to camsd.log.
    EXPECT_EQ(httpStatusReason(503), u"the camera is busy (HTTP status 503)"_s);
    EXPECT_EQ(refusedLogin(), u"the camera refused the user name or password"_s);
    // The list's first row is shown in the language; the model keeps the described text.
    EXPECT_EQ(QCoreApplication::translate("camsd::HtmlCheckList", "<b><u>Select all</u></b>"),
              u"<b><u>Alle auswählen</u></b>"_s);
    // Qt's own buttons speak it too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), u"&Ja"_s);
}

// The same screen in both languages: under German no English caption or hint is left over, and
// under English no German one.
TEST_F(LanguageTest, EachScreenIsInOneLanguage)
{
    // Captured before any LanguageScope exists and in an inner block, so the English window is
    // closed before the German one opens.
    QMap<QString, QString> english;
    {
        auto w = open();
        english = textsOf(*w.form);
    }
    const LanguageScope german(QLocale(u"de_DE"_s));
    auto w = open();
    const QMap<QString, QString> translated = textsOf(*w.form);
    // Both windows must name the same controls and hints; otherwise the comparison below would
    // miss texts or pass on absent ones.
    ASSERT_EQ(translated.keys(), english.keys());
    // The same word in both languages.
    const QStringList same{u"Download_AdvGlowButton"_s};
    for (const QString& name : english.keys()) {
        if (!same.contains(name)) {
            EXPECT_NE(translated.value(name), english.value(name)) << name.toStdString() << " stays English";
        }
    }
    // The progress dialog is a child of the window, so its title is only reachable through
    // findChild.
    const auto* dialog = w->findChild<ProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Download läuft ..."_s);
    // A sweep the other way round: no English text may carry a German letter or one of these
    // German words.
    for (const QString& text : english) {
        for (const char* word : {"ä", "ö", "ü", "ß", "Verzeichnis", "selektieren", "eingeben"}) {
            EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString();
        }
    }
}

TEST_F(LanguageTest, EnglishNeedsNoCatalogue)
{
    // These locales install no catalogue, so the scope reports not installed, gives an empty
    // language, and the login text stays in English.
    for (const char* name : {"C", "en_US", "en_GB"}) {
        const LanguageScope english{QLocale(QString::fromUtf8(name))};
        EXPECT_FALSE(english.installed) << name;
        EXPECT_EQ(english.language, QString()) << name;
        EXPECT_EQ(refusedLogin(), u"the camera refused the user name or password"_s);
    }
}

// The credit line opens the user guide in the window's language, as main wires it: the German
// guide of this source tree under a German locale, the English one where camsd speaks English.
TEST_F(LanguageTest, TheCreditLineOpensTheGuideInTheWindowsLanguage)
{
    // The source tree is taken as two levels above the test data folder, cleaned so that the guide
    // and picture paths compare as plain paths.
    const QString sourceTree = QDir::cleanPath(QStringLiteral(CAMSD_TEST_DATA "/../.."));
    const std::pair<const char*, QString> cases[] = {
        {"de_DE", u"camsd-Benutzerhandbuch"_s}, {"de_AT", u"camsd-Benutzerhandbuch"_s},
        {"en_US", u"camsd user guide"_s},       {"C", u"camsd user guide"_s},
        {"fr_FR", u"camsd user guide"_s},
    };
    for (const auto& [locale, title] : cases) {
        SCOPED_TRACE(locale);
        // A fresh scope per case, so each window is built under only that locale's catalogue;
        // fr_FR has none and must fall back to the English guide.
        const LanguageScope scope{QLocale(QString::fromUtf8(locale))};
        const QString cache = home.path() + u"/cache/"_s;
        ASSERT_TRUE(QDir().mkpath(cache));
        auto w = fake::openWindow(home.path() + u'/', fake::DefaultNow,
                                  creditPage(userGuidePath(sourceTree, scope.language), cache));
        // Cleared so that only the navigation caused by the click on the credit line is counted
        // below.
        w.listing->navigations.clear();
        QTest::mouseClick(w.creditLabel, Qt::LeftButton);
        ASSERT_EQ(w.listing->navigations.size(), 1);
        const QUrl page(w.listing->navigations.constFirst());
        // The credit page is expected to be a local file written into the cache folder, so its
        // HTML can be read back.
        ASSERT_TRUE(page.isLocalFile()) << page.toString().toStdString();
        const QString html = QString::fromUtf8(readFile(page.toLocalFile()));
        EXPECT_TRUE(html.contains(title)) << html.left(2000).toStdString();
        // Its pictures are those beside the guide.
        EXPECT_TRUE(html.contains(QUrl::fromLocalFile(QDir(sourceTree).filePath(u"docs/"_s)).toString()));
    }
}

// Where a guide in the window's language lies beside the English one, in a build tree or an
// installation, it is taken; anywhere else the English one is.
TEST(UserGuide, IsTheTranslationBesideTheEnglishGuideElseTheEnglishGuide)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString tree = root.path() + u"/tree"_s;
    const QString usr = root.path() + u"/usr"_s;
    const QString english = root.path() + u"/english"_s;
    // Three layouts: a source tree with a build folder, an installation prefix, and a tree with
    // only the English guide; each has both guides except the last.
    writeFile(tree + u"/docs/user-guide.md"_s, "# guide\n");
    writeFile(tree + u"/docs/user-guide.de.md"_s, "# Handbuch\n");
    writeFile(usr + u"/share/doc/camsd/docs/user-guide.md"_s, "# guide\n");
    writeFile(usr + u"/share/doc/camsd/docs/user-guide.de.md"_s, "# Handbuch\n");
    writeFile(english + u"/docs/user-guide.md"_s, "# guide\n");
    // The program folders must exist for the lookup; "none/bin" has no guide anywhere near it.
    ASSERT_TRUE(QDir().mkpath(tree + u"/build/src"_s) && QDir().mkpath(usr + u"/bin"_s) &&
                QDir().mkpath(english + u"/bin"_s) && QDir().mkpath(root.path() + u"/none/bin"_s));
    struct Case
    {
        QString program, language, guide;
    };
    // A build tree's program sits two levels below docs, while an installed one finds
    // share/doc/camsd/docs beside bin. For "english/bin" with "de" the English guide is expected,
    // because no German guide lies beside it. For "none" the expected path is empty.
    const Case cases[] = {
        {tree + u"/build/src"_s, u"de"_s, tree + u"/build/src/../../docs/user-guide.de.md"_s},
        {tree + u"/build/src"_s, {}, tree + u"/build/src/../../docs/user-guide.md"_s},
        {tree + u"/build/src"_s, u"fr"_s, tree + u"/build/src/../../docs/user-guide.md"_s},
        {usr + u"/bin"_s, u"de"_s, usr + u"/bin/../share/doc/camsd/docs/user-guide.de.md"_s},
        {english + u"/bin"_s, u"de"_s, english + u"/bin/../docs/user-guide.md"_s},
        {root.path() + u"/none/bin"_s, u"de"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.program + u' ' + c.language).toStdString());
        // Both sides are cleaned, since the expected paths keep their ".." segments.
        EXPECT_EQ(QDir::cleanPath(userGuidePath(c.program, c.language)), QDir::cleanPath(c.guide));
    }
}

// The engine says why an item failed as a value; the window words it in one language, with the
// figures in that language's form, and never shows the transport's English.
TEST(CauseText, EachCauseHasASentenceInEnglishAndInGerman)
{
    using Kind = FailureCause::Kind;
    constexpr qint64 MiB = 1024 * 1024;
    // Builds a cause of the given kind and lets the lambda fill only the fields that case needs;
    // all other fields keep their defaults.
    const auto cause = [](Kind kind, auto change) {
        FailureCause c{kind};
        change(c);
        return c;
    };
    // Leaves every field at its default; for Broken this means nothing was received, which is
    // worded as breaking before the file began.
    const auto plain = [](FailureCause&) {};
    struct Case
    {
        FailureCause cause;
        QString english, german;
    };
    const Case cases[] = {
        {{Kind::NoConnection}, u"the camera did not answer"_s, u"die Kamera hat nicht geantwortet"_s},
        {{Kind::TimedOut},
         u"the camera did not answer in time"_s,
         u"die Kamera hat nicht rechtzeitig geantwortet"_s},
        {cause(Kind::Broken,
               [](FailureCause& c) {
                   // 12·1048576/10 gives 1258291 bytes, shown as 1.2 MB; 34·1048576/10 gives
                   // 3565158, shown as 3.4 MB. German shows them with a decimal comma, and 43146
                   // bytes in the next case comes out as 42 KB.
                   c.received = 12 * MiB / 10;
                   c.total = 34 * MiB / 10;
               }),
         u"the connection broke after 1.2 MB of 3.4 MB"_s,
         u"die Verbindung brach nach 1,2 MB von 3,4 MB ab"_s},
        {cause(Kind::Broken, [](FailureCause& c) { c.received = 43146; }),
         u"the connection broke after 42 KB"_s, u"die Verbindung brach nach 42 KB ab"_s},
        {cause(Kind::Broken, plain), u"the connection broke before the file began"_s,
         u"die Verbindung brach ab, bevor die Datei begann"_s},
        {cause(Kind::TooSlow,
               [](FailureCause& c) {
                   // With seconds set, the rate is worded over that window ("for 60 s"); with only
                   // bytes set, as an average.
                   c.bytes = 1024;
                   c.seconds = 60;
               }),
         u"too slow: under 1 KB/s for 60 s"_s, u"zu langsam: 60 s lang unter 1 KB/s"_s},
        {cause(Kind::TooSlow, [](FailureCause& c) { c.bytes = 1024; }),
         u"too slow: under 1 KB/s on average"_s, u"zu langsam: im Mittel unter 1 KB/s"_s},
        {cause(Kind::Stalled, [](FailureCause& c) { c.seconds = 30; }), u"the camera sent no data for 30 s"_s,
         u"die Kamera hat 30 s lang keine Daten gesendet"_s},
        {cause(Kind::HttpStatus, [](FailureCause& c) { c.httpStatus = 404; }),
         u"not on the camera (HTTP status 404)"_s, u"nicht auf der Kamera (HTTP-Status 404)"_s},
        {cause(Kind::HttpStatus, [](FailureCause& c) { c.httpStatus = 401; }),
         u"the camera refused the user name or password"_s,
         u"die Kamera hat Benutzername oder Passwort abgelehnt"_s},
        {{Kind::Changed},
         u"the file changed on the camera while it was saved"_s,
         u"die Datei hat sich auf der Kamera beim Speichern geändert"_s},
        {{Kind::BadAnswer},
         u"the camera sent something other than the file asked for"_s,
         u"die Kamera hat etwas anderes als die verlangte Datei gesendet"_s},
        {cause(Kind::TooLarge, [](FailureCause& c) { c.bytes = 64 * MiB; }),
         u"the file is larger than 64.0 MB, the most taken for it"_s,
         u"die Datei ist größer als 64,0 MB, das Höchstmaß für sie"_s},
        {cause(Kind::DiskFull, [](FailureCause& c) { c.bytes = 512; }),
         u"the disk is nearly full (512 bytes free)"_s, u"der Datenträger ist fast voll (512 Bytes frei)"_s},
        {cause(Kind::CannotWrite, [](FailureCause& c) { c.path = u"/v/20261211"_s; }),
         u"/v/20261211 cannot be written"_s, u"/v/20261211 kann nicht geschrieben werden"_s},
        {{Kind::CannotWrite}, u"no folder to save it in"_s, u"kein Verzeichnis zum Speichern"_s},
        {{Kind::UnusableName},
         u"the camera's name for it cannot be a file name here"_s,
         u"ihr Name von der Kamera taugt hier nicht als Dateiname"_s},
        {{Kind::Other},
         u"the transfer failed (camsd.log tells why)"_s,
         u"die Übertragung ist fehlgeschlagen (camsd.log nennt den Grund)"_s},
    };
    // English is checked first, while no catalogue is installed yet.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        EXPECT_EQ(causeText(c.cause), c.english);
    }
    const LanguageScope german(QLocale(u"de_DE"_s));
    ASSERT_TRUE(german.installed);
    // The default locale is saved so it can be put back, or later tests would format their numbers
    // in German.
    const QLocale before;
    // Without this the catalogue alone would give German words but "1.2" instead of "1,2".
    QLocale::setDefault(QLocale(u"de_DE"_s)); // the window's numbers follow the user's locale
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        EXPECT_EQ(causeText(c.cause), c.german);
    }
    // Restored before the remaining checks and before the scope removes the German catalogue.
    QLocale::setDefault(before);
    EXPECT_EQ(QCoreApplication::translate("camsd::ProgressDialog", "Retry failed"),
              u"Fehlgeschlagene wiederholen"_s);

    // The transport's words are the log's: the window shows them only for a result it made itself.
    WebCopyFileResult engine{
        false, 0, u"Failed to connect to 127.0.0.1 port 8099 after 0 ms"_s, {}, {Kind::NoConnection}};
    // A result that carries a cause is worded from the cause; its transport text, here a
    // curl-style connection message, is not shown.
    EXPECT_EQ(failureText(engine), u"die Kamera hat nicht geantwortet"_s);
    // A result without a cause is one the program made itself, so its error text is shown as it
    // stands.
    const WebCopyFileResult own{false, 0, u"sein Link /x führt von der Kamera weg"_s, {}};
    EXPECT_EQ(failureText(own), own.error);
}

// Why the auto-save found no list of the day: from the cause, in the window's language, never in
// the transport's words, which go to the log.
TEST(CauseText, TheDayListsFailureIsWordedFromItsCause)
{
    using Kind = FailureCause::Kind;
    const QString day = u"20261210"_s;
    DaySaveReport unreachable;
    unreachable.index.error = {Error::Kind::FetchFailed,
                               u"cannot fetch the index of 20261210: Failed to connect to 127.0.0.1 port 9"_s,
                               {},
                               0,
                               {Kind::NoConnection}};
    DaySaveReport page;
    page.index.error = {Error::Kind::ReadFailed, u"the index of 20261210 is an HTML page, not an index"_s};
    DaySaveReport pictures;
    pictures.snapshots.error = {Error::Kind::FetchFailed,
                                u"cannot read the snapshots of 20261210: Operation timed out after 8000 ms"_s,
                                {},
                                0,
                                {Kind::TimedOut}};
    // A report with no error set takes the generic sentence that points to camsd.log.
    const DaySaveReport unknown;
    struct Case
    {
        DaySaveReport report;
        QString english, german;
    };
    const Case cases[] = {
        {unreachable, u"cannot fetch the index of 20261210: the camera did not answer"_s,
         u"der Index von 20261210 kann nicht geholt werden: die Kamera hat nicht geantwortet"_s},
        {page, u"the camera sent a page instead of the index of 20261210"_s,
         u"die Kamera hat statt des Index von 20261210 eine Seite gesendet"_s},
        {pictures, u"cannot list the snapshots of 20261210: the camera did not answer in time"_s,
         u"die Schnappschüsse von 20261210 können nicht aufgelistet werden: die Kamera hat nicht rechtzeitig "
         "geantwortet"_s},
        {unknown, u"the recordings of 20261210 could not be listed (camsd.log tells why)"_s,
         u"die Aufnahmen von 20261210 konnten nicht aufgelistet werden (camsd.log nennt den Grund)"_s},
    };
    for (const Case& c : cases) {
        // English first, before the German scope is installed a few lines below.
        EXPECT_EQ(dayListFailureText(day, c.report), c.english);
    }
    const LanguageScope german(QLocale(u"de_DE"_s));
    ASSERT_TRUE(german.installed);
    for (const Case& c : cases) {
        EXPECT_EQ(dayListFailureText(day, c.report), c.german);
    }
}

// The window's own sentences where the desktop or the camera leaves it without words: German with
// the German catalogue, with no English left in them.
TEST(OwnSentences, AreGermanWithTheGermanCatalogue)
{
    const LanguageScope german(QLocale(u"de_DE"_s));
    ASSERT_TRUE(german.installed);
    // The folder must come back verbatim inside the German message.
    const QString folder = u"/home/anna/Videos/20261211"_s;
    const QString noFileManager = noFileManagerMessage(folder);
    EXPECT_TRUE(noFileManager.contains(folder)) << noFileManager.toStdString();
    EXPECT_TRUE(noFileManager.contains(u"Dateimanager"_s)) << noFileManager.toStdString();
    // A leftover English word would show that the message was not translated.
    EXPECT_FALSE(noFileManager.contains(u"folder"_s)) << noFileManager.toStdString();
    EXPECT_TRUE(noPlayerMessage(u"a.avi"_s, {}).contains(u"kann nicht abgespielt werden"_s));

    // The start page is HTML, so each caption is looked for in its escaped form.
    const QString start = startPageHtml();
    for (const QString& caption :
         {u"\u201EURL o. IP-Addr : Port\u201C"_s, u"\u201EBenutzer\u201C"_s, u"\u201EPasswort\u201C"_s,
          u"\u201ESD zeigen\u201C"_s, u"scripts/run --demo"_s}) {
        EXPECT_TRUE(start.contains(caption.toHtmlEscaped())) << caption.toStdString();
    }
    // No English "camera" may remain on the German start page.
    EXPECT_FALSE(start.contains(u"camera"_s)) << start.toStdString();

    EXPECT_EQ(QCoreApplication::translate("camsd::ProgressDialog", "no data for %1 s, trying again").arg(30),
              u"seit 30 s keine Daten, neuer Versuch"_s);
    // Retries are counted, not requests: the third retry is the fourth request, not its "Versuch 3".
    EXPECT_EQ(QCoreApplication::translate("camsd::ProgressDialog", " (retry %1 of %2)").arg(3).arg(3),
              u" (Wiederholung 3 von 3)"_s);
    // translate fills %n from the count 4 itself; the two arg calls then fill %1 and %2 with the
    // retry numbers.
    EXPECT_EQ(
        QCoreApplication::translate("camsd::ProgressDialog", "waiting, retry %1 of %2 in %n s", nullptr, 4)
            .arg(3)
            .arg(3),
        u"warte, Wiederholung 3 von 3 in 4 s"_s);
}

// Whatever the sources say, the German catalogue translates it: lupdate leaves nothing unfinished.
TEST(GermanCatalogue, HoldsNoUnfinishedEntry)
{
    // The catalogue source is read from the source tree, two levels above the test data.
    QFile ts(QStringLiteral(CAMSD_TEST_DATA "/../../translations/camsd_de.ts"));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ts.readAll());
    // Any entry still marked unfinished would show the English text at run time.
    EXPECT_FALSE(text.contains(u"type=\"unfinished\""_s));
    // Entries marked vanished or obsolete belong to texts the sources no longer have.
    EXPECT_FALSE(text.contains(u"type=\"vanished\""_s) || text.contains(u"type=\"obsolete\""_s));
}

} // namespace
