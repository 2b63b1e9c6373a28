// The log file: its rotation and what never reaches it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Log.h"
#include "runtime/FileUtils.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

TEST(Log, RotatesBeforePassingItsLimitAndKeepsTwoOlderFiles) {
  TempDir dir;
  {
    // Lines of about 45 bytes: a few fit under the limit, so twenty lines rotate several times.
    TLogWriter log(dir / "state/tavro/tavro.log", false, 200);
    for (int i = 10; i < 30; ++i) log.Write("step " + std::to_string(i));
  }
  const std::string all = dir.Read("state/tavro/tavro.log.2") + dir.Read("state/tavro/tavro.log.1") +
                          dir.Read("state/tavro/tavro.log");
  // The newest lines, in order, with the oldest ones dropped.
  EXPECT_EQ(all.find("] step 10\n"), std::string::npos);
  size_t last = 0;
  for (int i = 29; i >= 20; --i) {
    const size_t at = all.rfind("] step " + std::to_string(i) + "\n");
    ASSERT_NE(at, std::string::npos) << i;
    if (i < 29) {
      EXPECT_LT(at, last) << i;
    }
    last = at;
  }
  for (const char* name : {"tavro.log", "tavro.log.1", "tavro.log.2"})
    EXPECT_LE(dir.Read(std::string("state/tavro/") + name).size(), 200u) << name;
  EXPECT_FALSE(dir.Exists("state/tavro/tavro.log.3"));
}

TEST(Log, MasksUrlCredentialsAndKeepsOneLinePerCall) {
  EXPECT_EQ(LogSafeText("proxy http://alice:s3cret@proxy.example:3128/ for http://host/a@b"),
            "proxy http://***@proxy.example:3128/ for http://host/a@b");
  EXPECT_EQ(LogSafeText("proxy http://alice:p@ss@p:8080"), "proxy http://***@p:8080");
  EXPECT_EQ(LogSafeText("model A\r\nforged line"), "model A  forged line");
  EXPECT_EQ(LogSafeText("\xD6\xD0"), "\xE4\xB8\xAD");  // 中, from code page 936
}

TEST(Log, ShowsFileNamesAsTheyAreOnDisk) {
  // The separators the program builds names with (backslash and slash), and a doubled one,
  // as "/"; a backslash that is the trail byte of a character ("\x95\x5C") stays.
  EXPECT_EQ(LogPath("/opt/tavro/FirmwareBack\\ModelX_3.00.zip"), "/opt/tavro/FirmwareBack/ModelX_3.00.zip");
  EXPECT_EQ(LogPath("/home/u/player\\\\stupdaterapp.exe"), "/home/u/player/stupdaterapp.exe");
  EXPECT_EQ(LogPath("/p/\x95\x5C\\a"), "/p/\x95\x5C/a");
  try {
    ReadFileContent("/nonexistent\\FirmwareBack\\a.zip");
    ADD_FAILURE() << "a missing file was read";
  } catch (const std::exception& e) {
    EXPECT_EQ(LogErrorText(e), "Cannot open file \"/nonexistent/FirmwareBack/a.zip\". No such file or directory");
  }
}

TEST(Log, ALineCutShortByAFullDiskIsEndedBeforeTheNextOne) {
  TempDir dir;
  TLogWriter log(dir / "tavro.log", false);
  log.Write("first");
  const std::string first = dir.Read("tavro.log");
  {
    FileSizeLimit full(first.size() + 10);
    log.Write("second, cut short");
    log.Write("third, not written at all");
  }
  log.Write("fourth");
  const std::string all = dir.Read("tavro.log");
  ASSERT_EQ(all.substr(0, first.size()), first);
  // The ten bytes that fitted, ended; then the fourth line whole, with its time stamp.
  const std::string rest = all.substr(first.size());
  ASSERT_EQ(rest.find('\n'), 10u) << rest;
  EXPECT_EQ(rest.substr(11, 4), first.substr(0, 4)) << rest;
  EXPECT_EQ(rest.substr(rest.size() - 9), "] fourth\n") << rest;
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << rest;
}
