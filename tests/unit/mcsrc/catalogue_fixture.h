#pragma once
// The catalogue against the fixture services: a fresh data directory whose
// endpoints.json points every service at one fixture server, shared by the
// tests of a process (it only serves files and counts requests).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/endpoints.h"
#include "base/context.h"
#include "dl/fetch.h"
#include "dl/http_client.h"
#include "fixtures/sandbox.h"
#include "fixtures/upstream_server.h"
#include "mcsrc/catalogue.h"

namespace mcsrc_test {

inline testing_support::UpstreamServer& upstream() {
  static testing_support::UpstreamServer server;
  return server;
}

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = app::ConfigStore::Init(box.path());
    ASSERT_TRUE(opened.ok());
    store = std::move(*opened);
    box.write("endpoints.json", upstream().endpointsJSON());
    endpoints = app::Endpoints::Load(box.path());
    cat = std::make_unique<mcsrc::Catalogue>(
        endpoints, downloader, [this] { return store->GetConfig().source; }, store->CacheDir());
    upstream().reset();
  }
  void TearDown() override { upstream().reset(); }

  void useSource(const std::string& source) {
    auto r = store->UpdateConfig([&](app::Config& c) -> Result<void> {
      c.source = source;
      return Ok();
    });
    ASSERT_TRUE(r.ok());
  }
  std::string base(const std::string& key) const { return upstream().base(key); }

  testing_support::Sandbox box;
  std::unique_ptr<app::ConfigStore> store;
  app::Endpoints endpoints;
  dl::HTTPClient client;
  dl::Downloader downloader{client};
  std::unique_ptr<mcsrc::Catalogue> cat;
  Context ctx = Context::background().withTimeout(std::chrono::seconds(60));
};

}  // namespace mcsrc_test
