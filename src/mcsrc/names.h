#pragma once
// Values from requests and outside answers that end up inside an address or a
// file name. Versions and build ids must be plain tokens; file names given by
// a source are reduced to a bare base name.
#include <optional>
#include <string>
#include <string_view>

namespace mcsrc {

// Letters, digits, '.', '_', '+', '-'; not empty, not "." or "..".
bool isPlainToken(std::string_view text);

// The part after the last '/' or '\'; nullopt when that is "", "." or "..".
std::optional<std::string> plainBaseName(std::string_view name);

// Percent-escapes for one path segment (unreserved characters and
// "$&+,:;=@" stay) and for a query component (space becomes '+').
std::string escapePathSegment(std::string_view text);
std::string escapeQuery(std::string_view text);

}  // namespace mcsrc
