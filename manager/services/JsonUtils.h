#pragma once
// The layout of exported JSON documents (message sets, engine configurations):
// a parsed value written as lines, two blanks per level. Objects do not indent
// their braces, and an array is indented one level deeper than the key that
// holds it; a member whose value is an object or array is one list item that
// holds line breaks of its own. The file text is the items joined by CR LF with
// a CR LF after the last (JoinIndentedLines).
#include <string>
#include <vector>

class TJSONValue;
class TJSONArray;
struct TJSONPair;

void WriteIndentedJson(const TJSONValue &value, std::vector<std::string> &list, int level);
void WriteIndentedPair(const TJSONPair &pair, std::vector<std::string> &list, bool isLast, int level);
void WriteIndentedArray(const TJSONArray &array, std::vector<std::string> &list, int level);

// The items joined by CR LF, with a CR LF after the last one.
std::string JoinIndentedLines(const std::vector<std::string> &list);
// The whole document as the exports write it: WriteIndentedJson at level 2.
std::string IndentedJsonText(const TJSONValue &value);
