/*
 * Checks the exact layout of indented JSON and that the text still parses to the same document.
 * WriteIndentedJson fills a list of items which JoinIndentedLines turns into one text, while
 * IndentedJsonText does both for a value in one call. Each result is measured twice: Lines gives
 * its lines for comparison, and Reparsed parses it again so that its compact form can be compared
 * with the source's.
 */
#include "manager/services/JsonUtils.h"

#include "model/json/Json.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find("\r\n", pos);
    EXPECT_NE(eol, std::string::npos) << "every line ends with CR LF";
    // EXPECT_NE does not end the function. Without the break, npos + 2 would wrap round to 1 and
    // the loop would run again from there.
    if (eol == std::string::npos)
      break;
    lines.push_back(text.substr(pos, eol - pos));
    pos = eol + 2;
  }
  return lines;
}

std::string Reparsed(const std::string &text) {
  auto value = TJSONValue::ParseJSONValue(text);
  EXPECT_TRUE(value) << text;
  return value ? value->ToJSON() : std::string();
}

TEST(IndentedJson, ReproducesTheWorkedExampleLineByLine) {
  auto document = TJSONObject::ParseJSONObject(
      R"({"port":7200,"receivers":[{"host":"127.0.0.1","port":514}],"priority":{"severity":"Debug"}})");
  std::vector<std::string> items;
  WriteIndentedJson(document, items, 2);
  // Lines 3 to 8 are one item, and so are lines 9 to 11.
  EXPECT_EQ(items.size(), 5u);
  const std::string text = JoinIndentedLines(items);
  const std::vector<std::string> expected = {
      "{",
      "    \"port\" : 7200,",
      "    \"receivers\" : [",
      "{",
      "        \"host\" : \"127.0.0.1\",",
      "        \"port\" : 514",
      "}",
      "      ],",
      "    \"priority\" : {",
      "    \"severity\" : \"Debug\"",
      "}",
      "}",
  };
  EXPECT_EQ(Lines(text), expected);
  EXPECT_EQ(Reparsed(text), document.ToJSON());
}

TEST(IndentedJson, EdgeCasesOfTheLayout) {
  struct Case {
    const char *json;
    std::vector<std::string> lines;
  } cases[] = {
      {"{}", {"{", "}"}},
      {R"({"list":[]})", {"{", "    \"list\" : [", "      ]", "}"}},
      {R"({"a":[{"x":1},{"y":2}]})",
       {"{", "    \"a\" : [", "{", "        \"x\" : 1", "},", "{", "        \"y\" : 2", "}", "      ]", "}"}},
      {R"({"a":[[1,2],[]]})",
       {"{", "    \"a\" : [", "          [", "            1,", "            2", "          ],", "          [",
        "          ]", "      ]", "}"}},
      {R"({"text":"line1\r\nline2\u00e9","flag":true,"none":null,"n":-1.50})",
       {"{", "    \"text\" : \"line1\\u000D\\u000Aline2\\u00E9\",", "    \"flag\" : true,",
        "    \"none\" : null,", "    \"n\" : -1.50", "}"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    auto value = TJSONValue::ParseJSONValue(c.json);
    ASSERT_TRUE(value);
    const std::string text = IndentedJsonText(*value);
    EXPECT_EQ(Lines(text), c.lines);
    EXPECT_EQ(Reparsed(text), value->ToJSON());
  }
}

} // namespace
