// One language per screen: the window's texts are English, or German throughout with the German
// catalogue, which carries the described German hints, address label and question as they stand.
#include "app/fakes.h"

#include "app/language.h"
#include "platform/progressdialog.h"
#include "transfer/httpstatus.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Installs the catalogues of a locale for one test and takes them away again.
class LanguageScope
{
public:
    explicit LanguageScope(const QLocale& locale) { installed = installLanguage(*qApp, locale); }
    ~LanguageScope()
    {
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
    bool installed = false;
};

// Every text of the window a user reads, by the control's name: captions and hints.
QMap<QString, QString> textsOf(const QWidget& window)
{
    QMap<QString, QString> texts;
    texts.insert(u"title"_s, window.windowTitle());
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty()) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(w);
            label != nullptr && !label->text().isEmpty()) {
            texts.insert(name, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w);
                   button != nullptr && !button->text().isEmpty()) {
            texts.insert(name, button->text());
        }
        if (!w->toolTip().isEmpty() && !qobject_cast<const QLabel*>(w)) {
            texts.insert(name + u" hint"_s, w->toolTip());
        }
    }
    return texts;
}

QString question()
{
    return QCoreApplication::translate("camsd::MainWindow",
                                       "The folder %1 exists already; start the download all the same?");
}

class LanguageTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    fake::Window open() { return fake::openWindow(home.path() + u'/', fake::DefaultNow, u"about:blank"_s); }
};

TEST_F(LanguageTest, GermanCarriesTheDescribedTextsAsTheyStand)
{
    const LanguageScope german(QLocale(u"de_DE"_s));
    ASSERT_TRUE(german.installed);
    auto w = open();
    const QMap<QString, QString> texts = textsOf(*w.form);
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
    EXPECT_EQ(question().arg(u"/v/20261211"_s),
              u"Verzeichnis /v/20261211 existiert bereits, Download trotzdem starten ?"_s);
    EXPECT_EQ(refusedLogin(), u"die Kamera hat Benutzername oder Passwort abgelehnt"_s);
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
    QMap<QString, QString> english;
    {
        auto w = open();
        english = textsOf(*w.form);
    }
    const LanguageScope german(QLocale(u"de_DE"_s));
    auto w = open();
    const QMap<QString, QString> translated = textsOf(*w.form);
    ASSERT_EQ(translated.keys(), english.keys());
    // The same word in both languages.
    const QStringList same{u"Download_AdvGlowButton"_s};
    for (const QString& name : english.keys()) {
        if (!same.contains(name)) {
            EXPECT_NE(translated.value(name), english.value(name)) << name.toStdString() << " stays English";
        }
    }
    const auto* dialog = w->findChild<ProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Download läuft ..."_s);
    for (const QString& text : english) {
        for (const char* word : {"ä", "ö", "ü", "ß", "Verzeichnis", "selektieren", "eingeben"}) {
            EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString();
        }
    }
}

TEST_F(LanguageTest, EnglishNeedsNoCatalogue)
{
    for (const char* name : {"C", "en_US", "en_GB"}) {
        const LanguageScope english{QLocale(QString::fromUtf8(name))};
        EXPECT_FALSE(english.installed) << name;
        EXPECT_EQ(refusedLogin(), u"the camera refused the user name or password"_s);
    }
}

} // namespace
