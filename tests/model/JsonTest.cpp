/*
 * Pins how the JSON classes parse text, answer lookups, build documents by hand and write them
 * compact or indented. Many checks run a text through parsing and back through a writer and
 * compare the exact string, so a change in member order, number spelling or escaping shows at
 * once. Bad input has two outcomes: the object parser throws EJSONParseError, while the general
 * value parser returns a null pointer that the caller has to check. The tests share no state and
 * can run in any order.
 */
#include "model/json/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(Json, ObjectsKeepMemberOrderAndFirstOfTwoKeysWins) {
  auto obj = TJSONObject::ParseJSONObject(R"({"b":1,"a":"x","b":2,"c":null})");
  // A repeated name is kept as its own pair, so "b" counts twice and the total is 4, not 3.
  ASSERT_EQ(obj.Count(), 4u);
  EXPECT_EQ(obj.Pairs(0).Key, "b");
  EXPECT_EQ(obj.Pairs(1).Key, "a");
  EXPECT_EQ(obj.Pairs(2).Key, "b");
  // Lookup by name stops at the first match: "b" gives 1, and the later 2 is reachable only by
  // position.
  EXPECT_EQ(obj.GetValueText("b"), "1");
  EXPECT_EQ(obj.GetValue("missing"), nullptr);
  EXPECT_EQ(obj.ToJSON(), R"({"b":1,"a":"x","b":2,"c":null})");
}

TEST(Json, ValueTextOfEveryKind) {
  struct Case {
    const char *Json;
    const char *Text;
  } cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {"1.50", "1.50"},
      {"-12", "-12"},
      {"1e3", "1e3"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {"{\"a\":1}", ""},
      {"[1,2]", ""},
      {R"("\u00e9\ud83d\ude00")", "\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const auto &c : cases) {
    auto value = TJSONValue::ParseJSONValue(c.Json);
    // The next line dereferences the pointer, so a failed parse has to end the test here.
    ASSERT_NE(value, nullptr) << c.Json;
    EXPECT_EQ(value->Value(), c.Text) << c.Json;
  }
}

TEST(Json, NumbersKeepTheirTextThroughAWrite) {
  auto obj = TJSONObject::ParseJSONObject(R"({"a":1.50,"b":1E+2,"c":-0.0,"d":18446744073709551615})");
  // Reading through a double would change these: 1.50 would lose its zero, and
  // 18446744073709551615 needs more digits than a double holds exactly.
  EXPECT_EQ(obj.ToJSON(), R"({"a":1.50,"b":1E+2,"c":-0.0,"d":18446744073709551615})");
  TJSONObject built;
  built.AddNumber("i", -3).AddNumber("u", 65535u).AddNumber("f", 0.1);
  EXPECT_EQ(built.ToJSON(), R"({"i":-3,"u":65535,"f":0.1})");
  EXPECT_TRUE(TJSONNumber::IsNumberText("0"));
  EXPECT_TRUE(TJSONNumber::IsNumberText("-1.5e-3"));
  EXPECT_TRUE(TJSONNumber::IsNumberText("1e-400"));
  EXPECT_TRUE(TJSONNumber::IsNumberText("0.000001e-330"));
  EXPECT_TRUE(TJSONNumber::IsNumberText("1.7e308"));
  // 300 nines are just under 1e300, still within a double's limit of about 1.8e308. Magnitude
  // decides, not the count of digits.
  EXPECT_TRUE(TJSONNumber::IsNumberText(std::string(300, '9')));
  // Some of these break the number grammar, such as "01" or "1.", while others are well formed but
  // too large: "0.5e310" is 5e309. Values too small for a double, such as 1e-400 above, are
  // accepted.
  for (const char *bad : {"", "-", "01", "1.", ".5", "1e", "+1", " 1", "0x10", "NaN", "1e400", "-2E+309",
                          "77777E777777777777777771", "0.5e310", "-0"})
    EXPECT_FALSE(TJSONNumber::IsNumberText(bad)) << bad;
  EXPECT_THROW(TJSONNumber::FromText("abc"), EJSONParseError);
}

TEST(Json, CompactWriterIsAsciiOnly) {
  struct Case {
    std::string Text;
    const char *Json;
  } cases[] = {
      {"plain / text", R"("plain / text")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\r\n\t\x01\x1F", R"("\u000D\u000A\u0009\u0001\u001F")"},
      {"\x7F", "\"\x7F\""},
      {"caf\xC3\xA9", R"("caf\u00E9")"},
      {"\xE2\x82\xAC", R"("\u20AC")"},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
      // A byte that is not UTF-8 is written as the character of that value.
      {"a\xE9z", R"("a\u00E9z")"},
  };
  for (const auto &c : cases) {
    TJSONObject obj;
    // The same text serves as name and value, so both have to be escaped alike.
    obj.AddPair(c.Text, c.Text);
    const std::string json = obj.ToJSON();
    EXPECT_EQ(json, std::string("{") + c.Json + ":" + c.Json + "}");
    for (char ch : json)
      EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) <= 127) << json;
  }
  // What the writer writes reads back to the same text (well-formed UTF-8 only).
  for (const auto &c : cases) {
    if (c.Text == "a\xE9z")
      continue;
    TJSONArray arr;
    arr.Add(c.Text);
    auto back = TJSONArray::ParseJSONArray(arr.ToJSON());
    EXPECT_EQ(back.Items(0).Value(), c.Text);
  }
}

TEST(Json, InvalidCastWhereAnObjectOrArrayWasExpected) {
  auto obj = TJSONObject::ParseJSONObject(R"({"s":"x","a":[1,"two",{}],"o":{"k":true}})");
  // A member of the wrong kind throws, but a missing one gives a null pointer, so callers have to
  // allow for both.
  EXPECT_THROW(obj.GetArray("s"), EJSONInvalidCast);
  EXPECT_THROW(obj.GetObject("a"), EJSONInvalidCast);
  EXPECT_EQ(obj.GetArray("missing"), nullptr);
  ASSERT_NE(obj.GetObject("o"), nullptr);
  EXPECT_EQ(obj.GetObject("o")->GetValueText("k"), "true");
  const TJSONArray *arr = obj.GetArray("a");
  ASSERT_NE(arr, nullptr);
  EXPECT_THROW(arr->Items(0).AsObject(), EJSONInvalidCast);
  EXPECT_NO_THROW(arr->Items(2).AsObject());
  // Catching std::runtime_error shows that code which knows only the standard exceptions can still
  // handle a bad cast. FAIL covers the case where nothing is thrown.
  try {
    arr->Items(1).AsArray();
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "invalid cast");
  }
}

TEST(Json, TextsThatAreNotTheExpectedDocument) {
  // "[1,2]" and "\"s\"" are valid JSON but refused here because the root has to be an object. The
  // byte FF can never occur in UTF-8, so it is refused even inside a string.
  for (const char *bad : {"", "   ", "{", "{\"a\":}", "{\"a\":1} x", "[1,2]", "\"s\"", "{'a':1}",
                          "{\"a\":01}", "{\"a\":\"\xFF\"}"})
    EXPECT_THROW(TJSONObject::ParseJSONObject(bad), EJSONParseError) << bad;
  EXPECT_EQ(TJSONValue::ParseJSONValue("nul"), nullptr);
  // Numbers beyond a double are refused; tiny ones read as written.
  EXPECT_EQ(TJSONValue::ParseJSONValue("[1e400]"), nullptr);
  EXPECT_EQ(TJSONValue::ParseJSONValue("[1e-400]")->ToJSON(), "[1e-400]");
  EXPECT_NE(TJSONValue::ParseJSONValue(" \n[ ] \t"), nullptr);
  // Nesting from outside is bounded.
  std::string deep(100000, '[');
  // The brackets balance, so depth is the only reason to refuse this text. The limit lies
  // somewhere from 100 levels, which pass below, to under 100000.
  EXPECT_EQ(TJSONValue::ParseJSONValue(deep + std::string(100000, ']')), nullptr);
  std::string fine(100, '[');
  EXPECT_NE(TJSONValue::ParseJSONValue(fine + std::string(100, ']')), nullptr);
}

TEST(Json, BuiltDocumentsCopyAndMove) {
  TJSONObject inner;
  inner.AddPair("name", "n").AddNumber("port", 514);
  TJSONArray list;
  list.Add(inner);
  TJSONObject doc;
  doc.AddPair("type", "BSD").AddBool("flag", false).AddNull("none").AddPair("sendTo", std::move(list));
  TJSONObject copy = doc;
  // The inner object changes after it was added to the list. The missing "extra" in the output
  // proves that the list took a copy.
  inner.AddPair("extra", "x");
  EXPECT_EQ(copy.ToJSON(), R"({"type":"BSD","flag":false,"none":null,"sendTo":[{"name":"n","port":514}]})");
  EXPECT_EQ(copy.ToJSON(), doc.ToJSON());
  // The result is the number of pairs removed, and the remaining pairs keep their order.
  EXPECT_EQ(doc.RemovePair("flag"), 1u);
  EXPECT_EQ(doc.ToJSON(), R"({"type":"BSD","none":null,"sendTo":[{"name":"n","port":514}]})");
}

TEST(Json, IndentedWriter) {
  auto obj = TJSONObject::ParseJSONObject(R"({"a":1,"b":[true,{"c":"\u00e9"}],"d":{},"e":[]})");
  // The argument is the number of blanks per level, so "c" at the third level gets six. Empty
  // objects and arrays stay on one line, and text is escaped as in the compact form.
  EXPECT_EQ(obj.Format(2), "{\n"
                           "  \"a\": 1,\n"
                           "  \"b\": [\n"
                           "    true,\n"
                           "    {\n"
                           "      \"c\": \"\\u00E9\"\n"
                           "    }\n"
                           "  ],\n"
                           "  \"d\": {},\n"
                           "  \"e\": []\n"
                           "}");
  // Another width changes only white space, so parsing the result has to give the same compact
  // text.
  auto back = TJSONObject::ParseJSONObject(obj.Format(4));
  EXPECT_EQ(back.ToJSON(), obj.ToJSON());
}

} // namespace
