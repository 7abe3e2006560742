#pragma once
// The window's language: its texts are English in the source; the catalogue of the user's
// language (LANG, LC_MESSAGES) translates them, and Qt's own catalogue its dialogs' buttons.
#include <QLocale>
#include <QString>

class QCoreApplication;

namespace camsd {

// Installs on app the catalogues of the first of locale's languages (LANGUAGE, else LC_ALL,
// LC_MESSAGES or LANG, for the system's) that camsd speaks, English included, and returns the
// language the window then speaks as its ISO 639 code ("de"); empty for English (the window then
// stays English throughout, Qt's buttons included).
QString installLanguage(QCoreApplication& app, const QLocale& locale);

} // namespace camsd
