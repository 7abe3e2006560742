#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace camsd {

QString installLanguage(QCoreApplication& app, const QLocale& locale)
{
    auto* own = new QTranslator(&app);
    // Built into the program (qt_add_translations), so that a build tree speaks it too.
    if (!own->load(locale, u"camsd"_s, u"_"_s, u":/i18n"_s)) {
        delete own;
        return {};
    }
    QCoreApplication::installTranslator(own);
    // Qt's buttons (Yes, No, Cancel) in the same language; without Qt's catalogue they stay
    // English, and so does the rest.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    // The catalogue's own language, not the locale asked for: de_AT speaks the German catalogue.
    return QLocale::languageToCode(QLocale(own->language()).language());
}

} // namespace camsd
