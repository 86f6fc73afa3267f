#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "fixtures/fake_child.h"
#include "fixtures/sandbox.h"
#include "platform/lifecycle.h"
#include "platform/utf8_path.h"

namespace {

using testing_support::Sandbox;

// Threads saving one file at once: each save succeeds, a reader only ever
// finds one whole version, and no temporary file is left.
TEST(AtomicFile, ConcurrentWritersNeverExposeAPartialFile) {
  Sandbox box;
  const std::string path = box.file("config.json");
  constexpr int kWriters = 4, kWrites = 30;
  constexpr size_t kSize = 256 * 1024;
  std::vector<std::string> versions;
  for (int w = 0; w < kWriters; ++w) versions.emplace_back(kSize, static_cast<char>('a' + w));
  // The path exists before any thread starts. Otherwise the reader's first reads could find no
  // file and be counted as torn.
  ASSERT_TRUE(platform::writeFileAtomic(path, versions[0]).ok());

  std::atomic<int> writersLeft{kWriters}, failedWrites{0}, reads{0};
  std::vector<std::string> torn;
  {
    // Both jthreads join when this scope ends, so `torn`, `reads` and `failedWrites` are checked
    // only after every thread is done. `torn` is touched only by the reader until then.
    std::jthread reader([&] {
      while (writersLeft > 0) {
        auto got = platform::readFile(path);
        ++reads;
        // Each version is a single letter repeated, so a whole file is exactly kSize bytes all
        // equal to its first. A read that mixed 'a' and 'b' bytes, or that was cut short, fails
        // this check.
        const bool whole = got && got->size() == kSize && *got == std::string(kSize, got->front());
        // At most five failures are kept, which is enough for the message without growing without
        // bound.
        if (!whole && torn.size() < 5)
          torn.push_back(got ? std::to_string(got->size()) + " bytes" : got.error().message);
      }
    });
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        for (int i = 0; i < kWrites; ++i)
          if (!platform::writeFileAtomic(path, versions[w])) ++failedWrites;
        --writersLeft;
      });
  }
  EXPECT_EQ(failedWrites, 0);
  EXPECT_EQ(torn, std::vector<std::string>{});
  // At least one read happened while the writers ran, so the empty `torn` list means something.
  EXPECT_GT(reads, 0);
  // A listing of only the target shows that no save left its temporary behind.
  EXPECT_EQ(box.list(), std::vector<std::string>{"config.json"});
}

// Gives lowercase hex with no padding, as the temporary names use. For example, pid 255 gives
// "ff". Sixteen bytes fit any 32-bit value.
std::string hexId(int pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(pid));
  return text;
}

TEST(ProcessAlive, TellsARunningProcessFromAnEndedOne) {
  EXPECT_TRUE(platform::processAlive(platform::processId()));
  auto running = platform::spawn(testing_support::fakeChild({"cat"}));
  ASSERT_TRUE(running.ok()) << running.error().message;
  EXPECT_TRUE(platform::processAlive((*running)->pid()));
  auto ended = platform::spawn(testing_support::fakeChild({"exit", "0"}));
  ASSERT_TRUE(ended.ok()) << ended.error().message;
  const int endedId = (*ended)->pid();
  (*ended)->wait();
  // The ended child is waited for and its object released before the check.
  ended->reset();
  EXPECT_FALSE(platform::processAlive(endedId));
  // Neither 0 nor a negative id counts as a live process.
  EXPECT_FALSE(platform::processAlive(0));
  EXPECT_FALSE(platform::processAlive(-1));
}

// Only the temporary files of a writer that is gone, from before this
// program started, are removed.
TEST(AtomicFile, RemovesTheTemporariesOfWritersThatAreGone) {
  Sandbox box;
  auto running = platform::spawn(testing_support::fakeChild({"cat"}));
  ASSERT_TRUE(running.ok()) << running.error().message;
  auto ended = platform::spawn(testing_support::fakeChild({"exit", "0"}));
  ASSERT_TRUE(ended.ok()) << ended.error().message;
  // The id of a child that has already been waited for, so no process of ours holds it.
  const std::string gone = hexId((*ended)->pid());
  (*ended)->wait();
  ended->reset();
  const std::string own = hexId(platform::processId());
  const std::string alive = hexId((*running)->pid());

  enum Age { Old, New };  // before or after this program started
  const struct {
    std::string name;
    Age age;
    bool removed;
  } cases[] = {
      {"config.json.tmp-" + gone + "-0", Old, true},
      {"server.properties.tmp-" + gone + "-1f", Old, true},
      {"run.bat.tmp-" + own + "-3", Old, true},  // an earlier program had this id
      {"instance.json.tmp-" + gone + "-2", New, false},
      {"instance.json.tmp-" + own + "-4", New, false},  // a save of ours under way
      {"instance.json.tmp-" + alive + "-0", Old, false},
      {"config.json", Old, false},
      {"notes.tmp-" + gone, Old, false},
      {"notes.tmp-zz-1", Old, false},
      {"notes.tmp-" + gone + "-1.bak", Old, false},
      {"notes.TMP-" + gone + "-1", Old, false},
      {".tmp-" + gone + "-1", Old, false},
      {"notes.tmp-123456789-1", Old, false},  // no process id of ours has nine digits
  };
  namespace fs = std::filesystem;
  // One hour back puts Old files before this program's start, which is the line between Old and
  // New in the cases.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& c : cases) {
    box.write(c.name, "x");
    if (c.age == Old) fs::last_write_time(platform::pathFromUtf8(box.file(c.name)), old);
  }
  // The directory has a name that would match if it were a file.
  fs::create_directory(platform::pathFromUtf8(box.file("folder.tmp-" + gone + "-5")));
  // The C runtime of the Windows build cannot set a folder's time; there the
  // folder is merely new, which it must survive all the more.
  std::error_code folderTime;
  // The error_code overload keeps a platform that cannot set a folder's time from throwing.
  fs::last_write_time(platform::pathFromUtf8(box.file("folder.tmp-" + gone + "-5")), old, folderTime);
  // The file is old and its writer is gone, yet it sits in a subfolder, so a scan of the top
  // folder alone keeps it.
  box.write("sub/config.json.tmp-" + gone + "-0", "x");
  fs::last_write_time(platform::pathFromUtf8(box.file("sub/config.json.tmp-" + gone + "-0")), old);

  size_t expectedRemovals = 0;
  for (const auto& c : cases) expectedRemovals += c.removed ? 1 : 0;
  // The return value counts removals, which is 3 for these cases.
  EXPECT_EQ(platform::removeAbandonedTemporaries(box.path()), expectedRemovals);
  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(platform::pathFromUtf8(box.file(c.name))), !c.removed) << c.name;
  EXPECT_TRUE(fs::exists(platform::pathFromUtf8(box.file("folder.tmp-" + gone + "-5")))) << "a folder is not ours";
  EXPECT_TRUE(fs::exists(platform::pathFromUtf8(box.file("sub/config.json.tmp-" + gone + "-0")))) << "only the folder itself";
  // A directory that does not exist yields 0, not a failure.
  EXPECT_EQ(platform::removeAbandonedTemporaries(box.file("missing")), 0u);
}

}  // namespace
