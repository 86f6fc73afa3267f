/*
 * Checks the autostart entry under a sandboxed XDG_CONFIG_HOME: it can be turned on twice, read
 * back, treated as off when its Exec line is blank, and removed, and an awkward executable path is
 * quoted in its Exec line. The fixture sets the variable before each test and unsets it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "autostart/autostart.h"
#include "fixtures/sandbox.h"
#include "platform/autostart.h"
#include "platform/paths.h"

namespace {

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  testing_support::Sandbox dir;
};

}  // namespace

TEST_F(AutostartTest, OnOffAndBlankEntries) {
  EXPECT_FALSE(autostart::Enabled());
  EXPECT_TRUE(autostart::Set(false).ok());  // nothing to remove

  ASSERT_TRUE(autostart::Set(true).ok());
  // Enabling again over an existing entry must also succeed.
  ASSERT_TRUE(autostart::Set(true).ok());
  EXPECT_TRUE(autostart::Enabled());
  const std::string entry = dir.read("autostart/kestrelix.desktop");
  EXPECT_NE(entry.find("Exec=\"" + *platform::executablePath() + "\" -minimized\n"), std::string::npos) << entry;

  // An entry whose Exec holds only spaces counts as disabled.
  dir.write("autostart/kestrelix.desktop", "[Desktop Entry]\nExec=   \n");
  EXPECT_FALSE(autostart::Enabled());

  ASSERT_TRUE(autostart::Set(false).ok());
  EXPECT_FALSE(std::filesystem::exists(dir.file("autostart/kestrelix.desktop")));
}

TEST_F(AutostartTest, ExecQuotesAwkwardPaths) {
  ASSERT_TRUE(platform::writeAutostart("/opt/my \"mc\" $dir/100%/k", {"-minimized"}).ok());
  // readAutostartCommand returns the Exec value as stored: within the quotes, the double quotes
  // and the dollar sign get a doubled backslash, and the percent sign is doubled.
  EXPECT_EQ(platform::readAutostartCommand(), R"("/opt/my \\"mc\\" \\$dir/100%%/k" -minimized)");
}
