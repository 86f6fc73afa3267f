// What a running server uses, as the server's page reads it: CPU, memory
// and who is online, sampled by the program while the fake server runs.
#include <gtest/gtest.h>

#include "base/json.h"
#include "fixtures/fake_server.h"
#include "fixtures/http_fixture.h"
#include "harness.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Returns the "data" member of the response envelope.
Json data(const httplib::Result& res) { return Json::parse(res->body)["data"]; }

// One instance is followed through stopped, running and stopped again, checked through both its
// own stats endpoint and /api/stats.
TEST(Usage, ARunningServerIsSampledAndAStoppedOneHasNoCurrentFigures) {
  Running k([](const Sandbox& box) { layOutServer(box, {}); });
  ASSERT_TRUE(k.program->ok());
  auto get = [&](const std::string& path) { return k.client().Get(path, k.tokenHeader()); };
  auto post = [&](const std::string& path, const std::string& json = "{}") {
    return k.client().Post(path, k.tokenHeader(), json, "application/json");
  };

  // While stopped, the current figures are null and there are no samples, but the sampling period
  // of 2000 ms is still reported.
  Json stats = data(get("/api/instances/Fake/stats"));
  EXPECT_EQ(stats["status"], "stopped");
  EXPECT_TRUE(stats["cpuPercent"].is_null());
  EXPECT_TRUE(stats["memBytes"].is_null());
  EXPECT_EQ(stats["everyMs"], 2000);
  EXPECT_EQ(stats["samples"], Json::array());
  // /api/stats lists only running servers, so it is empty here.
  EXPECT_EQ(data(get("/api/stats")), Json::array());
  // An unknown name here gives 404.
  EXPECT_EQ(get("/api/instances/Nope/stats")->status, 404);

  ASSERT_EQ(post("/api/instances/Fake/start")->status, 200);
  // Two samples at 2000 ms apart take at least one period after start, so the wait is generous.
  ASSERT_TRUE(waitFor([&] { return data(get("/api/instances/Fake/stats"))["samples"].size() >= 2; }, 20s));
  ASSERT_EQ(post("/api/instances/Fake/command", R"({"cmd":"join Steve"})")->status, 200);
  // "online" holds player names taken from the console's join lines.
  ASSERT_TRUE(waitFor([&] { return data(get("/api/instances/Fake/stats"))["online"] == Json{"Steve"}; }));
  stats = data(get("/api/instances/Fake/stats"));
  // A JVM holds tens of megabytes at least, and starting one costs CPU.
  EXPECT_GT(stats["memBytes"].get<double>(), 20.0 * 1024 * 1024);
  EXPECT_GE(stats["cpuPercent"].get<double>(), 0.0);
  // Each sample is a three-element array whose first entry is wall-clock milliseconds since the
  // epoch. That entry must lie within 30 s of now.
  const Json& first = stats["samples"][0];
  ASSERT_EQ(first.size(), 3u);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(first[0].get<double>(), static_cast<double>(now), 30'000.0);
  const Json all = data(get("/api/stats"));
  // Only the one running server appears in /api/stats.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["name"], "Fake");
  EXPECT_GT(all[0]["memBytes"].get<double>(), 0.0);

  ASSERT_EQ(post("/api/instances/Fake/stop")->status, 200);
  ASSERT_TRUE(waitFor([&] { return data(get("/api/instances/Fake/stats"))["status"] == "stopped"; }, 20s));
  stats = data(get("/api/instances/Fake/stats"));
  EXPECT_TRUE(stats["cpuPercent"].is_null());
  EXPECT_GE(stats["samples"].size(), 2u) << "the last run's samples stay for a look after it ended";
  EXPECT_EQ(stats["online"], Json::array());
  // The server may stay in /api/stats briefly after stopping, so this polls for up to 10 s.
  ASSERT_TRUE(waitFor([&] { return data(get("/api/stats")).empty(); }, 10s));
}

}  // namespace
