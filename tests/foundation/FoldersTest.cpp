/*
 * Checks on a real temporary directory that folders::CreateFolders and folders::OpenFile give new
 * folders mode 0755 and new files 0600, and leave existing entries as they were. The first test
 * creates under two opposite umasks and compares the modes afterwards. The second puts a plain
 * file where a folder is needed and expects failure through both the error_code and the throwing
 * form.
 */
#include "foundation/platform/Folders.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::FileMode;
using testsupport::ScopedUmask;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// What the program makes has its own modes under any umask; what was there keeps its own.
TEST(FoldersTest, ModesOfWhatIsMadeDoNotFollowTheUmask) {
  TempDir dir;
  fs::create_directories(dir / "kept");
  // 0700 here and 0644 below differ from the modes given to new entries, so a chmod of something
  // that already existed would show.
  fs::permissions(dir / "kept", fs::perms::owner_all);
  WriteFileBytes(dir / "kept" / "old.log", "x");
  fs::permissions(dir / "kept" / "old.log", fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
  {
    ScopedUmask open(0);
    std::error_code ec;
    ASSERT_TRUE(folders::CreateFolders((dir / "a" / "b" / "c").string(), ec)) << ec.message();
    ASSERT_TRUE(folders::CreateFolders((dir / "kept" / "d").string(), ec)) << ec.message();
    for (const auto &file : {dir / "a" / "b" / "c" / "new.log", dir / "kept" / "old.log"}) {
      const int fd = folders::OpenFile(file.string(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC);
      ASSERT_GE(fd, 0) << file;
      ::close(fd);
    }
  }
  {
    // This mask would cut 0755 to 0500 and 0600 to 0400.
    ScopedUmask strict(0277);
    ASSERT_NO_THROW(folders::CreateFolders((dir / "strict").string()));
    // The flags lack O_CREAT and new.log does not exist yet, so OpenFile has to create it by
    // itself.
    const int fd = folders::OpenFile((dir / "strict" / "new.log").string(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  struct {
    fs::path Path;
    int Mode;
  } cases[] = {
      {dir / "a", 0755},
      {dir / "a" / "b", 0755},
      {dir / "a" / "b" / "c", 0755},
      {dir / "a" / "b" / "c" / "new.log", 0600},
      {dir / "kept", 0700},
      {dir / "kept" / "d", 0755},
      {dir / "kept" / "old.log", 0644},
      {dir / "strict", 0755},
      {dir / "strict" / "new.log", 0600},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FileMode(c.Path), c.Mode) << c.Path;
}

TEST(FoldersTest, AFileInTheWayIsAnError) {
  TempDir dir;
  WriteFileBytes(dir / "plain", "not a folder");
  std::error_code ec;
  EXPECT_FALSE(folders::CreateFolders((dir / "plain" / "sub").string(), ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(folders::CreateFolders((dir / "plain").string(), ec));
  EXPECT_TRUE(ec);
  EXPECT_THROW(folders::CreateFolders((dir / "plain" / "sub").string()), std::system_error);
}
