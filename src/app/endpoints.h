#pragma once
// Base addresses of the outside services: built-in defaults, overridable by
// endpoints.json in the data directory (key → address; unknown keys ignored;
// a missing or broken file means no overrides). Read once at start-up and
// never changed afterwards, so any thread may read it without a lock.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace app {

class Endpoints {
 public:
  // The built-in addresses only.
  Endpoints() = default;
  // Reads `baseDir`/endpoints.json; a broken file is logged and ignored.
  static Endpoints Load(const std::string& baseDir);

  // The base address for `key` (scheme, host, optional port and path prefix,
  // no trailing slash); "" for an unknown key.
  std::string Get(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> overrides_;
};

}  // namespace app
