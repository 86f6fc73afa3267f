/*
 * Caches the machine's IPv4 addresses and lower-cased host name, and reads both again from the
 * platform once they are older than kFreshFor. Each getter takes mu_, refreshes if stale, and
 * returns a copy.
 */
#include "web/local_names.h"

#include "platform/net.h"

namespace web {

void LocalNames::refreshLocked() const {
  const auto now = Clock::now();
  if (fetched_ && now - fetchedAt_ < kFreshFor) return;
  addresses_ = platform::localIPv4Addresses();
  hostName_ = platform::hostName();
  for (char& c : hostName_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  fetchedAt_ = now;
  fetched_ = true;
}

std::vector<std::string> LocalNames::ipv4Addresses() const {
  std::lock_guard lock(mu_);
  refreshLocked();
  return addresses_;
}

std::string LocalNames::hostName() const {
  std::lock_guard lock(mu_);
  refreshLocked();
  return hostName_;
}

}  // namespace web
