#include "model/json/JsonSetReader.h"

#include "model/SysLogMessage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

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
    if (read) {
      EXPECT_TRUE(inPlace.WholeTree()->SameAs(*copy.WholeTree()));
    }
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

// What building a message gives: its wire form (the time stamp apart, which
// for an IETF message without one is the current time) and its time stamp, or
// the refusal.
struct TBuilt {
  std::string Fields;
  int64_t TimeStamp = 0;
  std::string Refusal;
};

TBuilt Build(const std::function<std::unique_ptr<TBaseSysLogMessage>()> &ACreate) {
  TBuilt built;
  try {
    auto message = ACreate();
    TJSONObject fields = message->ToJSONObject();
    fields.RemovePair("timeStamp");
    built.Fields = fields.ToJSON();
    built.TimeStamp = DateTimeToMSecs(message->TimeStamp());
  } catch (const std::exception &e) {
    built.Refusal = e.what();
  }
  return built;
}

// A message read straight from the parsed document is the one built from the
// element's tree: the same fields, defaults, first-of-two-keys, value texts
// and refusals. Each element is read from a document the fast reader settles
// and from one it leaves to the tree reader.
TEST(JsonSetReader, MessagesStraightFromTheDocumentAreThoseOfTheTree) {
  testsupport::ScopedEnv zone("TZ", "Europe/Berlin");
  struct Case {
    const char *Element;
    const char *Refusal;
  } cases[] = {
      {R"({})", ""},
      {R"({"type":"IETF"})", ""},
      {R"({"type":"BSD","facility":"UserLevel","severity":"Notice","timeStamp":"2023-02-05 17:32:18.250",)"
       R"("host":"10.0.0.99","process":"myapp","processId":1234,"text":"caf\u00E9","framing":"\\r\\n",)"
       R"("sendTo":[{"name":"r","host":"10.0.0.1","port":514}]})",
       ""},
      {R"({"type":"IETF","facility":"LocalUseFour","severity":"Notice","version":"1","messageId":"ID47",)"
       R"("timeStamp":"2003-10-11 22:14:15.003","offsetHour":5,"offsetMin":30,"host":"host1",)"
       R"("process":"app1","processId":"4711","structuredData":"[a@1 b=\"3\"]","text":"t","framing":"T",)"
       R"("sendTo":[{"host":"h","port":1},{"host":"h2","port":2}]})",
       ""},
      {R"({"type":"TXT","text":"only the text"})", ""},
      // The first of two equal keys, in any order.
      {R"({"text":"t1","type":"IETF","type":"BSD","text":"t2","sendTo":[{"port":1,"port":2}],"sendTo":7})",
       ""},
      {R"({"host":"h1","processId":7,"host":"h2","processId":"8","type":"TXT","type":"IETF"})", ""},
      // Numbers as texts and texts as numbers; a number outside its field's
      // range is refused, never cut to fit.
      {R"({"processId":"12","sendTo":[{"port":"514"},{"port":65535},{"port":1}]})", ""},
      {R"({"processId":"12","sendTo":[{"port":"514"},{"port":70000},{"port":-1},{"port":"x"}]})",
       R"(port "70000" is not a whole number from 1 to 65535)"},
      {R"({"processId":18446744073709551615})",
       R"(processId "18446744073709551615" is not a whole number from -2147483648 to 2147483647)"},
      {R"({"processId":2147483647,"sendTo":[{"port":2147483648},{"port":-2147483648},{"port":-2147483649}]})",
       R"(port "2147483648" is not a whole number from 1 to 65535)"},
      {R"({"processId":-2147483648,"sendTo":[{"port":-2147483649}]})",
       R"(port "-2147483649" is not a whole number from 1 to 65535)"},
      {R"({"type":"IETF","offsetHour":-2147483649,"offsetMin":4294967296})",
       R"(offsetHour "-2147483649" is not a whole number from -23 to 23)"},
      {R"({"type":"IETF","offsetHour":0,"offsetMin":4294967296})",
       R"(offsetMin "4294967296" is not a whole number from -59 to 59)"},
      {R"({"type":"IETF","processId":-9223372036854775808,"version":2})", ""},
      {R"({"type":"IETF","offsetHour":"-1","offsetMin":15})", ""},
      {R"({"type":"IETF","offsetHour":0,"offsetMin":"-30"})", ""},
      // true, false and null stand for their value texts; an array or an
      // object has none.
      {R"({"type":"","host":false,"process":null,"processId":7,"text":"","framing":"",)"
       R"("sendTo":[{"name":null,"host":true,"port":1}]})",
       ""},
      {R"({"type":"IETF","version":null,"messageId":false,"host":"h","structuredData":null})", ""},
      {R"({"processId":true})", R"(processId "true" is not a whole number from -2147483648 to 2147483647)"},
      {R"({"type":"IETF","offsetHour":true})", R"(offsetHour "true" is not a whole number from -23 to 23)"},
      {R"({"text":{}})", "text is an array or an object, not a value"},
      {R"({"framing":[1]})", "framing is an array or an object, not a value"},
      {R"({"type":"IETF","host":[]})", "host is an array or an object, not a value"},
      {R"({"sendTo":[{"name":null,"host":true,"port":false}]})",
       R"(port "false" is not a whole number from 1 to 65535)"},
      {R"({"type":["IETF"]})", "type is an array or an object, not a value"},
      // Escaped keys and texts.
      {R"({"t\u0065xt":"a\u0000b","\u0074ype":"IETF","host":"\u00e9\t"})", ""},
      // Refusals: a name outside the vocabulary, a field of the wrong kind.
      {R"({"type":true})", "Invalid Message Type true"},
      {R"({"facility":"LocalUse0"})", R"(facility "LocalUse0" is no facility name)"},
      {R"({"type":"IETF","severity":null})", R"(severity "null" is no severity name)"},
      {R"({"host":"h","sendTo":{"host":"h"}})", R"("sendTo" is not an array of destination objects)"},
      {R"({"sendTo":"10.0.0.1"})", R"("sendTo" is not an array of destination objects)"},
      {R"({"sendTo":null})", R"("sendTo" is not an array of destination objects)"},
      {R"({"sendTo":[{"host":"a"},2]})", R"("sendTo" is not an array of destination objects)"},
      {R"({"type":"IETF","sendTo":[[]]})", R"("sendTo" is not an array of destination objects)"},
      {R"({"type":"IETF","offsetHour":101})", R"(offsetHour "101" is not a whole number from -23 to 23)"},
      {R"({"type":"IETF","offsetHour":"-99","offsetMin":100})",
       R"(offsetHour "-99" is not a whole number from -23 to 23)"},
      {R"({"timeStamp":"soon"})", R"(timeStamp "soon" is not a date and time "YYYY-MM-DD hh:nn:ss.zzz")"},
      {R"("not an object")", "invalid cast"},
      {R"(7)", "invalid cast"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Element);
    const auto element = TJSONValue::ParseJSONValue(c.Element);
    ASSERT_TRUE(element);
    const TBuilt tree = Build([&] { return TBaseSysLogMessage::CreateFromJSONObject(element->AsObject()); });
    EXPECT_EQ(tree.Refusal, c.Refusal);
    for (const std::string prefix : {"{", R"({"fraction":0.5,)"}) {
      TJSONSetReader reader;
      ASSERT_TRUE(reader.Read(prefix + R"("messageSet":[)" + c.Element + "]}", "messageSet"));
      EXPECT_EQ(reader.Fast(), prefix == "{");
      ASSERT_EQ(reader.Count(), 1u);
      const TBuilt direct = Build([&] { return TBaseSysLogMessage::CreateFromSetElement(reader, 0); });
      EXPECT_EQ(direct.Refusal, tree.Refusal);
      EXPECT_EQ(direct.Fields, tree.Fields);
      // With the destinations read into a list of the caller's (one left from
      // an earlier message), which the message's own list would have held.
      std::vector<TDestinationHost> destinations(1, TDestinationHost("old", "old", 1));
      const TBuilt apart = Build([&] {
        auto message = TBaseSysLogMessage::CreateFromSetElement(reader, 0, destinations);
        EXPECT_EQ(message->SendToCount(), 0);
        for (const TDestinationHost &destination : destinations)
          message->AddSendTo(std::make_unique<TDestinationHost>(destination));
        return message;
      });
      EXPECT_EQ(apart.Refusal, tree.Refusal);
      EXPECT_EQ(apart.Fields, tree.Fields);
      if (std::string_view(c.Element).find("timeStamp") != std::string_view::npos) {
        EXPECT_EQ(direct.TimeStamp, tree.TimeStamp);
        EXPECT_EQ(apart.TimeStamp, tree.TimeStamp);
      }
    }
  }
}

// A BSD message whose wire form has no time stamp, or the wire's "Now", keeps
// the default one, the instant of the "not set" local time in the zone, however
// it is read.
TEST(JsonSetReader, BSDMessagesWithoutATimeStampOrWithNowKeepTheDefault) {
  // The zone's offset at the "not set" time is not zero here.
  testsupport::ScopedEnv zone("TZ", "Europe/Berlin");
  const TDateTime notSet = TBSDSysLogMessage().Header().UTCTimeStamp();
  ASSERT_NE(notSet, NotSetTimeStamp);
  for (const std::string stamp :
       {"", R"("timeStamp":"1899-12-28 00:00:00.000",)", R"("timeStamp":"1899-12-28T00:00:00",)"}) {
    SCOPED_TRACE(stamp);
    const std::string element = "{" + stamp + R"("text":"t","sendTo":[{"host":"h","port":1}]})";
    auto utcOf = [](const std::unique_ptr<TBaseSysLogMessage> &AMessage) {
      return static_cast<const TBSDSysLogMessage &>(*AMessage).Header().UTCTimeStamp();
    };
    EXPECT_EQ(utcOf(TBaseSysLogMessage::CreateFromJSONObject(TJSONObject::ParseJSONObject(element))), notSet);
    for (const std::string prefix : {"{", R"({"fraction":0.5,)"}) {
      TJSONSetReader reader;
      ASSERT_TRUE(reader.Read(prefix + R"("messageSet":[)" + element + "]}", "messageSet"));
      EXPECT_EQ(utcOf(TBaseSysLogMessage::CreateFromSetElement(reader, 0)), notSet);
      std::vector<TDestinationHost> destinations;
      const auto message = TBaseSysLogMessage::CreateFromSetElement(reader, 0, destinations);
      EXPECT_EQ(utcOf(message), notSet);
      EXPECT_EQ(utcOf(message->Clone()), notSet);
      ASSERT_EQ(destinations.size(), 1u);
      EXPECT_EQ(destinations[0].Host(), "h");
      EXPECT_EQ(destinations[0].Port(), 1);
    }
  }
}

} // namespace
