/*
 * Tests host and port splitting, password checks against bcrypt and legacy SHA-256 hex hashes, and
 * the length and randomness of the launch and session tokens.
 */
#include <gtest/gtest.h>

#include "crypto/digest.h"
#include "crypto/password.h"
#include "fixtures/sandbox.h"
#include "web/access.h"

TEST(SplitHostPort, Forms) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(web::splitHostPort("127.0.0.1:27333"), P("127.0.0.1", "27333"));
  EXPECT_EQ(web::splitHostPort("localhost"), P("localhost", ""));
  EXPECT_EQ(web::splitHostPort("[::1]:27333"), P("::1", "27333"));
  EXPECT_EQ(web::splitHostPort("[::1]"), P("::1", ""));
  // Without brackets, several colons mean the whole text is the host and no port is split off.
  EXPECT_EQ(web::splitHostPort("::1"), P("::1", ""));
}

TEST(CheckPassword, BcryptAndLegacyHashes) {
  auto hash = crypto::bcryptHash("秘密 pass");
  ASSERT_TRUE(hash.ok());
  EXPECT_EQ(hash->rfind("$2", 0), 0u);
  // "$10$" in the hash shows a bcrypt cost of 10.
  EXPECT_NE(hash->find("$10$"), std::string::npos);
  EXPECT_TRUE(web::checkPassword(*hash, "秘密 pass"));
  EXPECT_FALSE(web::checkPassword(*hash, "秘密 pas"));

  const std::string legacy = crypto::sha256Hex("hunter2");
  EXPECT_TRUE(web::checkPassword(legacy, "hunter2"));
  std::string upper = legacy;
  for (auto& ch : upper) ch = static_cast<char>(toupper(ch));
  // The legacy comparison is exact, so uppercase hex of the same digest is refused.
  EXPECT_FALSE(web::checkPassword(upper, "hunter2"));
  EXPECT_FALSE(web::checkPassword(legacy.substr(1), "hunter2"));
  // 73 bytes is one past bcrypt's 72-byte input limit, so hashing fails rather than truncating.
  EXPECT_FALSE(crypto::bcryptHash(std::string(73, 'a')).ok());
}

TEST(Tokens, AreRandomHexOfTheRightLengthForEachProgram) {
  testing_support::Sandbox box;
  auto config = app::ConfigStore::Init(box.path());
  ASSERT_TRUE(config.ok());
  const web::Access one(**config), other(**config);
  // Each Access made from the same config draws its own tokens, which are 32 and 48 characters
  // long.
  EXPECT_EQ(one.launchToken().size(), 32u);
  EXPECT_EQ(one.sessionToken().size(), 48u);
  EXPECT_EQ(one.launchToken().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(one.launchToken(), other.launchToken());
  EXPECT_NE(one.sessionToken(), other.sessionToken());
}
