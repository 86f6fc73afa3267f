#include <gtest/gtest.h>

#include "app/config.h"
#include "app/endpoints.h"
#include "fixtures/sandbox.h"

TEST(Endpoints, OverridesFromDataDirectory) {
  testing_support::Sandbox dir;
  dir.write("endpoints.json", R"({"paperApi":"http://127.0.0.1:9/paper/","nope":"x","fabricMeta":5})");
  ASSERT_TRUE(app::InitAt(dir.path()).ok());
  app::LoadEndpoints();
  EXPECT_EQ(app::Endpoint("paperApi"), "http://127.0.0.1:9/paper");
  EXPECT_EQ(app::Endpoint("fabricMeta"), "https://meta.fabricmc.net");
  EXPECT_EQ(app::Endpoint("nope"), "");

  dir.write("endpoints.json", "{broken");
  app::LoadEndpoints();
  EXPECT_EQ(app::Endpoint("paperApi"), "https://api.papermc.io");
}
