// Symbolic links need privileges on Windows and do not exist under Wine.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/backgrounds.h"
#include "fixtures/sandbox.h"

TEST(Backgrounds, ALinkOutOfTheFolderIsListedButNeverServed) {
  testing_support::Sandbox box;
  box.write("bg/b.png", "png");
  box.write("secret.png", "outside");
  std::filesystem::create_symlink(box.file("secret.png"), box.file("bg/link.png"));
  const app::Backgrounds bg(box.file("bg"));

  EXPECT_EQ(bg.List(), (std::vector<std::string>{"b.png", "link.png"}));
  EXPECT_TRUE(bg.Find("b.png"));
  EXPECT_FALSE(bg.Find("link.png"));
}
