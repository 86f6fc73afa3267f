#include "platform/dir_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "fixtures/sandbox.h"

extern char** environ;

namespace {

using testing_support::Sandbox;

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
