#include "model/SyslogParts.h"
#include "model/SysLogMessage.h"

#include "foundation/Exceptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

class SyslogPartsTest : public ::testing::Test {
protected:
  testsupport::ScopedEnv FZone{"TZ", "Europe/Berlin"};
};

TDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

TEST_F(SyslogPartsTest, PriorityValues) {
  struct Case {
    int Pri;
    TSyslogFacility Facility;
    TSyslogSeverity Severity;
    const char *Text;
  } cases[] = {
      {0, sfKernel, slEmergency, "<0>"},
      {13, sfUserLevel, slNotice, "<13>"},
      {165, sfLocalUseFour, slNotice, "<165>"},
      {191, sfLocalUseSeven, slDebug, "<191>"},
  };
  for (const auto &c : cases) {
    TPriority p;
    p.SetPriority(c.Pri);
    EXPECT_EQ(p.Facility(), c.Facility);
    EXPECT_EQ(p.Severity(), c.Severity);
    EXPECT_EQ(p.ToString(true), c.Text);
  }
  EXPECT_EQ(TPriority().ToString(true), "<191>");
  EXPECT_EQ(TPriority(sfKernel, slAlert).ToString(false), "1");
  // Stored values outside the enumerations count as 23 and 7.
  EXPECT_EQ(TPriority(static_cast<TSyslogFacility>(77), static_cast<TSyslogSeverity>(99)).ToString(false),
            "191");

  TPriority p(sfKernel, slAlert);
  try {
    p.SetPriority(192);
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Invalid Syslog PRI: 192");
  }
  EXPECT_EQ(p.Facility(), sfKernel);
  EXPECT_EQ(p.Severity(), slAlert);
}

TEST_F(SyslogPartsTest, BSDHeaderText) {
  struct Case {
    int Day;
    const char *Text;
  } cases[] = {{5, "Jan  5 14:03:09 h1"}, {15, "Jan 15 14:03:09 h1"}};
  for (const auto &c : cases) {
    TBSDSyslogHeader header("h1", EncodeDateTime(2023, 1, c.Day, 14, 3, 9, 0));
    EXPECT_EQ(header.ToString(), c.Text);
    // Berlin is one hour ahead of UTC in January.
    EXPECT_EQ(DateTimeToMSecs(header.UTCTimeStamp()), DateTimeToMSecs(Utc(2023, 1, c.Day, 13, 3, 9, 0)));
  }
  TBSDSyslogHeader empty("", EncodeDateTime(2023, 7, 4, 8, 0, 0, 0));
  EXPECT_EQ(empty.ToString(), "Jul  4 08:00:00 ");
}

TEST_F(SyslogPartsTest, BSDHeaderWithoutTimeStampTakesTheCurrentTime) {
  TBSDSyslogHeader header;
  EXPECT_LT(header.TimeStamp(), 0);
  EXPECT_EQ(header.Host(), "");
  const std::string before = TBSDSyslogHeader("x", Now()).ToString();
  const std::string text = header.ToString();
  const std::string after = TBSDSyslogHeader("x", Now()).ToString();
  EXPECT_TRUE(text == before.substr(0, before.size() - 1) || text == after.substr(0, after.size() - 1))
      << text;
}

TEST_F(SyslogPartsTest, IETFHeaderTextAtOffsets) {
  struct Case {
    int OffsetMinutes;
    const char *Text;
  } cases[] = {
      {0, "1 2023-02-10T12:00:00.000Z h1 - - -"},         {60, "1 2023-02-10T13:00:00.000+01:00 h1 - - -"},
      {-210, "1 2023-02-10T08:30:00.000-03:30 h1 - - -"}, {-30, "1 2023-02-10T11:30:00.000-00:30 h1 - - -"},
      {345, "1 2023-02-10T17:45:00.000+05:45 h1 - - -"},
  };
  for (const auto &c : cases) {
    TIETFSyslogHeader header("1", Utc(2023, 2, 10, 12, 0, 0, 0), TTimeSpan::FromMinutes(c.OffsetMinutes),
                             "h1", "-", "-", "-");
    EXPECT_EQ(header.ToString(), c.Text);
    EXPECT_EQ(header.EncodedValue(), c.Text);
    // The text reads back to the same instant and offset.
    TIETFSyslogHeader back(std::string(c.Text));
    EXPECT_EQ(DateTimeToMSecs(back.UTCTimeStamp()), DateTimeToMSecs(header.UTCTimeStamp())) << c.Text;
    EXPECT_EQ(back.UTCOffset().TotalMinutes(), c.OffsetMinutes) << c.Text;
  }
}

TEST_F(SyslogPartsTest, IETFHeaderParse) {
  TIETFSyslogHeader header;
  header.SetEncodedValue("1 2023-02-10T13:00:00.000+01:00 h1 app 42 ID7");
  EXPECT_EQ(DateTimeToMSecs(header.UTCTimeStamp()), DateTimeToMSecs(Utc(2023, 2, 10, 12, 0, 0, 0)));
  EXPECT_EQ(header.UTCOffset().TotalMinutes(), 60);
  EXPECT_EQ(header.Version(), "1");
  EXPECT_EQ(header.Host(), "h1");
  EXPECT_EQ(header.Application(), "app");
  EXPECT_EQ(header.ProcessID(), "42");
  EXPECT_EQ(header.MessageID(), "ID7");

  for (const std::string bad :
       {"1 2023-02-10T13:00:00.000Z h1 app 42", "1 2023-02-10T13:00:00.000Z h1 app 42 ID7 x",
        "1 2023-02-10T13:00:00.000Z h1  app  42", ""}) {
    TIETFSyslogHeader h("1", 1.0, TTimeSpan{}, "keep", "-", "-", "-");
    try {
      h.SetEncodedValue(bad);
      FAIL() << bad;
    } catch (const ESyslogParseError &e) {
      EXPECT_EQ(std::string(e.what()), "Invalid header: " + bad);
    }
    EXPECT_EQ(h.Host(), "keep");
  }
  // A time stamp that is not one (the NILVALUE among them) raises the conversion
  // error after the other fields were taken.
  TIETFSyslogHeader h;
  EXPECT_THROW(h.SetEncodedValue("1 - h2 app 42 ID7"), EConvertError);
  EXPECT_EQ(h.Host(), "h2");
  // Quoted items lose their quotes, doubled quotes standing for one.
  h.SetEncodedValue(R"(1 2023-02-10T13:00:00Z "a""b" app 42 ID7)");
  EXPECT_EQ(h.Host(), "a\"b");
}

TEST_F(SyslogPartsTest, StructuredDataElementText) {
  TStructuredData sd;
  sd.SetName("exampleSDID");
  sd.SetEnterpriseNumber(32473);
  sd.AddDataPair("iut", "3");
  sd.AddDataPair("eventSource", "Application");
  const std::string text = R"([exampleSDID@32473 iut="3" eventSource="Application"])";
  EXPECT_EQ(sd.EncodedValue(), text);

  TStructuredData back;
  back.SetEncodedValue(text);
  EXPECT_EQ(back.Name(), "exampleSDID");
  EXPECT_EQ(back.EnterpriseNumber(), 32473);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetParamName(1), "eventSource");
  EXPECT_EQ(back.GetParamValue(1), "Application");
  EXPECT_EQ(back.EncodedValue(), text);
  EXPECT_THROW(back.GetParamName(2), EListError);
  EXPECT_THROW(back.GetParamValue(-1), EListError);
}

TEST_F(SyslogPartsTest, StructuredDataValueEscapes) {
  TStructuredData sd;
  sd.SetName("x");
  sd.AddDataPair("v", "a\"b]c\\");
  EXPECT_EQ(sd.EncodedValue(), R"([x v="a\"b\]c\\"])");
  TStructuredData back;
  back.SetEncodedValue(sd.EncodedValue());
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetParamValue(0), "a\"b]c\\");
}

TEST_F(SyslogPartsTest, StructuredDataElementParse) {
  struct Param {
    const char *Name;
    const char *Value;
  };
  struct Case {
    const char *Text;
    const char *Name;
    int Enterprise;
    std::vector<Param> Params;
  } cases[] = {
      {R"([timeQuality tzKnown="1" isSynced="0"])", "timeQuality", -1, {{"tzKnown", "1"}, {"isSynced", "0"}}},
      // Values with blanks stay one parameter.
      {R"([ev@1 eventSource="App Log" n="1"])", "ev", 1, {{"eventSource", "App Log"}, {"n", "1"}}},
      {R"([ev@1 a="x \" y" b="z"])", "ev", 1, {{"a", "x \" y"}, {"b", "z"}}},
      {R"([ev@1 a="one ] two"])", "ev", 1, {{"a", "one ] two"}}},
      // Malformed parts are skipped.
      {R"([id@abc a=1 b="2 c d="" e="4"])", "id", -1, {{"b", "2 c d=\""}, {"e", "4"}}},
      {R"([id noequals x=" y="q"])", "id", -1, {{"x", " y=\"q"}}},
      {R"([id a="])", "id", -1, {{"a", ""}}},
      // An unquoted SD-ID ends at the first blank.
      {R"([a="b c" x="1"])", "a=\"b", -1, {{"x", "1"}}},
      // An item that begins with a double quote is one quoted string, doubled
      // quotes standing for one, as in the header.
      {R"([id "a=""1""" b="2"])", "id", -1, {{"a", "1"}, {"b", "2"}}},
      {R"(["my id" a="1"])", "my id", -1, {{"a", "1"}}},
      {R"([" ex @32473 " a="1"])", "ex", 32473, {{"a", "1"}}},
      {R"(["q"x="1"])", "q", -1, {{"x", "1"}}},
      {R"([id "a=""x y""" "x=1 2" "no equals"])", "id", -1, {{"a", "x y"}}},
      {R"([id "a=""\""""" "b=""v]"""])", "id", -1, {{"a", "\""}, {"b", "v]"}}},
      // An unclosed quoted item runs to the end.
      {R"([id a="1" "b=""2 c="3"])", "id", -1, {{"a", "1"}}},
      {"[]", "", -1, {}},
      {"no brackets", "", -1, {}},
      {"[unclosed", "", -1, {}},
      {"", "", -1, {}},
  };
  for (const auto &c : cases) {
    TStructuredData sd;
    sd.AddDataPair("old", "old");
    sd.SetEncodedValue(c.Text);
    EXPECT_EQ(sd.Name(), c.Name) << c.Text;
    EXPECT_EQ(sd.EnterpriseNumber(), c.Enterprise) << c.Text;
    ASSERT_EQ(sd.Count(), static_cast<int>(c.Params.size())) << c.Text;
    for (size_t i = 0; i < c.Params.size(); ++i) {
      EXPECT_EQ(sd.GetParamName(static_cast<int>(i)), c.Params[i].Name) << c.Text;
      EXPECT_EQ(sd.GetParamValue(static_cast<int>(i)), c.Params[i].Value) << c.Text;
    }
  }
}

TEST_F(SyslogPartsTest, StructuredDataIDAndNameValueList) {
  TStructuredData sd;
  sd.AddDataPair("keep", "me");
  sd.SetID("name@notanumber");
  EXPECT_EQ(sd.Name(), "name");
  EXPECT_EQ(sd.EnterpriseNumber(), -1);
  EXPECT_EQ(sd.Count(), 1);
  sd.SetID("origin");
  EXPECT_EQ(sd.ID(), "origin");
  sd.SetID(" spaced @42");
  EXPECT_EQ(sd.Name(), " spaced ");
  EXPECT_EQ(sd.EnterpriseNumber(), 42);
  EXPECT_EQ(sd.ID(), " spaced @42");

  sd.SetNameValueList(R"(a="1" b="2")");
  ASSERT_EQ(sd.Count(), 2);
  EXPECT_EQ(sd.GetParamName(1), "b");
  EXPECT_EQ(sd.GetParamValue(1), "2");
  EXPECT_EQ(sd.NameValueList(), R"(a="1" b="2")");
  sd.SetNameValueList(R"(a="1" b="2" )");
  ASSERT_EQ(sd.Count(), 3);
  EXPECT_EQ(sd.GetParamName(2), "");
  EXPECT_EQ(sd.GetParamValue(2), "");
  sd.SetNameValueList(R"(src="App Log" x="q\r")");
  ASSERT_EQ(sd.Count(), 2);
  EXPECT_EQ(sd.GetParamValue(0), "App Log");
  EXPECT_EQ(sd.GetParamValue(1), "q\\r");
  EXPECT_EQ(sd.Name(), " spaced ");

  // Items that begin with a double quote are quoted strings here too.
  struct Param {
    const char *Name;
    const char *Value;
  };
  const struct {
    const char *Text;
    std::vector<Param> Params;
  } quoted[] = {
      {R"("a b")", {{"", ""}}},
      {R"("x=1 2")", {{"x", "1 2"}}},
      {R"("x=""1""" y="2")", {{"x", "1"}, {"y", "2"}}},
      {R"(a="1" "b=2 3" "c)", {{"a", "1"}, {"b", "2 3"}, {"", ""}}},
      {R"("k=v"w=x)", {{"k", "v"}, {"w", "x"}}},
  };
  for (const auto &c : quoted) {
    sd.SetNameValueList(c.Text);
    ASSERT_EQ(sd.Count(), static_cast<int>(c.Params.size())) << c.Text;
    for (size_t i = 0; i < c.Params.size(); ++i) {
      EXPECT_EQ(sd.GetParamName(static_cast<int>(i)), c.Params[i].Name) << c.Text;
      EXPECT_EQ(sd.GetParamValue(static_cast<int>(i)), c.Params[i].Value) << c.Text;
    }
  }
}

// The element and parameter-list parses against the header's rule for
// splitting, written out here on its own: split at every blank (consecutive
// blanks give empty items, a trailing blank one more), an item that begins with
// a double quote running to the next single double quote with doubled quotes
// standing for one. The texts are generated so that every unquoted item keeps
// its quoted value closed before the next blank, where reading a quoted value
// up to its closing quote changes nothing.
std::vector<std::string> HeaderRuleItems(const std::string &AText) {
  std::vector<std::string> items;
  size_t p = 0;
  while (p < AText.size()) {
    std::string item;
    if (AText[p] == '"') {
      for (++p; p < AText.size(); ++p) {
        if (AText[p] == '"') {
          if (p + 1 < AText.size() && AText[p + 1] == '"') {
            item += '"';
            ++p;
            continue;
          }
          ++p;
          break;
        }
        item += AText[p];
      }
    } else {
      while (p < AText.size() && AText[p] != ' ')
        item += AText[p++];
    }
    items.push_back(item);
    if (p < AText.size() && AText[p] == ' ') {
      if (++p == AText.size())
        items.emplace_back();
    }
  }
  return items;
}

std::string Trimmed(const std::string &AText) {
  size_t b = 0, e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) <= ' ')
    --e;
  return AText.substr(b, e - b);
}

std::string Unescaped(std::string AText) {
  std::string out;
  for (const auto &[from, to] :
       {std::pair<std::string, std::string>{"\\]", "]"}, {"\\\"", "\""}, {"\\\\", "\\"}}) {
    out.clear();
    for (size_t p = 0; p < AText.size();) {
      if (AText.compare(p, from.size(), from) == 0) {
        out += to;
        p += from.size();
      } else {
        out += AText[p++];
      }
    }
    AText = out;
  }
  return AText;
}

std::string Quoted(const std::string &AText) {
  std::string out = "\"";
  for (char c : AText) {
    out += c;
    if (c == '"')
      out += '"';
  }
  return out + "\"";
}

class TTextMaker {
public:
  std::string Token(const char *AAlphabet, size_t AMin, size_t AMax) {
    std::string out(Pick(AMin, AMax), ' ');
    const size_t n = std::char_traits<char>::length(AAlphabet);
    for (char &c : out)
      c = AAlphabet[Pick(0, n - 1)];
    return out;
  }
  size_t Pick(size_t ALow, size_t AHigh) {
    return std::uniform_int_distribution<size_t>(ALow, AHigh)(FRandom);
  }

private:
  std::mt19937 FRandom{20261217};
};

TEST_F(SyslogPartsTest, StructuredDataParsesFollowTheHeaderRuleForQuotedItems) {
  const char *const nameChars = "abcXYZ09._-";
  const char *const valueChars = "ab9=\"\\]@["; // no blank
  const char *const anyChars = "ab9=\"\\]@ ";   // blanks too
  TTextMaker make;
  for (int round = 0; round < 3000; ++round) {
    // An SD-ELEMENT: an SD-ID, then items of every kind.
    std::vector<std::string> items;
    switch (make.Pick(0, 3)) {
    case 0:
      items.push_back(make.Token(nameChars, 1, 8));
      break;
    case 1:
      items.push_back(make.Token(nameChars, 1, 8) + "@" + make.Token("0123456789", 1, 6));
      break;
    case 2:
      items.push_back(make.Token(nameChars, 1, 4) + "@" + make.Token("12x", 1, 3));
      break;
    default:
      items.push_back(Quoted(make.Token("ab @=\"", 1, 8) + "@" + make.Token("0123456789", 1, 3)));
      break;
    }
    const size_t count = make.Pick(0, 5);
    for (size_t i = 0; i < count; ++i) {
      const std::string name = make.Token(nameChars, 0, 5);
      switch (make.Pick(0, 6)) {
      case 0:
      case 1:
        items.push_back(name + "=\"" + TStructuredData::EscapeValue(make.Token(valueChars, 0, 6)) + "\"");
        break;
      case 2:
        items.push_back(
            Quoted(name + "=\"" + TStructuredData::EscapeValue(make.Token(anyChars, 0, 8)) + "\""));
        break;
      case 3:
        items.push_back(Quoted(make.Token(anyChars, 0, 8)) + make.Token(nameChars, 0, 3));
        break;
      case 4:
        items.push_back(make.Token(nameChars, 0, 4) + "=" + make.Token("ab9", 0, 3));
        break;
      case 5:
        items.push_back(make.Token(nameChars, 0, 4));
        break;
      default:
        items.push_back(name + "=\"" + make.Token("ab ", 0, 3) + "\"");
        if (items.back().find(' ') != std::string::npos)
          items.back() = Quoted(items.back());
        break;
      }
    }
    std::string inner;
    for (size_t i = 0; i < items.size(); ++i)
      inner += (i ? " " : "") + items[i];
    const std::string text = "[" + inner + "]";

    std::vector<std::string> split = HeaderRuleItems(inner);
    std::string expectName;
    int expectNumber = -1;
    const std::string id = split.empty() ? std::string() : split[0];
    const size_t at = id.find('@');
    expectName = Trimmed(id.substr(0, at));
    if (at != std::string::npos) {
      const std::string number = Trimmed(id.substr(at + 1));
      if (!number.empty() && number.size() < 9 && number.find_first_not_of("0123456789") == std::string::npos)
        expectNumber = std::stoi(number);
    }
    std::vector<std::pair<std::string, std::string>> expectParams;
    for (size_t i = 1; i < split.size(); ++i) {
      const size_t eq = split[i].find('=');
      if (eq == std::string::npos)
        continue;
      const std::string value = Trimmed(split[i].substr(eq + 1));
      if (value.empty() || value.front() != '"' || value.back() != '"')
        continue;
      expectParams.emplace_back(Trimmed(split[i].substr(0, eq)),
                                Unescaped(value.size() >= 2 ? value.substr(1, value.size() - 2) : ""));
    }
    TStructuredData sd;
    sd.SetEncodedValue(text);
    ASSERT_EQ(sd.Name(), expectName) << text;
    ASSERT_EQ(sd.EnterpriseNumber(), expectNumber) << text;
    ASSERT_EQ(sd.Count(), static_cast<int>(expectParams.size())) << text;
    for (size_t i = 0; i < expectParams.size(); ++i) {
      ASSERT_EQ(sd.GetParamName(static_cast<int>(i)), expectParams[i].first) << text;
      ASSERT_EQ(sd.GetParamValue(static_cast<int>(i)), expectParams[i].second) << text;
    }

    // The same items as a parameter list: values as stored, without escapes.
    std::string list;
    for (size_t i = 1; i < items.size(); ++i)
      list += (i > 1 ? " " : "") + items[i];
    if (make.Pick(0, 4) == 0)
      list += " ";
    split = HeaderRuleItems(list);
    sd.SetNameValueList(list);
    ASSERT_EQ(sd.Count(), static_cast<int>(split.size())) << list;
    for (size_t i = 0; i < split.size(); ++i) {
      const size_t eq = split[i].find('=');
      std::string value;
      if (eq != std::string::npos)
        for (char c : split[i].substr(eq + 1))
          if (c != '"')
            value += c;
      ASSERT_EQ(sd.GetParamName(static_cast<int>(i)), eq == std::string::npos ? "" : split[i].substr(0, eq))
          << list;
      ASSERT_EQ(sd.GetParamValue(static_cast<int>(i)), value) << list;
    }
  }
}

TEST_F(SyslogPartsTest, StructuredDataList) {
  TStructuredDataList list;
  EXPECT_EQ(list.EncodedData(), "-");
  struct Case {
    const char *Text;
    std::vector<const char *> Elements;
  } cases[] = {
      {"-", {}},
      {"", {}},
      {R"([a x="1"][b@2 y="2"])", {R"([a x="1"])", R"([b@2 y="2"])"}},
      {R"( [a x="1"] )", {R"([a x="1"])"}},
      // An escaped ']' followed by '[' inside a value does not split.
      {R"([a x="p\][q"][b])", {R"([a x="p\][q"])", "[b]"}},
      {R"([a x="1"][garbage][])", {R"([a x="1"])", "[garbage]", "[]"}},
  };
  for (const auto &c : cases) {
    list.SetEncodedData(c.Text);
    ASSERT_EQ(list.Count(), static_cast<int>(c.Elements.size())) << c.Text;
    for (size_t i = 0; i < c.Elements.size(); ++i)
      EXPECT_EQ(list[static_cast<int>(i)].EncodedValue(), c.Elements[i]) << c.Text;
  }
  list.SetEncodedData(R"([a x="p\][q"][b])");
  EXPECT_EQ(list[0].GetParamValue(0), "p][q");
  TStructuredDataList copy(&list);
  list[0].SetName("changed");
  EXPECT_EQ(copy.EncodedData(), R"([a x="p\][q"][b])");
  EXPECT_THROW(copy.GetStructuredData(2), EListError);
}

// RFC 5424 STRUCTURED-DATA, read by its grammar alone: "-", or SD-ELEMENTs,
// each '[' SD-ID *(' ' PARAM-NAME '="' PARAM-VALUE '"') ']', where the names are
// SD-NAMEs and a value holds '"', '\' and ']' only escaped by a backslash.
bool IsRfc5424StructuredData(std::string_view AText) {
  if (AText == "-")
    return true;
  size_t p = 0;
  auto name = [&] {
    const size_t start = p;
    while (p < AText.size()) {
      const auto c = static_cast<unsigned char>(AText[p]);
      if (c < 33 || c > 126 || c == '=' || c == ']' || c == '"')
        break;
      ++p;
    }
    return p > start && p - start <= 32;
  };
  if (AText.empty())
    return false;
  while (p < AText.size()) {
    if (AText[p++] != '[' || !name())
      return false;
    while (p < AText.size() && AText[p] == ' ') {
      ++p;
      if (!name() || AText.substr(p, 2) != "=\"")
        return false;
      for (p += 2; p < AText.size() && AText[p] != '"'; ++p) {
        if (AText[p] == ']')
          return false;
        if (AText[p] == '\\' && p + 1 < AText.size() &&
            std::string_view("\"\\]").find(AText[p + 1]) != std::string_view::npos)
          ++p;
      }
      if (p++ >= AText.size())
        return false;
    }
    if (p >= AText.size() || AText[p++] != ']')
      return false;
  }
  return true;
}

// Whatever structured data is read, what is written is valid RFC 5424 and reads
// back to the same elements; an element that cannot be written validly is left
// out rather than written in a form a receiver would misread.
TEST_F(SyslogPartsTest, StructuredDataIsWrittenOnlyValidAndReadsBackTheSame) {
  struct Case {
    const char *Text;
    const char *Written;
  } cases[] = {
      {R"(["2 y])", "-"}, // a quoted SD-ID with a blank
      {R"([a x="p°\][q"]["2 yba=][timeQualuity])", R"([a x="p°\][q"][timeQualuity])"},
      {R"([a x="1"][b@2 y="2"])", R"([a x="1"][b@2 y="2"])"},
      {R"([a x="say \"hi\" now" y="c:\\dir" z="p\] q"])", R"([a x="say \"hi\" now" y="c:\\dir" z="p\] q"])"},
      {R"([a x="v w"])", R"([a x="v w"])"},
      {R"([a@x y="1"])", R"([a y="1"])"}, // not an enterprise number
      {R"([a b="1" ="2"])", "-"},         // a parameter without a name
      {R"([abcdefghijklmnopqrstuvwxyz012345 x="1"][abcdefghijklmnopqrstuvwxyz0123456])",
       R"([abcdefghijklmnopqrstuvwxyz012345 x="1"])"}, // 32 characters at most
      {R"([a\ x="1"][b])", R"([a\ x="1"][b])"},        // a backslash is part of an SD-NAME
      {R"([x\y b="2"])", R"([x\y b="2"])"},
      {R"([x\][y\ a\="1"] )", R"([x\][y\ a\="1"])"}, // escapes only inside a value
      {"[]", "-"},
      {R"([a x="1"][bad id][c])", R"([a x="1"][bad][c])"},
      {"[a\x01z x=\"1\"][b]", "[b]"},
      {R"(["a" x="1"])", R"([a x="1"])"},
      {R"(["a b" x="1"][c@32473 d="e"])", R"([c@32473 d="e"])"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    TStructuredDataList list;
    list.SetEncodedData(c.Text);
    const std::string written = list.EncodedData();
    EXPECT_EQ(written, c.Written);
    EXPECT_TRUE(IsRfc5424StructuredData(written)) << written;
    TStructuredDataList again;
    again.SetEncodedData(written);
    EXPECT_EQ(again.EncodedData(), written);
    // The same on the wire of a message, and through its JSON form.
    TIETFSysLogMessage message;
    message.StructuredData().SetEncodedData(c.Text);
    message.SetMessageContent("text");
    const std::string wire = message.EncodedMessage();
    TIETFSysLogMessage back;
    back.SetEncodedMessage(wire);
    EXPECT_EQ(back.StructuredData().EncodedData(), written) << wire;
    EXPECT_EQ(back.MessageContent(), "text");
    TIETFSysLogMessage fromJSON;
    fromJSON.SetAsJSONString(message.AsJSONString());
    EXPECT_EQ(fromJSON.StructuredData().EncodedData(), written);
  }
}

// Elements built field by field (an editor, a message file) are checked the same
// way: the ID and every parameter name must be SD-NAMEs. The reason names the
// element by its place in the list and what is wrong with it.
TEST_F(SyslogPartsTest, StructuredDataElementsThatAreNotValidAreLeftOutOfTheText) {
  const std::string noName = "\", which is no SD-NAME";
  struct Case {
    const char *Name;
    int EnterpriseNumber;
    const char *ParamName;
    std::string Fault;
  } cases[] = {
      {"exampleSDID", 32473, "iut", ""},
      {"timeQuality", -1, "tzKnown", ""},
      {"weird id]x", -1, "a", "element 1 has the SD-ID \"weird id]x" + noName},
      {"a@b", -1, "a", "element 1 has the SD-ID \"a@b" + noName},
      {"", -1, "a", "element 1 has an empty SD-ID"},
      {"a", -1, "", "element 1 (a) has a parameter with an empty name"},
      {"a", -1, "x=y", "element 1 (a) has the parameter name \"x=y" + noName},
      {"a", -1, "x\"", "element 1 (a) has the parameter name \"x\"" + noName},
      {"a", 7, "b c", "element 1 (a@7) has the parameter name \"b c" + noName},
      {"abcdefghijklmnopqrstuvwxyz01", 1234, "a", // the ID is 33 characters long
       "element 1 has the SD-ID \"abcdefghijklmnopqrstuvwxyz01@1234" + noName},
      {"abcdefghijklmnopqrstuvwxyz0", 1234, "a", ""},
      {"a", -1, "caf\xc3\xa9", "element 1 (a) has the parameter name \"caf\xc3\xa9" + noName},
      {"x\\y", -1, "a\\", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name + std::string(" / ") + c.ParamName);
    auto element = std::make_unique<TStructuredData>();
    element->SetName(c.Name);
    element->SetEnterpriseNumber(c.EnterpriseNumber);
    element->AddDataPair(c.ParamName, "v");
    const bool valid = c.Fault.empty();
    EXPECT_EQ(element->IsValid(), valid);
    TStructuredDataList list;
    list.Add(std::move(element));
    auto good = std::make_unique<TStructuredData>();
    good->SetName("ok");
    list.Add(std::move(good));
    EXPECT_EQ(StructuredDataFault(list), c.Fault);
    const std::string written = list.EncodedData();
    EXPECT_EQ(written, valid ? list[0].EncodedValue() + "[ok]" : std::string("[ok]"));
    EXPECT_TRUE(IsRfc5424StructuredData(written)) << written;
  }
  EXPECT_EQ(StructuredDataFault(TStructuredDataList()), "");
  EXPECT_TRUE(TStructuredData::IsSDName("a@32473"));
  EXPECT_TRUE(TStructuredData::IsSDName("a\\"));
}

// Every value comes back exactly as it was given, escapes and all.
TEST_F(SyslogPartsTest, StructuredDataValuesSurviveTheirEscapes) {
  const char *values[] = {
      "",   "\\",     "\"",      "]",     "\\]",    "\\\\]",    "\\\"", "a\\", "say \"hi\" now",
      "[q", "p\\][q", "\\\\\"]", " lead", "trail ", "c:\\dir\\"};
  for (const char *value : values) {
    TStructuredData element;
    element.SetName("x");
    element.AddDataPair("v", value);
    TStructuredDataList list;
    list.Add(std::make_unique<TStructuredData>(element));
    list.Add(std::make_unique<TStructuredData>(element));
    const std::string written = list.EncodedData();
    EXPECT_TRUE(IsRfc5424StructuredData(written)) << written;
    TStructuredDataList back;
    back.SetEncodedData(written);
    ASSERT_EQ(back.Count(), 2) << written;
    EXPECT_EQ(back[1].GetParamValue(0), value) << written;
  }
}

TEST_F(SyslogPartsTest, DestinationCopies) {
  TDestinationHost d("n", "h", 514);
  TDestinationHost copy(&d);
  EXPECT_EQ(copy.Name(), "n");
  EXPECT_EQ(copy.Port(), 514);
  TDestinationHost none(static_cast<const TDestinationHost *>(nullptr));
  EXPECT_EQ(none.Host(), "");
  EXPECT_EQ(none.Port(), 0);
}

TEST_F(SyslogPartsTest, RecordTimeStampTexts) {
  EXPECT_EQ(DateTimeToRecordString(EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)), "2023-02-10 09:05:07.042");
  EXPECT_EQ(DateTimeToRecordString(-2.0), "1899-12-28 00:00:00.000");
  EXPECT_EQ(DateTimeToRecordString(EncodeDateTime(999, 12, 31, 23, 59, 59, 999)), "0999-12-31 23:59:59.999");
  EXPECT_EQ(DateTimeToISOString(EncodeDateTime(2023, 2, 10, 23, 30, 0, 5), TTimeSpan::FromMinutes(45)),
            "2023-02-11T00:15:00.005+00:45");
  struct Case {
    const char *Text;
    bool Reads;
    TDateTime Value;
  } cases[] = {
      {"2023-02-10 09:05:07.042", true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      {"2023/02/10T09-05-07,042", true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      // Positions count characters: a two-byte separator moves no field.
      {"2023\xC3\xA9"
       "02\xC3\xA9"
       "10 09:05:07.042",
       true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      {"2023-02-10 09:05:07\xC3\xA9"
       "042",
       true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      {"2023-02-10 09:05:07.04\xC3\xA9", false, 0},
      {"1899-12-28 00:00:00.000", true, -2.0},
      {"2023-13-10 09:05:07.042", true, NotSetTimeStamp},
      {"2023-02-10 09:05:07", false, 0},
      {"2023-02-10 09:x5:07.042", false, 0},
      {"", false, 0},
      {"\xC3\xA9", false, 0},
  };
  for (const auto &c : cases) {
    auto value = RecordStringToDateTime(c.Text);
    ASSERT_EQ(value.has_value(), c.Reads) << c.Text;
    if (c.Reads) {
      EXPECT_EQ(DateTimeToMSecs(*value), DateTimeToMSecs(c.Value)) << c.Text;
    }
  }
}

} // namespace
