// Paths and arguments with Chinese characters and spaces pass through the
// platform layer unchanged: on Windows every one crosses the UTF-8/UTF-16
// boundary, and a lossy conversion would create a file of another name.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/sandbox.h"
#include "platform/atomic_file.h"
#include "platform/dir_lock.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

const std::u8string kDirName = u8"服务器 一号";
const std::u8string kFileName = u8"配置 文件.json";

std::string utf8(const std::u8string& s) { return std::string(s.begin(), s.end()); }

// The names the file system holds in `dir`, read back as UTF-8.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dir)))
    names.push_back(utf8(entry.path().filename().u8string()));
  return names;
}

}  // namespace

TEST(UnicodePaths, FilesLocksAndChildrenKeepTheChineseNames) {
  testing_support::Sandbox box;
  const std::string dir = joinPath(box.path(), utf8(kDirName));
  std::filesystem::create_directories(dir);
  EXPECT_EQ(namesIn(box.path()), std::vector<std::string>{utf8(kDirName)});

  const std::string file = joinPath(dir, utf8(kFileName));
  ASSERT_TRUE(writeFileAtomic(file, "内容"));
  auto back = readFile(file);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, "内容");

  auto lock = platform::lockDirectory(dir);
  ASSERT_TRUE(lock) << lock.error().message;
  auto second = platform::lockDirectory(dir);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "数据目录已被另一个 Kestrelix 使用: " + dir);

  platform::SpawnSpec spec;
  spec.program = KSX_FAKE_CHILD;
  spec.args = {"pwd"};
  spec.workDir = dir;
  auto pwd = platform::run(spec);
  ASSERT_TRUE(pwd) << pwd.error().message;
  EXPECT_EQ(pwd->output, dir + "\n");

  spec.args = {"echo", utf8(kFileName)};
  auto echo = platform::run(spec);
  ASSERT_TRUE(echo) << echo.error().message;
  EXPECT_EQ(echo->output, utf8(kFileName) + "\n");
}
