#pragma once
// The catalogue against the fixture services: a fresh data directory whose
// endpoints.json points every service at one process-wide fixture server.
// (One server per process, because the manifest cache is process-wide and
// keeps the addresses it was given.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/config.h"
#include "app/endpoints.h"
#include "base/context.h"
#include "fixtures/sandbox.h"
#include "fixtures/upstream_server.h"

namespace mcsrc_test {

inline testing_support::UpstreamServer& upstream() {
  static testing_support::UpstreamServer server;
  return server;
}

inline void useSource(const std::string& source) {
  auto r = app::UpdateConfig([&](app::Config& c) -> Result<void> {
    c.source = source;
    return Ok();
  });
  ASSERT_TRUE(r.ok());
}

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app::InitAt(box.path()).ok());
    box.write("endpoints.json", upstream().endpointsJSON());
    app::LoadEndpoints();
    useSource("auto");
    upstream().reset();
  }
  void TearDown() override { upstream().reset(); }

  std::string base(const std::string& key) const { return upstream().base(key); }

  testing_support::Sandbox box;
  Context ctx = Context::background().withTimeout(std::chrono::seconds(60));
};

}  // namespace mcsrc_test
