/*
 * Checks how the cron index is read from and written to XML, and what a cron thread does with it
 * when constructed. The list tests feed fixtures or one-job documents to TCronJobList and compare
 * the resulting batch settings, error texts and written XML. The thread tests build their folders
 * in a temporary directory, because constructing a TCronThread already creates the folder and
 * loads the index. The last test covers only how the default path is put together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "BatchTestSupport.h"
#include "TestSupport.h"
#include "engine/batches/CronJob.h"
#include "engine/batches/CronThread.h"
#include "model/EnginePaths.h"

namespace {

std::string Fixture(const std::string &AName) { return std::string(QUENDREL_FIXTURES) + "/" + AName; }

// The attributes are pasted in as they are, so a caller must pass text that is already quoted and
// escaped for XML.
std::string JobXml(const std::string &AAttributes) {
  return "<?xml version=\"1.0\"?><Root><CronJobs><CronJob " + AAttributes + "/></CronJobs></Root>";
}

} // namespace

TEST(CronJobListTest, ReadsJobsBelowTheRootElementWithTheirDefaults) {
  TCronJobList list;
  list.LoadFromFile(Fixture("CronIndexNested.xml"));
  ASSERT_EQ(list.Count(), 2u);

  // The file name belongs to the job itself, while everything else checked here sits in its batch
  // settings. These references are not used after the second load below, which changes the list.
  const TCronJob &full = list.Jobs(0);
  const TBatchSettings &s = full.BatchSettings();
  EXPECT_EQ(s.BatchName(), "Nightly");
  EXPECT_EQ(full.BatchFileName(), "/data/Cron/Nightly.xml");
  ASSERT_TRUE(s.HasStartTime());
  EXPECT_EQ(s.BatchStartTimeText(), "20230305140709");
  EXPECT_EQ(s.BatchRepeatUnit(), 2);
  EXPECT_EQ(s.BatchRepeatInterval(), 7);
  EXPECT_EQ(s.MessageInterval(), 3);
  EXPECT_TRUE(s.RandomizeMessageInterval());
  EXPECT_FALSE(s.RandomizeMessageOrder()) << "\"false\"";
  EXPECT_EQ(s.ReceiverSendPattern(), 2);
  EXPECT_EQ(s.Framing(), 1);
  EXPECT_EQ(s.ReceiverCount(), 0) << "receivers are not read";

  // Any element name gives a job; missing attributes take the reader's defaults.
  const TBatchSettings &sparse = list.Jobs(1).BatchSettings();
  EXPECT_EQ(sparse.BatchName(), "Sparse");
  EXPECT_FALSE(sparse.HasStartTime());
  EXPECT_EQ(sparse.BatchRepeatUnit(), 1);
  EXPECT_EQ(sparse.BatchRepeatInterval(), 1);
  EXPECT_EQ(sparse.MessageInterval(), 10);
  EXPECT_TRUE(sparse.RandomizeMessageOrder());
  EXPECT_EQ(sparse.ReceiverSendPattern(), 0);

  // Loading appends.
  list.LoadFromFile(Fixture("CronIndexNested.xml"));
  EXPECT_EQ(list.Count(), 4u);
}

// Each accepted row names only the attributes it tests; the other columns hold the defaults 1, 1,
// 10 and 0. The last two rows show that numbers are stored without a check of their meaning: a
// negative interval, both ends of the 32-bit range and a leading plus sign all pass.
TEST(CronJobListTest, AttributeValueRules) {
  struct TCase {
    const char *Attributes;
    bool RandomOrder;
    int32_t Unit, Interval, MsgInterval, Pattern;
  } cases[] = {
      {"RandomizeMsgOrder=\"TRUE\"", true, 1, 1, 10, 0},
      {"RandomizeMsgOrder=\"true\"", true, 1, 1, 10, 0},
      {"RandomizeMsgOrder=\"t\"", true, 1, 1, 10, 0},
      {"RandomizeMsgOrder=\"1\"", true, 1, 1, 10, 0},
      {"RandomizeMsgOrder=\"False\"", false, 1, 1, 10, 0},
      {"RandomizeMsgOrder=\"0\"", false, 1, 1, 10, 0},
      {"RepeatUnit=\"0\" RepeatInterval=\"-1\" MsgInterval=\"0\" ReceiverSendPattern=\"1\"", false, 0, -1, 0,
       1},
      {"RepeatUnit=\"5\" RepeatInterval=\"2147483647\" MsgInterval=\"-2147483648\" "
       "ReceiverSendPattern=\"+2\"",
       false, 5, 2147483647, std::numeric_limits<int32_t>::min(), 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Attributes);
    TCronJobList list;
    list.FromXMLText(JobXml(c.Attributes));
    ASSERT_EQ(list.Count(), 1u);
    const TBatchSettings &s = list.Jobs(0).BatchSettings();
    EXPECT_EQ(s.RandomizeMessageOrder(), c.RandomOrder);
    EXPECT_EQ(s.BatchRepeatUnit(), c.Unit);
    EXPECT_EQ(s.BatchRepeatInterval(), c.Interval);
    EXPECT_EQ(s.MessageInterval(), c.MsgInterval);
    EXPECT_EQ(s.ReceiverSendPattern(), c.Pattern);
  }
  // A number or flag that does not read as what its attribute holds stops the
  // load, naming the batch, the attribute and the value: a default in its place
  // would keep another saved batch than the one written.
  const std::string number = " is not a whole number from -2147483648 to 2147483647";
  // Both endings are shared by the rows below, which pair an attribute with the exact reason
  // expected. Framing uses 2147483648, one above the largest accepted number, so it must be
  // refused rather than wrap round.
  const std::string flag = " is not a flag (T, True, 1, F, False or 0)";
  const struct {
    std::string Attribute, Reason;
  } refused[] = {
      {"RepeatUnit=\"x\"", "RepeatUnit \"x\"" + number},
      {"RepeatInterval=\"\"", "RepeatInterval \"\"" + number},
      {"MsgInterval=\"2.5\"", "MsgInterval \"2.5\"" + number},
      {"ReceiverSendPattern=\"one\"", "ReceiverSendPattern \"one\"" + number},
      {"Framing=\"2147483648\"", "Framing \"2147483648\"" + number},
      {"RandomizeMsgInterval=\"yes\"", "RandomizeMsgInterval \"yes\"" + flag},
      {"RandomizeMsgOrder=\"no\"", "RandomizeMsgOrder \"no\"" + flag},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.Attribute);
    TCronJobList list;
    try {
      // The name is given first so that the message can be checked for it: RepeatUnit "x" must end
      // as: Batch Weekly: RepeatUnit "x" is not a whole number, and so on.
      list.FromXMLText(JobXml("Name=\"Weekly\" " + c.Attribute));
      // Reached only if the bad value was accepted; without it a load that raises nothing would
      // skip the check of the message.
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), "Batch Weekly: " + c.Reason);
    }
    // The refused job must not stay behind half read.
    EXPECT_EQ(list.Count(), 0u);
  }
}

TEST(CronJobListTest, BadDocumentsRaise) {
  const char *bad[] = {
      "<Root><CronJobs>",                                    // not well-formed
      "",                                                    // empty
      "<!DOCTYPE x [<!ENTITY e \"boom\">]><Root>&e;</Root>", // no DTDs
  };
  for (const char *text : bad) {
    // A new list for each text keeps one failed load from affecting the next.
    TCronJobList list;
    EXPECT_ANY_THROW(list.FromXMLText(text)) << text;
  }
  // A malformed index says where, as the other XML files do.
  try {
    TCronJobList list;
    list.FromXMLText("<Root>\n  <CronJobs>\n    <CronJob Name=\"x\"\n</Root>");
    ADD_FAILURE() << "no error";
  } catch (const std::exception &e) {
    EXPECT_NE(std::string(e.what()).find("XML parse error at line 4, column "), std::string::npos)
        << e.what();
  }
  // A start time with an unknown month or a letter in a number names the batch.
  for (const char *start : {"2023-XYZ-10 12:34:56", "2023-FEB-1O 12:34:56"}) {
    TCronJobList list;
    try {
      // The second value has a capital letter O where the zero of day 10 belongs, so a reader that
      // stopped quietly at the first non-digit would take it for day 1.
      list.FromXMLText(JobXml(std::string("StartTime=\"") + start + "\""));
      ADD_FAILURE() << start;
    } catch (const std::exception &e) {
      EXPECT_NE(
          std::string(e.what()).find(std::string("StartTime \"") + start + "\" is not a date and time: "),
          std::string::npos)
          << e.what();
    }
  }
  // A document without "CronJobs" holds no jobs.
  TCronJobList list;
  // The CronJob element here sits under Other, so this also shows that jobs are not collected from
  // just anywhere in the document.
  list.FromXMLText("<Root><Other><CronJob Name=\"x\"/></Other></Root>");
  EXPECT_EQ(list.Count(), 0u);
}

TEST(CronJobListTest, WritesTheIndexFormatAndReadsItBack) {
  TCronJobList list;
  auto job = std::make_unique<TCronJob>();
  job->SetBatchFileName("/data/Cron/Weekly.xml");
  TBatchSettings &s = job->BatchSettings();
  // The ampersand and angle brackets make the name fail unless the writer escapes it and the
  // reader undoes that.
  s.SetBatchName("Weekly & <more>");
  s.SetBatchStartTime(EncodeDateTime(2023, 3, 5, 14, 7, 9, 0));
  s.SetBatchRepeatUnit(2);
  s.SetBatchRepeatInterval(7);
  s.SetMessageInterval(4);
  s.SetRandomizeMessageInterval(true);
  s.SetReceiverSendPattern(1);
  s.SetFraming(1);
  list.Add(std::move(job));
  // A job without a start time has to survive the round trip without gaining one.
  auto plain = std::make_unique<TCronJob>();
  plain->BatchSettings().SetBatchName("NoStart");
  list.Add(std::move(plain));

  const std::string text = list.ToXMLText();
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // text begins with the declaration.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
  // One long match fixes the attribute order, the indentation, the "True" and "False" spelling and
  // the empty Receivers element, so any change in the written layout shows up here.
  EXPECT_NE(text.find("<CronJobs>\n  <CronJob Name=\"Weekly &amp; &lt;more&gt;\" "
                      "BatchFileName=\"/data/Cron/Weekly.xml\" StartTime=\"2023-Mar-05 14:07:09\" "
                      "RepeatUnit=\"2\" RepeatInterval=\"7\" MsgInterval=\"4\" RandomizeMsgInterval=\"True\" "
                      "RandomizeMsgOrder=\"False\" ReceiverSendPattern=\"1\" Framing=\"1\">\n"
                      "    <Receivers />\n  </CronJob>"),
            std::string::npos)
      << text;

  // The written index (with "CronJobs" as its root) loads back.
  testsupport::TempDir dir;
  // The test does not create "deeper" or "Cron" itself, so saving has to make the missing folders.
  const std::string file = (dir / "deeper" / "Cron" / "CronIndex.xml").string();
  list.SaveToFile(file);
  TCronJobList again;
  again.LoadFromFile(file);
  ASSERT_EQ(again.Count(), 2u);
  const TBatchSettings &r = again.Jobs(0).BatchSettings();
  EXPECT_EQ(r.BatchName(), "Weekly & <more>");
  EXPECT_EQ(again.Jobs(0).BatchFileName(), "/data/Cron/Weekly.xml");
  // The same moment has two forms: the index holds "2023-Mar-05 14:07:09", while the settings give
  // it back as 20230305140709.
  EXPECT_EQ(r.BatchStartTimeText(), "20230305140709");
  EXPECT_EQ(r.MessageInterval(), 4);
  EXPECT_TRUE(r.RandomizeMessageInterval());
  EXPECT_EQ(r.ReceiverSendPattern(), 1);
  EXPECT_EQ(r.Framing(), 1);
  EXPECT_FALSE(again.Jobs(1).BatchSettings().HasStartTime());
  // Comparing the whole text also covers the fields not checked one by one, including those of the
  // second job.
  EXPECT_EQ(again.ToXMLText(), text);
}

TEST(CronJobListTest, StartTimeTextUsesEnglishMonthsWhateverTheLocale) {
  const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The 600 milliseconds must be cut off, not rounded: 03:04:05.600 is written as 03:04:05. The
  // table starts at 0, so month 3 takes entry 2, "Mar".
  for (int month = 1; month <= 12; ++month)
    EXPECT_EQ(CronStartTimeText(EncodeDateTime(2024, month, 9, 3, 4, 5, 600)),
              std::string("2024-") + months[month - 1] + "-09 03:04:05");
}

TEST(CronThreadTest, MissingFolderIsCreatedAndNoJobIsLoaded) {
  TLogCapture log;
  testsupport::TempDir dir;
  // Neither Svc nor Cron exists yet, so the constructor must create more than one level.
  const std::filesystem::path index = dir / "Svc" / "Cron" / "CronIndex.xml";
  TCronThread thread(index.string());
  EXPECT_TRUE(std::filesystem::is_directory(index.parent_path()));
  EXPECT_EQ(thread.JobFolder(), index.parent_path().string());
  EXPECT_EQ(thread.List().Count(), 0u);
  // Its body ends at once; a waiting stop returns.
  EXPECT_TRUE(thread.ThreadStart());
  EXPECT_TRUE(thread.ThreadStop(true, INFINITE_WAIT));
}

TEST(CronThreadTest, LoadsAnExistingIndex) {
  testsupport::TempDir dir;
  // copy_file does not create folders, so this has to come first.
  std::filesystem::create_directories(dir / "Cron");
  std::filesystem::copy_file(Fixture("CronIndexNested.xml"), dir / "Cron" / "CronIndex.xml");
  TCronThread thread((dir / "Cron" / "CronIndex.xml").string());
  // The thread is never started here, so the two jobs can only come from the constructor.
  EXPECT_EQ(thread.List().Count(), 2u);
}

TEST(CronThreadTest, FolderThatCannotBeCreatedIsLoggedAndTheThreadIsMadeAnyway) {
  TLogCapture log;
  // Empties the capture so that the line found below comes from this test.
  log.Clear();
  testsupport::TempDir dir;
  // A file where the folder should be.
  testsupport::WriteFileBytes(dir / "Cron", "not a folder");
  const std::string folder = (dir / "Cron").string();
  TCronThread thread(folder + "/CronIndex.xml");
  EXPECT_EQ(thread.List().Count(), 0u);
  // The match stops after the full stop and space, leaving whatever detail follows in the log line
  // unchecked.
  EXPECT_TRUE(log.HasLineContaining("Unable to create Cron Job Folder " + folder + ". ")) << folder;
}

TEST(CronThreadTest, DefaultIndexLivesUnderTheDataFolder) {
  // Set before the call, since the expected path begins with this value. Only the name is
  // compared; no such folder needs to exist.
  testsupport::ScopedEnv data("QUENDREL_DATA_DIR", std::string("/srv/qdata"));
  EXPECT_EQ(DefaultCronIndexFileName(), "/srv/qdata/Velquist/Quendrel/Svc/Cron/CronIndex.xml");
}
