#include <gtest/gtest.h>

#include "platform/net.h"

// Only loopback addresses count as this machine itself, in every spelling a
// peer address or a Host header can take.
TEST(Net, RecognisesLoopbackInEveryForm) {
  struct Case {
    const char* ip;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},         {"127.200.3.4", true},        {"::1", true},
      {"0:0:0:0:0:0:0:1", true},   {"::ffff:127.0.0.1", true},   {"192.168.1.20", false},
      {"128.0.0.1", false},        {"::ffff:10.0.0.1", false},   {"::", false},
      {"fe80::1", false},          {"::127.0.0.1", false},       {"127.0.0.1:80", false},
      {"localhost", false},        {"", false},                  {"127.0.0.256", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::isLoopbackIP(c.ip), c.loopback) << c.ip;
}

TEST(Net, ListsThisMachinesAddressesAsDottedIPv4WithoutLoopback) {
  for (const std::string& ip : platform::localIPv4Addresses()) {
    EXPECT_EQ(ip.find(':'), std::string::npos) << ip;
    EXPECT_FALSE(platform::isLoopbackIP(ip)) << ip;
  }
  EXPECT_FALSE(platform::hostName().empty());
}
