#include "platform/dir_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include "fixtures/build_paths.h"
#include "fixtures/child_lines.h"
#include "fixtures/sandbox.h"
#include "platform/process.h"

namespace {

using testing_support::readLine;
using testing_support::Sandbox;

std::string heldBy(const std::string& dir) { return "数据目录已被另一个 Kestrelix 使用: " + dir; }

// Two opens of the lock file in one program are two holders as well, so a
// second data-directory user inside this process is refused too.
TEST(DirectoryLock, OneHolderUntilItIsReleased) {
  Sandbox box;
  std::optional<platform::DirectoryLock> held;
  {
    auto first = platform::lockDirectory(box.path());
    ASSERT_TRUE(first) << first.error().message;
    held.emplace(std::move(*first));
  }  // the moved-from holder is gone, the lock stays with `held`
  auto second = platform::lockDirectory(box.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, heldBy(box.path()));

  held.reset();
  EXPECT_TRUE(platform::lockDirectory(box.path()));
}

TEST(DirectoryLock, AnotherProgramHoldsItUntilItDies) {
  Sandbox box;
  platform::SpawnSpec lockHolder;
  lockHolder.program = testing_support::kSpawnHolderProgram;
  lockHolder.args = {"lock", box.path()};
  auto holder = platform::spawn(lockHolder);
  ASSERT_TRUE(holder);
  ASSERT_EQ(readLine(**holder), "locked");

  auto r = platform::lockDirectory(box.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, heldBy(box.path()));

  (*holder)->kill();
  (*holder)->wait();
  EXPECT_TRUE(platform::lockDirectory(box.path()));
}

}  // namespace
