#pragma once
// For the implementations of java_install.h only.
#include <string>
#include <vector>

namespace platform {

// Appends every subdirectory of `dir` (links to directories included), in
// name order; nothing when `dir` cannot be read.
void appendSubdirectories(std::vector<std::string>& out, const std::string& dir);

}  // namespace platform
