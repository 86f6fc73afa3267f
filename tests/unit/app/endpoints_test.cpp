/*
 * Tests app::Endpoints::Load, which reads endpoints.json from the data directory. A string value
 * for a known key replaces the default, with its trailing slash removed. A non-string value and an
 * unknown key are ignored, and an undecodable file leaves every default in place.
 */
#include <gtest/gtest.h>

#include "app/endpoints.h"
#include "fixtures/sandbox.h"

TEST(Endpoints, OverridesFromDataDirectory) {
  testing_support::Sandbox dir;
  dir.write("endpoints.json", R"({"paperApi":"http://127.0.0.1:9/paper/","nope":"x","fabricMeta":5})");
  const auto loaded = app::Endpoints::Load(dir.path());
  EXPECT_EQ(loaded.Get("paperApi"), "http://127.0.0.1:9/paper");
  EXPECT_EQ(loaded.Get("fabricMeta"), "https://meta.fabricmc.net");
  EXPECT_EQ(loaded.Get("nope"), "");

  dir.write("endpoints.json", "{broken");
  EXPECT_EQ(app::Endpoints::Load(dir.path()).Get("paperApi"), "https://api.papermc.io");
}
