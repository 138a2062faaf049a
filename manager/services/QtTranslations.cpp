/*
 * Maps string-table language ids to Qt locales and keeps at most one qtbase translator installed
 * to match. The old translator goes before the new one is tried, so a failed load leaves Qt's
 * built-in English texts.
 */
#include "manager/services/QtTranslations.h"

#include "manager/services/StringTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

QLocale LanguageLocale(int ALanguageID) {
  static constexpr QLocale::Language Languages[] = {QLocale::English, QLocale::German, QLocale::French,
                                                    QLocale::Italian, QLocale::Dutch};
  // The array is indexed by id minus FirstLanguage: 3 gives entry 2, French. Ids without an entry
  // become English first, which keeps the index in range.
  const int language = TStringTable::IsLanguage(ALanguageID) ? ALanguageID : TStringTable::FirstLanguage;
  return QLocale(Languages[language - TStringTable::FirstLanguage]);
}

bool UseQtTranslations(int ALanguageID) {
  // One translator, owned by the application: a new application starts without.
  static QPointer<QTranslator> installed;
  if (!QCoreApplication::instance())
    return false;
  // The QPointer reads null once the application has deleted its child translator, so a stale
  // pointer is not used here.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  if (!TStringTable::IsLanguage(ALanguageID) || ALanguageID == TStringTable::FirstLanguage)
    return true;
  auto *translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(LanguageLocale(ALanguageID), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}
