/*
 * Runs EscapeMarkup over a table of places and control flags, comparing whole results.
 */
#include "foundation/MarkupEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MarkupEscape, EntitiesByPlace) {
  const struct {
    std::string Text;
    TMarkupPlace Place;
    // With true, tab and carriage return become numeric references, and in an attribute the line
    // feed does too; DEL and UTF-8 bytes pass unchanged.
    bool Controls;
    std::string Escaped;
  } cases[] = {
      {"<a & b>", TMarkupPlace::Text, false, "&lt;a &amp; b&gt;"},
      {"say \"hi\"\t\r\n", TMarkupPlace::Text, false, "say \"hi\"\t\r\n"},
      {"say \"hi\"\t\r\n", TMarkupPlace::Text, true, "say \"hi\"&#9;&#13;\n"},
      {"say \"hi\"\t\r\n", TMarkupPlace::Attribute, true, "say &quot;hi&quot;&#9;&#13;&#10;"},
      {"Gr\xC3\xBC\xC3\x9F\x7f", TMarkupPlace::Attribute, true, "Gr\xC3\xBC\xC3\x9F\x7f"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EscapeMarkup(c.Text, c.Place, c.Controls), c.Escaped) << c.Text;
}

} // namespace
