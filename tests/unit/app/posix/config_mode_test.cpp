// The permission bits of what the configuration store creates.
#include <sys/stat.h>

#include <filesystem>

#include "unit/app/config_fixture.h"

namespace {

// The mask keeps only the permission bits and drops the file-type bits.
mode_t modeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

}  // namespace

TEST_F(ConfigTest, OnlyDirectoriesItCreatesGetItsMode) {
  std::filesystem::create_directory(dir.file("servers"));
  std::filesystem::permissions(dir.file("servers"), std::filesystem::perms(0700));
  ::umask(077);
  init();
  ::umask(022);
  // The umask is set back before the checks.
  EXPECT_EQ(modeOf(dir.file("servers")), 0700u) << "the user's own mode was reset";
  EXPECT_EQ(modeOf(dir.file("cache")), 0755u);
}

TEST_F(ConfigTest, SavedFileIsPrivate) {
  init();
  ASSERT_TRUE(store->UpdateConfig([](app::Config& c) -> Result<void> {
                c.cfApiKey = "k";
                return Ok();
              }).ok());
  // 0600 is read and write for the owner only, because the file holds the key.
  EXPECT_EQ(modeOf(dir.file("config.json")), 0600u);
}
