#pragma once
// Version texts of Java runtimes.
#include <optional>
#include <string>
#include <string_view>

namespace java {

// The major version of a version text: 1.8.0_392 → 8, 17.0.9 → 17,
// 22-ea → 22; 0 when none can be read. The text is split at ".", "_", "-"
// and "+"; a leading "1" is the old numbering, where the second piece is the
// major.
int runtimeMajor(std::string_view version);

// The version in the output of "java -version": the text of the first
// version "…" in it.
std::optional<std::string> versionFromBanner(const std::string& output);

}  // namespace java
