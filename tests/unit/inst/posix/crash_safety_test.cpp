// A program killed while it saves an instance's files leaves each of them
// whole: the old version or the new one.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "fixtures/build_paths.h"
#include "fixtures/child_lines.h"
#include "fixtures/programs/save_loop.h"
#include "fixtures/sandbox.h"
#include "inst/settings.h"
#include "platform/atomic_file.h"
#include "platform/process.h"

namespace {

// Runs the save loop 200 times and kills it after a random pause of under 3 ms each round; after
// every kill, both files must match one of the two known versions exactly.
TEST(CrashSafety, KilledWhileSavingLeavesWholeFiles) {
  using testing_support::saveLoopProps;
  using testing_support::saveLoopSettings;
  // The only acceptable texts for each file are the encodings of the loop's two states, 0 and 1. A
  // file caught half-written would match neither.
  const std::string settings[] = {inst::encodeInstanceFile(saveLoopSettings(0)),
                                  inst::encodeInstanceFile(saveLoopSettings(1))};
  const std::string props[] = {saveLoopProps(0).Text(), saveLoopProps(1).Text()};
  testing_support::Sandbox box;
  // A fixed seed repeats the same sequence of pauses on every run of the test.
  std::mt19937 random(20261215);
  std::set<std::string> seen;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    platform::SpawnSpec spec;
    spec.program = testing_support::kSaveLoopProgram;
    spec.args = {box.path()};
    auto child = platform::spawn(spec);
    ASSERT_TRUE(child.ok()) << child.error().message;
    // Waiting for the child's "saving" line keeps the kill from landing before the loop has begun.
    ASSERT_EQ(testing_support::readLine(**child), "saving");
    // random() % 3000 gives a pause of 0 to 2999 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    (*child)->kill();
    (*child)->wait();

    const auto json = platform::readFile(box.file("instance.json"));
    const auto properties = platform::readFile(box.file("server.properties"));
    ASSERT_TRUE(json.ok() && properties.ok());
    ASSERT_TRUE(*json == settings[0] || *json == settings[1]) << *json;
    ASSERT_TRUE(*properties == props[0] || *properties == props[1]);
    // Each distinct pair of file texts is kept, so the check below can tell whether the kills hit
    // different states.
    seen.insert(*json + *properties);
  }
  EXPECT_GT(seen.size(), 1u) << "the kills landed at different points of the loop";
}

}  // namespace
