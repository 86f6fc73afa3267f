// Paths and arguments with Chinese characters and spaces pass through the
// platform layer unchanged: on Windows every one crosses the UTF-8/UTF-16
// boundary, and a lossy conversion would create a file of another name.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/build_paths.h"
#include "fixtures/sandbox.h"
#include "platform/atomic_file.h"
#include "platform/dir_lock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/utf8_path.h"

namespace {

// The names mix Chinese with a space, so both quoting and the UTF-8 conversion are exercised.
const std::string kDirName = "服务器 一号";
const std::string kFileName = "配置 文件.json";

}  // namespace

TEST(UnicodePaths, FilesLocksAndChildrenKeepTheChineseNames) {
  testing_support::Sandbox box;
  const std::string dir = platform::joinPath(box.path(), kDirName);
  ASSERT_TRUE(std::filesystem::create_directory(platform::pathFromUtf8(dir)));
  // The listing must return the name byte for byte. A lossy conversion would show another name
  // here.
  EXPECT_EQ(box.list(), std::vector<std::string>{kDirName});
  // Converting to a native path and back is the identity on this name.
  EXPECT_EQ(platform::utf8FromPath(platform::pathFromUtf8(dir)), dir);

  const std::string file = platform::joinPath(dir, kFileName);
  ASSERT_TRUE(platform::writeFileAtomic(file, "内容"));
  EXPECT_EQ(box.list(kDirName), std::vector<std::string>{kFileName});
  auto back = platform::readFile(file);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, "内容");
  // The C stdio opener must also reach the file under its Chinese name.
  std::FILE* opened = platform::openForReading(file);
  ASSERT_NE(opened, nullptr);
  std::fclose(opened);

  auto lock = platform::lockDirectory(dir);
  ASSERT_TRUE(lock) << lock.error().message;
  // The second lock comes from this same process and is still refused. The message quotes the path
  // unchanged.
  auto second = platform::lockDirectory(dir);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "数据目录已被另一个 Kestrelix 使用: " + dir);

  platform::SpawnSpec spec;
  spec.program = testing_support::kFakeChildProgram;
  spec.args = {"pwd"};
  spec.workDir = dir;
  // The child starts in the Chinese-named directory and prints it as its working directory.
  auto pwd = platform::run(spec);
  ASSERT_TRUE(pwd) << pwd.error().message;
  EXPECT_EQ(pwd->output, dir + "\n");

  spec.args = {"echo", kFileName};
  // A Chinese argument with a space reaches the child as one unchanged argument.
  auto echo = platform::run(spec);
  ASSERT_TRUE(echo) << echo.error().message;
  EXPECT_EQ(echo->output, kFileName + "\n");
}
