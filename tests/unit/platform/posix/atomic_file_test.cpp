#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "fixtures/sandbox.h"

using testing_support::Sandbox;

namespace {

// Writes with the process's file size limit at `limit` bytes, so that a
// write fails halfway for root too. SIGXFSZ would end the process instead
// of failing the write.
Result<void> writeWithSizeLimit(const std::string& path, std::string_view content, rlim_t limit) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = limit;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  auto r = platform::writeFileAtomic(path, content);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  return r;
}

TEST(AtomicFile, ReplacesTheWholeFileWithTheGivenMode) {
  Sandbox box;
  box.write("f", "old and longer");
  ASSERT_TRUE(platform::writeFileAtomic(box.file("f"), "new", 0600).ok());
  EXPECT_EQ(box.read("f"), "new");
  EXPECT_EQ(std::filesystem::status(box.file("f")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(box.list(), std::vector<std::string>{"f"});
}

// Every failure names the step's real cause, leaves what was there and
// leaves no temporary file beside it.
TEST(AtomicFile, FailuresReportTheCauseAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(const Sandbox&)> prepare;
    std::string dest;  // below the sandbox
    std::function<Result<void>(const std::string&)> write;
    std::string cause;
  } cases[] = {
      {"destination is a directory", [](const Sandbox& b) { b.write("dest/inside", "x"); }, "dest",
       [](const std::string& p) { return platform::writeFileAtomic(p, "new"); }, "Is a directory"},
      {"folder is missing", [](const Sandbox&) {}, "missing/dest",
       [](const std::string& p) { return platform::writeFileAtomic(p, "new"); }, "No such file or directory"},
      {"write stops halfway", [](const Sandbox& b) { b.write("dest", "old"); }, "dest",
       [](const std::string& p) { return writeWithSizeLimit(p, std::string(64 * 1024, 'n'), 4096); }, "File too large"},
  };
  for (const auto& c : cases) {
    Sandbox box;
    c.prepare(box);
    const auto before = box.list();
    const std::string oldContent = box.read(c.dest);

    auto r = c.write(box.file(c.dest));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(r.error().message.starts_with("写入 " + box.file(c.dest))) << c.what << ": " << r.error().message;
    EXPECT_TRUE(r.error().message.ends_with(": " + c.cause)) << c.what << ": " << r.error().message;
    EXPECT_EQ(box.list(), before) << c.what;
    EXPECT_EQ(box.read(c.dest), oldContent) << c.what;
  }
}

}  // namespace
