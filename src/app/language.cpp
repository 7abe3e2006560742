#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace camsd {

QString installLanguage(QCoreApplication& app, const QLocale& locale)
{
    auto own = std::make_unique<QTranslator>();
    std::optional<QLocale> language;
    for (const QString& name : locale.uiLanguages()) {
        const QLocale wanted(name);
        // English, the texts' own language, counts among the user's languages: LANGUAGE=en:de
        // asks for English before German.
        if (wanted.language() == QLocale::English || name == u"C"_s || name == u"POSIX"_s) {
            break;
        }
        // Built into the program (qt_add_translations), so that a build tree speaks it too.
        if (own->load(wanted, u"camsd"_s, u"_"_s, u":/i18n"_s)) {
            language = wanted;
            break;
        }
    }
    if (!language) {
        return {};
    }
    QTranslator* catalogue = own.release(); // the application's from here on
    catalogue->setParent(&app);
    QCoreApplication::installTranslator(catalogue);
    // Qt's buttons (Yes, No, Cancel) in the same language; without Qt's catalogue they stay
    // English, and so does the rest.
    auto* qt = new QTranslator(&app);
    if (qt->load(*language, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    // The catalogue's own language, not the locale asked for: de_AT speaks the German catalogue.
    return QLocale::languageToCode(QLocale(catalogue->language()).language());
}

} // namespace camsd
