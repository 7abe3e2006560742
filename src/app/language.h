#pragma once
// The window's language: its texts are English in the source; the catalogue of the user's
// language (LANG, LC_MESSAGES) translates them, and Qt's own catalogue its dialogs' buttons.
#include <QLocale>
#include <QString>

class QCoreApplication;

namespace camsd {

// Installs the catalogues for locale on app and returns the language the window then speaks, as
// its ISO 639 code ("de"); empty when camsd has no catalogue for it (the window then stays English
// throughout, Qt's buttons included).
QString installLanguage(QCoreApplication& app, const QLocale& locale);

} // namespace camsd
