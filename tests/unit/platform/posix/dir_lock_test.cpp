#include "platform/dir_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>

#include "fixtures/sandbox.h"
#include "fixtures/child_lines.h"
#include "platform/process.h"

extern char** environ;

namespace {

using testing_support::Sandbox;

std::string heldBy(const std::string& dir) { return "数据目录已被另一个 Kestrelix 使用: " + dir; }

using testing_support::readLine;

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
  lockHolder.program = KSX_SPAWN_HOLDER;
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

// A program started while the lock is held (a game server) must not keep
// it once this one lets go. posix_spawn returns after the exec, so the
// child has dropped whatever was marked close-on-exec by then.
TEST(DirectoryLock, ChildrenDoNotInheritIt) {
  Sandbox box;
  auto lock = platform::lockDirectory(box.path());
  ASSERT_TRUE(lock);
  pid_t child = 0;
  char sleepName[] = "sleep", seconds[] = "30";
  char* argv[] = {sleepName, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);

  { auto released = std::move(*lock); }
  auto again = platform::lockDirectory(box.path());
  EXPECT_TRUE(again) << again.error().message;

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(DirectoryLock, AMissingDirectoryIsAnotherError) {
  Sandbox box;
  auto r = platform::lockDirectory(box.file("missing"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "无法锁定数据目录 " + box.file("missing") + ": No such file or directory");
}

}  // namespace
