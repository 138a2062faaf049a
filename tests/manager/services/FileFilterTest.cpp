// The choosers' filters: English exactly as written, another language with
// each description translated and every pattern kept.
#include "manager/services/FileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, EnglishStaysAsWrittenAndOtherLanguagesKeepThePatterns) {
  for (const char *filter : {MessageOpenFilter, MessageSaveFilter, JsonFilter, LogFilter})
    EXPECT_EQ(FileFilter(1, filter), filter);
  EXPECT_EQ(FileFilter(2, MessageOpenFilter),
            "XML-Dateien (*.xml)|*.xml|JSON-Dateien (*.json)|*.json|BSD-Syslog-Dateien (*.bsd)|*.bsd|"
            "IETF-Dateien (*.ietf)|*.ietf|Textdateien|*.txt|Alle Dateien (*.*)|*.*");
  EXPECT_EQ(FileFilter(3, JsonFilter).find("Files"), std::string::npos) << FileFilter(3, JsonFilter);
  // A label the table does not know stays as it is.
  EXPECT_EQ(FileFilter(2, "Key Files (*.pem)|*.pem"), "Key Files (*.pem)|*.pem");
}

} // namespace
