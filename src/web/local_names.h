#pragma once
// The names and addresses this machine is reached by on the LAN. Asking the
// system takes a netlink round trip, so the answer is kept for a few
// seconds: the interface polls it and every LAN request's Host is checked
// against it, while addresses change rarely.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace web {

class LocalNames {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kFreshFor = std::chrono::seconds(5);

  // Non-loopback IPv4 addresses, in the system's order.
  std::vector<std::string> ipv4Addresses() const;
  // The host name in lower case; empty when unknown.
  std::string hostName() const;

 private:
  void refreshLocked() const;

  // Guards everything below.
  mutable std::mutex mu_;
  mutable Clock::time_point fetchedAt_{};
  mutable bool fetched_ = false;
  mutable std::vector<std::string> addresses_;
  mutable std::string hostName_;
};

}  // namespace web
