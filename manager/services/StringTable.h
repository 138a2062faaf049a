#pragma once
// The manager's texts in five languages. Row n of language L has the id
// L * 10000 + n (1 English, 2 German, 3 French, 4 Italian, 5 Dutch); the language
// is chosen by the id alone, never by the system's language. A missing id reads
// as the empty text, as does every id below 10000.
#include <map>
#include <string>
#include <string_view>

class TStringTable {
public:
  TStringTable() = delete;

  static constexpr int FirstLanguage = 1;
  static constexpr int LastLanguage = 5;
  static bool IsLanguage(int languageId) { return languageId >= FirstLanguage && languageId <= LastLanguage; }

  // The text of one id; empty when the table has no such row.
  static std::string LoadString(int id);
  // Row n of a language: LoadString(languageId * 10000 + n).
  static std::string Row(int languageId, int n);
  // Row n of a language, or the English literal when that row is empty or missing.
  static std::string RowOr(int languageId, int n, std::string_view english);
  // The row of a text that counts something: row one when count is 1, else row
  // many, so that every language words one thing and several in its own way
  // ("1 message was", "2 messages were").
  static std::string CountRow(int languageId, int count, int one, int many);
  // Every row of the built-in table, by id.
  static const std::map<int, std::string> &Rows();

  // Reads table text: "[L] Name" starts the block of language L, "n<TAB>text" is
  // row n of the current block, '#' lines and blank lines are skipped. Raises
  // std::runtime_error naming the line for anything else, for a row outside
  // 1..9999, a language outside 1..9 or a row given twice.
  static std::map<int, std::string> Parse(std::string_view text);
};
