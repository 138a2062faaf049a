/*
 * Checks the table of user interface texts, whose ids are the language number times 10000 plus the
 * row number. The whole table, taken from Rows(), is walked to compare the translations with
 * English. Single rows are then read through Row, RowOr and LoadString against fixed texts,
 * including ids that have no row. The last tests run Parse on the shipped file, which must give
 * the same table as the compiled one, and on short texts that break or stretch the format. The
 * tests share no state of their own and can run in any order.
 */
#include "manager/services/StringTable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

namespace {

// The printf specifiers of a text, in order ("%%" is no specifier).
std::vector<std::string> Specifiers(const std::string &text) {
  // The "%%" alternative has to be matched so that the pair is used up as one: in "100%%d" the
  // search would otherwise start at the second percent sign and find a "%d" that printf does not
  // see.
  static const std::regex spec(R"(%%|%[-+ #0]*[0-9*]*(\.[0-9*]+)?(hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp])");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), spec); it != std::sregex_iterator(); ++it)
    if (it->str() != "%%")
      out.push_back(it->str());
  return out;
}

TEST(StringTable, EveryEnglishRowIsTranslatedWithTheSameSpecifiers) {
  const auto &rows = TStringTable::Rows();
  std::set<int> english;
  // The id splits by division: 20003 is language 2, row 3. The set keeps the row numbers of
  // language 1 alone.
  for (const auto &[id, text] : rows)
    if (id / 10000 == 1)
      english.insert(id % 10000);
  // Guards the loops below, which would pass without checking a single row if the table came out
  // empty.
  ASSERT_GT(english.size(), 150u);
  for (int n : english) {
    const std::string en = TStringTable::Row(1, n);
    EXPECT_FALSE(en.empty()) << "row " << n;
    for (int language = 2; language <= 5; ++language) {
      SCOPED_TRACE("language " + std::to_string(language) + " row " + std::to_string(n));
      // Row gives an empty text for a missing id, so presence is checked on the map itself; a
      // missing row ends the test here.
      ASSERT_TRUE(rows.count(language * 10000 + n));
      const std::string text = TStringTable::Row(language, n);
      EXPECT_FALSE(text.empty());
      // Order and full spelling count, not just the number of specifiers. The caller passes its
      // arguments in one order for all languages, so "%d %s" in place of "%s %d" would make printf
      // read the wrong types.
      EXPECT_EQ(Specifiers(text), Specifiers(en)) << text;
    }
  }
  // No language holds a row that English lacks.
  for (const auto &[id, text] : rows) {
    EXPECT_TRUE(english.count(id % 10000)) << id;
    EXPECT_TRUE(TStringTable::IsLanguage(id / 10000)) << id;
  }
}

// The boxes' texts (rows from 400 on) call the engine by one word in each
// language, the word the others use.
TEST(StringTable, TheBoxesCallTheEngineByOneWordPerLanguage) {
  const struct {
    int Language;
    const char *Word;
    const char *Other;
  } words[] = {{1, "engine", "service"},
               {2, "Engine", "Dienst"},
               {3, "moteur", "service"},
               {4, "motore", "servizio"},
               {5, "engine", "service"}};
  for (const auto &w : words) {
    int uses = 0;
    for (const auto &[id, text] : TStringTable::Rows()) {
      if (id / 10000 != w.Language || id % 10000 < 400)
        continue;
      std::string lower = text;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      std::string other = w.Other;
      EXPECT_EQ(lower.find(other), std::string::npos) << id << ": " << text;
      // Counts rows, not occurrences: a text with the word twice adds 1. The search keeps upper
      // and lower case apart.
      uses += text.find(w.Word) != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(uses, 5) << w.Word;
  }
}

// A nullptr leaves that language unchecked, so a row can be fixed in English alone. Languages
// count from 1 and the array from 0, hence the index language - 1.
TEST(StringTable, FixedRowsStandAsGiven) {
  struct Case {
    int n;
    const char *texts[5];
  } cases[] = {
      {1, {"OK", "OK", "OK", "OK", "OK"}},
      {3, {"Cancel", "Abbrechen", "Annuler", "Annulla", "Annuleren"}},
      {309,
       {"Invalid message!", "Ungültige Nachricht!", "Message invalide!", "Messaggio non valido",
        "Ongeldig bericht!"}},
      // The window turns a raw line into a message: no language says "translate".
      {267,
       {"Translate From Text", "Aus Text erzeugen", "Créer à partir d'un texte", "Crea da testo",
        "Maken uit tekst"}},
      {161, {"Facility", "Facility", "Facility", "Facility", "Facility"}},
      // The system's own spellings stay as they are.
      {265, {"BSD MEssage", nullptr, nullptr, nullptr, nullptr}},
      {287, {"Start value must at least 1.", nullptr, nullptr, nullptr, nullptr}},
      {229, {"Current Quendrel = %s", nullptr, nullptr, nullptr, nullptr}},
  };
  for (const auto &c : cases)
    for (int language = 1; language <= 5; ++language)
      if (c.texts[language - 1]) {
        EXPECT_EQ(TStringTable::Row(language, c.n), c.texts[language - 1]) << c.n << " in " << language;
      }
}

TEST(StringTable, MissingIdsReadEmpty) {
  // These miss for different reasons: 3 and 9999 divide to language 0, 10000 is row 0, 10341 is a
  // row English lacks, 60001 belongs to language 6, and -10001 is negative.
  for (int id : {0, 1, 3, 9999, 10000, 10002, 10341, 60001, -10001})
    EXPECT_EQ(TStringTable::LoadString(id), "") << id;
  EXPECT_EQ(TStringTable::Row(0, 1), "");
  EXPECT_EQ(TStringTable::Row(6, 1), "");
  EXPECT_EQ(TStringTable::LoadString(20003), "Abbrechen");
  // A missing row falls back to the English literal; a present one wins over it.
  EXPECT_EQ(TStringTable::RowOr(0, 3, "Cancel here"), "Cancel here");
  EXPECT_EQ(TStringTable::RowOr(1, 341, "Not in the table"), "Not in the table");
  EXPECT_EQ(TStringTable::RowOr(2, 3, "Cancel here"), "Abbrechen");
}

TEST(StringTable, TheShippedFileIsTheCompiledTable) {
  // The maps are compared whole, ids and texts, so changing a row in the file or in the compiled
  // table alone fails here.
  auto fromFile = TStringTable::Parse(testsupport::ReadFileBytes(QUENDREL_STRING_TABLE_FILE));
  EXPECT_EQ(fromFile, TStringTable::Rows());
}

TEST(StringTable, ParseRefusesMalformedData) {
  const char *bad[] = {
      "1\tOK\n",                   // row before a language header
      "[1] English\n1 OK\n",       // no tab
      "[1] English\n0\tX\n",       // row 0
      "[1] English\n1\tA\n1\tB\n", // twice
      "[x] Odd\n",                 // language header
  };
  for (const char *text : bad)
    EXPECT_THROW(TStringTable::Parse(text), std::runtime_error) << text;
  // Comment lines, blank lines and CRLF ends are accepted. The header [2] turns row 3 into id
  // 20003. Row 7 has a tab but no text and is still stored, which at() proves, as it throws for an
  // absent key.
  auto rows = TStringTable::Parse("# note\r\n[2] German\r\n\r\n3\tAbbrechen\r\n7\t\r\n");
  EXPECT_EQ(rows.at(20003), "Abbrechen");
  EXPECT_EQ(rows.at(20007), "");
}

} // namespace
