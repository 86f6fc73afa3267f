#pragma once
// A configuration store on a fresh data directory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "fixtures/sandbox.h"

class ConfigTest : public ::testing::Test {
 protected:
  void init() {
    auto opened = app::ConfigStore::Init(dir.path());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    store = std::move(*opened);
  }
  // The copies of undecodable config.json files set aside, by content.
  std::vector<std::string> keptCopies() const {
    std::vector<std::string> kept;
    for (const auto& name : dir.list())
      if (name.starts_with("config.json.bad-")) kept.push_back(dir.read(name));
    return kept;
  }
  testing_support::Sandbox dir;
  std::unique_ptr<app::ConfigStore> store;
};
