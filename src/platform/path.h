#pragma once
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace platform {

// Lexical cleaning, without touching the file system: repeated separators
// collapsed, "." removed, ".." resolved against the element before it (and
// dropped at the root), "" becomes ".". Written with `sep`; on Windows both
// slashes count as separators and a network path keeps its leading "\\".
std::string cleanPath(std::string_view path, char sep = platform::kPathSeparator);

// Joins with the native separator, then cleans.
std::string joinPath(std::string_view a, std::string_view b);

}  // namespace platform
