#pragma once
// Base addresses of the outside services: built-in defaults, overridable by
// endpoints.json in the data directory (key → address; unknown keys ignored;
// a missing or broken file means no overrides). Loaded once at start-up.
#include <string>
#include <string_view>

namespace app {

// Reads BaseDir()/endpoints.json. Call after Init.
void LoadEndpoints();
// The base address for `key` (scheme, host, optional port and path prefix,
// no trailing slash); "" for an unknown key.
std::string Endpoint(std::string_view key);

}  // namespace app
