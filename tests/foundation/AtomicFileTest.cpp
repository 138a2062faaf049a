/*
 * Checks whole-file reading and atomic replacement on real files in a scratch folder. A
 * replacement must leave either the complete new file with the requested mode or, on failure, no
 * change. The cleanup of unfinished writes is tested against names that nearly match, because it
 * deletes files beside the target.
 */
#include "foundation/platform/AtomicFile.h"
#include "foundation/platform/FileBytes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

using namespace testsupport;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesTheFileWithItsModeAndLeavesNoTemporaryBehind) {
  TempDir dir;
  const std::string file = (dir / "settings.xml").string();
  // The old text is longer than the new, so writing over it in place without truncating would
  // leave a tail behind.
  WriteFileBytes(file, "old contents that are longer");
  atomicfile::WriteFileAtomically(file, "new", 0600);
  EXPECT_EQ(ReadWholeFile(file), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir.path()))
    ++entries;
  // One entry means that the target is all that is left and the temporary file is gone.
  EXPECT_EQ(entries, 1u);
}

TEST(AtomicFile, AFailedWriteNamesTheFileAndChangesNothing) {
  TempDir dir;
  const std::string missing = (dir / "no-such-folder" / "x.xml").string();
  try {
    atomicfile::WriteFileAtomically(missing, "x", 0644);
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(FileBytes, ReadsEveryByteAndRefusesWhatIsNoFile) {
  TempDir dir;
  const std::string bytes("a\0b\r\n\xFF", 6);
  WriteFileBytes(dir / "f.bin", bytes);
  EXPECT_EQ(ReadWholeFile((dir / "f.bin").string()), bytes);
  EXPECT_THROW(ReadWholeFile((dir / "missing").string()), std::runtime_error);
  // On Linux a directory can be opened for reading and fails only when read, so a check of the
  // open alone would miss this case.
  EXPECT_THROW(ReadWholeFile(dir.str()), std::runtime_error);
}

// A write killed before its rename leaves its temporary file; only such files
// of the one target are removed, never a neighbour that merely looks alike.
TEST(AtomicFile, UnfinishedWritesOfTheFileAreRemovedAndNothingElse) {
  TempDir dir;
  const std::string file = (dir / "SvcConfig.xml").string();
  WriteFileBytes(file, "kept");
  // Only a dot, the target's name, another dot and exactly six letters or digits match; five,
  // seven or a hyphen do not.
  const struct {
    const char *Name;
    bool Removed;
  } cases[] = {
      {".SvcConfig.xml.Ab3xYz", true},   {".SvcConfig.xml.000000", true},  {".SvcConfig.xml.Ab3xY", false},
      {".SvcConfig.xml.Ab3xYz1", false}, {".SvcConfig.xml.Ab-xYz", false}, {"SvcConfig.xml.Ab3xYz", false},
      {".Other.xml.Ab3xYz", false},      {".SvcConfig.xml", false},
  };
  for (const auto &c : cases)
    WriteFileBytes(dir / c.Name, "x");
  // "folder" and "Link00" are six characters long, so these names do match, and only their being
  // no regular files keeps them.
  fs::create_directory(dir / ".SvcConfig.xml.folder");
  fs::create_directory_symlink(dir.path(), dir / ".SvcConfig.xml.Link00");

  EXPECT_EQ(atomicfile::RemoveUnfinishedWrites(file), 2);
  for (const auto &c : cases)
    EXPECT_EQ(fs::exists(dir / c.Name), !c.Removed) << c.Name;
  EXPECT_EQ(ReadWholeFile(file), "kept");
  EXPECT_TRUE(fs::is_directory(dir / ".SvcConfig.xml.folder"));
  EXPECT_TRUE(fs::is_symlink(dir / ".SvcConfig.xml.Link00"));
  // A folder that does not exist counts as nothing to remove, not as an error.
  EXPECT_EQ(atomicfile::RemoveUnfinishedWrites((dir / "missing" / "x.xml").string()), 0);
}
