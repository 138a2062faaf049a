#include "model/json/JsonSetReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

std::string Nested(size_t ADepth) {
  return "{\"s\":" + std::string(ADepth - 1, '[') + std::string(ADepth - 1, ']') + "}";
}

// Every text reads as the tree reader reads it: the same document, or the same
// refusal with the same reason. Fast tells which reader settled it.
TEST(JsonSetReader, ReadsWhatTheTreeReaderReads) {
  struct Case {
    std::string Json;
    bool Fast;
  } cases[] = {
      {R"({"messageSet":[{"a":1,"b":"x"},{"c":[true,false,null]}]})", true},
      // The first of two equal keys is the array read element by element; the
      // second stays in the document, as do duplicates inside elements.
      {R"({"messageSet":[{"a":1,"a":2}],"x":{},"messageSet":[3]})", true},
      {R"({"messageSet":{"a":1},"messageSet":[1]})", true},
      {R"({"other":[1,2]})", true},
      {R"([{"messageSet":[1]}])", true},
      {R"("just a string")", true},
      // Integers keep their text; "-0" reads as 0 in both.
      {R"({"messageSet":[0,-0,12,-12,9223372036854775807,-9223372036854775808,18446744073709551615]})", true},
      {R"({"messageSet":[18446744073709551616]})", false},
      {R"({"messageSet":[-9223372036854775809]})", false},
      {R"({"messageSet":[1.50,1e3,-0.0,1E-400]})", false},
      {R"({"messageSet":[1e400]})", false},
      // Strings: escapes, raw UTF-8, an escaped NUL.
      {R"({"messageSet":["\"\\\/\b\f\n\r\t\u00e9\u20AC","é€😀"]})", true},
      {"{\"messageSet\":[\"a\\u0000b\"]}", true},
      {R"({"messageSet":["\ud83d\ude00"]})", false},
      {R"({"messageSet":["\udc00"]})", false},
      {R"({"messageSet":["\ud800x"]})", false},
      {R"({"messageSet":["\ud800\u0041"]})", false},
      {"{\"messageSet\":[\"\xC3\x28\"]}", false},
      {"{\"messageSet\":[\"\xED\xA0\x80\"]}", false},
      {"{\"messageSet\":[\"a\x01\"]}", false},
      {"\xEF\xBB\xBF{\"messageSet\":[1]}", false},
      {"\xEF\xBB{}", false},
      // Texts that are not JSON, or not all of it.
      {"", false},
      {" ", false},
      {"{", false},
      {R"({"messageSet":[1,]})", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {R"({"a":01})", false},
      {R"({"a":tru})", false},
      {"{} x", false},
      {"{}\0 x"s, false},
      {"{\"a\":1\0}"s, false},
      {"{'a':1}", false},
      {R"({"a":"\x"})", false},
      {R"({"a":"\u12"})", false},
      // Nesting as deep as the tree reader allows, and one level deeper.
      {Nested(JSONMaxDepth), true},
      {Nested(JSONMaxDepth + 1), false},
      {Nested(2000), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Json.size() > 80 ? c.Json.substr(0, 80) + "..." : c.Json);
    std::string treeError;
    const auto tree = TJSONValue::ParseJSONValue(c.Json, &treeError);
    TJSONSetReader reader;
    std::string error;
    const bool read = reader.Read(c.Json, "messageSet", &error);
    ASSERT_EQ(read, tree != nullptr) << error;
    EXPECT_EQ(reader.Fast(), c.Fast);
    if (!read) {
      EXPECT_EQ(error, treeError);
      continue;
    }
    EXPECT_TRUE(reader.WholeTree()->SameAs(*tree)) << tree->ToJSON();
  }
}

// A text read where it lies, with room after its end holding bytes that would
// complete it or spoil it if read, reads exactly as a copy of it does.
TEST(JsonSetReader, ReadsATextInPlaceWithoutLookingPastItsEnd) {
  const struct {
    std::string Json, After;
  } cases[] = {
      {R"({"messageSet":[1,2)", "]}"},
      {R"({"messageSet":[{"b":"x)", R"("}]})"},
      {R"({"messageSet":[{"a":1},{"b":"x"}]})", "}"},
      {R"({"messageSet":[1]} )", "x"},
      {"{}", "{}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Json + " | " + c.After);
    std::string body = c.Json + c.After + std::string(TJSONSetReader::KReadPadding, ' ');
    body.resize(c.Json.size());
    ASSERT_GE(TJSONSetReader::RoomAfter(body), TJSONSetReader::KReadPadding);
    std::string copyError, inPlaceError;
    TJSONSetReader copy, inPlace;
    const bool copied = copy.Read(c.Json, "messageSet", &copyError);
    const bool read = inPlace.Read(body, "messageSet", &inPlaceError, TJSONSetReader::RoomAfter(body));
    ASSERT_EQ(read, copied) << inPlaceError;
    EXPECT_EQ(inPlaceError, copyError);
    EXPECT_EQ(inPlace.Fast(), copy.Fast());
    if (read)
      EXPECT_TRUE(inPlace.WholeTree()->SameAs(*copy.WholeTree()));
  }
}

TEST(JsonSetReader, ElementsComeOneByOneAndTheArrayStandsEmpty) {
  // The second document holds a fraction, so the tree reader reads it.
  for (const char *json : {R"({"n":1,"messageSet":[{"a":"x"},[2],"s"],"z":null})",
                           R"({"n":1.5,"messageSet":[{"a":"x"},[2],"s"],"z":null})"}) {
    SCOPED_TRACE(json);
    TJSONSetReader reader;
    ASSERT_TRUE(reader.Read(json, "messageSet"));
    const TJSONObject &root = reader.Root().AsObject();
    ASSERT_EQ(root.Count(), 3u);
    EXPECT_EQ(root.GetArray("messageSet")->Count(), 0u);
    EXPECT_EQ(root.GetValueText("z"), "");
    ASSERT_EQ(reader.Count(), 3u);
    EXPECT_EQ(reader.Element(0).AsObject().GetValueText("a"), "x");
    EXPECT_EQ(reader.Element(1).AsArray().Items(0).Value(), "2");
    EXPECT_EQ(reader.Element(2).Value(), "s");
  }
}

TEST(JsonSetReader, ArrayCountOfAnElementsMember) {
  for (const char *json :
       {R"({"messageSet":[1,{"sendTo":[1,2]},{"sendTo":"x"},{},{"sendTo":[],"sendTo":"y"}]})",
        R"({"f":0.5,"messageSet":[1,{"sendTo":[1,2]},{"sendTo":"x"},{},{"sendTo":[],"sendTo":"y"}]})"}) {
    SCOPED_TRACE(json);
    TJSONSetReader reader;
    ASSERT_TRUE(reader.Read(json, "messageSet"));
    ASSERT_EQ(reader.Count(), 5u);
    EXPECT_EQ(reader.ArrayCountOf(0, "sendTo"), 0u);
    EXPECT_EQ(reader.ArrayCountOf(1, "sendTo"), 2u);
    EXPECT_THROW(reader.ArrayCountOf(2, "sendTo"), EJSONInvalidCast);
    EXPECT_EQ(reader.ArrayCountOf(3, "sendTo"), 0u);
    EXPECT_EQ(reader.ArrayCountOf(4, "sendTo"), 0u);
  }
}

TEST(JsonSetReader, ReadObjectRaisesTheTreeReadersErrors) {
  for (const char *json : {"[1]", "{", "", "1.5", R"({"messages":[1.5,})"}) {
    SCOPED_TRACE(json);
    std::string expected;
    try {
      TJSONObject::ParseJSONObject(json);
    } catch (const EJSONParseError &e) {
      expected = e.what();
    }
    ASSERT_FALSE(expected.empty());
    TJSONSetReader reader;
    try {
      reader.ReadObject(json, "messages");
      ADD_FAILURE() << "accepted";
    } catch (const EJSONParseError &e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
  TJSONSetReader reader;
  const TJSONObject &batch = reader.ReadObject(R"({"settings":{"name":"b"},"messages":[{},{}]})", "messages");
  EXPECT_EQ(batch.GetObject("settings")->GetValueText("name"), "b");
  EXPECT_EQ(reader.Count(), 2u);
}

// Readers alive at once in one thread each keep their own document (a thread
// keeps one parser between documents), and a reader read again forgets the old one.
TEST(JsonSetReader, ReadersAliveAtOnceKeepTheirDocuments) {
  TJSONSetReader first;
  ASSERT_TRUE(first.Read(R"({"messageSet":[{"a":"first"}]})", "messageSet"));
  {
    TJSONSetReader second;
    ASSERT_TRUE(second.Read(R"({"messageSet":[{"a":"second"},{"a":"more"}]})", "messageSet"));
    EXPECT_TRUE(first.Fast());
    EXPECT_TRUE(second.Fast());
    EXPECT_EQ(first.Element(0).AsObject().GetValueText("a"), "first");
    EXPECT_EQ(second.Element(1).AsObject().GetValueText("a"), "more");
  }
  ASSERT_TRUE(first.Read(R"({"messageSet":[{"a":"again"}]})", "messageSet"));
  EXPECT_EQ(first.Element(0).AsObject().GetValueText("a"), "again");
  TJSONSetReader third;
  ASSERT_TRUE(third.Read(R"({"messageSet":[{"a":"third"}]})", "messageSet"));
  EXPECT_EQ(first.Element(0).AsObject().GetValueText("a"), "again");
  EXPECT_EQ(third.Element(0).AsObject().GetValueText("a"), "third");
}

} // namespace
