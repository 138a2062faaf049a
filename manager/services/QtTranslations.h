#pragma once
// The language of the manager's windows as Qt knows it: the locale of each
// string-table language, and Qt's own texts (the file chooser, the buttons of
// the message boxes) in that language, from the qtbase translations Qt ships
// (Debian: qt6-translations-l10n). English needs none.
#include <QLocale>

// The locale of a string-table language (1 English .. 5 Dutch); English for any
// other id.
QLocale LanguageLocale(int ALanguageID);

// Makes Qt's own texts speak the language from now on, in place of the one
// used before. False when Qt's translation for it is not installed: Qt's texts
// are then English.
bool UseQtTranslations(int ALanguageID);
