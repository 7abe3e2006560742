#pragma once
// The window's language: its texts are English in the source; the catalogue of the user's
// language (LANG, LC_MESSAGES) translates them, and Qt's own catalogue its dialogs' buttons.
#include <QLocale>

class QCoreApplication;

namespace camsd {

// Installs the catalogues for locale on app; false when camsd has none for it (the window then
// stays English throughout, Qt's buttons included).
bool installLanguage(QCoreApplication& app, const QLocale& locale);

} // namespace camsd
