// A program killed while it saves an instance's files leaves each of them
// whole: the old version or the new one. The temporary files its saves
// leave behind are gone once the data directory is opened again.
#include <gtest/gtest.h>

#include <filesystem>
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

// The temporary files of writeFileAtomic in `dir`.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST(CrashSafety, KilledWhileSavingLeavesWholeFiles) {
  using testing_support::saveLoopConfig;
  using testing_support::saveLoopProps;
  using testing_support::saveLoopSettings;
  const std::string configs[] = {saveLoopConfig(0), saveLoopConfig(1)};
  const std::string settings[] = {inst::encodeInstanceFile(saveLoopSettings(0)),
                                  inst::encodeInstanceFile(saveLoopSettings(1))};
  const std::string props[] = {saveLoopProps(0).Text(), saveLoopProps(1).Text()};
  testing_support::Sandbox box;
  const std::string dir = testing_support::saveLoopInstanceDir(box.path());
  std::filesystem::create_directories(dir);
  std::mt19937 random(20261215);
  std::set<std::string> seen;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    platform::SpawnSpec spec;
    spec.program = testing_support::kSaveLoopProgram;
    spec.args = {"save", box.path()};
    auto child = platform::spawn(spec);
    ASSERT_TRUE(child.ok()) << child.error().message;
    ASSERT_EQ(testing_support::readLine(**child), "saving");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    (*child)->kill();
    (*child)->wait();

    const auto config = platform::readFile(box.file("config.json"));
    const auto json = platform::readFile(dir + "/instance.json");
    const auto properties = platform::readFile(dir + "/server.properties");
    ASSERT_TRUE(config.ok() && json.ok() && properties.ok());
    ASSERT_TRUE(*config == configs[0] || *config == configs[1]) << *config;
    ASSERT_TRUE(*json == settings[0] || *json == settings[1]) << *json;
    ASSERT_TRUE(*properties == props[0] || *properties == props[1]);
    seen.insert(*json + *properties);
  }
  EXPECT_GT(seen.size(), 1u) << "the kills landed at different points of the loop";

  // The next start sweeps both places the program saves into.
  const size_t left = temporaries(box.path()).size() + temporaries(dir).size();
  EXPECT_GT(left, 0u) << "the kills left temporary files to sweep";
  platform::SpawnSpec load;
  load.program = testing_support::kSaveLoopProgram;
  load.args = {"load", box.path()};
  load.timeLimit = std::chrono::seconds(30);
  const auto loaded = platform::run(load);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_TRUE(loaded->status.success()) << loaded->status.text();
  EXPECT_EQ(loaded->output, "Loop\n") << "the instance itself loads";
  EXPECT_EQ(temporaries(box.path()), std::vector<std::string>{}) << left << " left before";
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << left << " left before";
  ASSERT_TRUE(platform::readFile(dir + "/instance.json").ok());
}

}  // namespace
