#pragma once
// Maven repository metadata (maven-metadata.xml) and the ordering of the
// version strings it lists.
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/result.h"

namespace mcsrc {

// The text of every versioning/versions/version element, in document order.
Result<std::vector<std::string>> parseMavenVersions(std::string_view xml);

// A ".sha1" file as maven repositories publish them beside each artifact:
// the lower-case digest, possibly followed by blanks and a file name; ""
// when the text holds no 40-digit hexadecimal digest.
std::string parseSHA1File(std::string_view text);
// Fetches such a file from `urls` in order; "" when none can be had, so the
// caller falls back to checking the size alone.
std::string fetchPublishedSHA1(const Catalogue& cat, const Context& ctx, const std::vector<std::string>& urls);

// Orders version strings such as "21.1.226", "20.2.12-beta" and
// "26.1.0.0-alpha.3+snapshot-1": dot-separated numbers compare numerically
// (a missing part counts as 0); with equal numbers a plain release is newer
// than one with a "-" or "+" suffix; suffixes compare by their runs of
// digits (numerically) and other characters. <0, 0, >0 like strcmp.
int compareVersions(std::string_view a, std::string_view b);

// Newest first by compareVersions; equal versions keep their order.
void sortNewestFirst(std::vector<std::string>& versions);

}  // namespace mcsrc
