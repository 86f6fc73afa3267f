#pragma once
// The download-source rule: which of a mirror and an official address are
// tried, and in which order. The configuration is read on every call, so a
// change of the setting applies to the next request.
#include <string>
#include <vector>

namespace mcsrc {

// "official" → [official]; "mirror" → [mirror]; anything else → [mirror, official].
std::vector<std::string> Order2(const std::string& mirror, const std::string& official);

// A URL on one of the Mojang hosts (metadata, data, launcher metadata,
// launcher) has that base address replaced by the mirror's; the pair is then
// ordered by Order2. Any other URL comes back alone.
std::vector<std::string> URLPair(const std::string& url);

// True when the setting forbids the mirror ("official").
bool officialOnly();

}  // namespace mcsrc
