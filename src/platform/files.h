#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform {

// Creates or truncates `path` with permission `mode`, writes `content` and
// flushes it to the disk before answering.
Result<void> writeFileSynced(const std::string& path, std::string_view content, unsigned mode);

// Renames `from` to `to` in one step, replacing a file already at `to`
// (readers see the old file or the new one, never none).
Result<void> replaceFile(const std::string& from, const std::string& to);

// std::fopen for a UTF-8 path; errno tells why it failed.
std::FILE* openFile(const std::string& path, const char* mode);

}  // namespace platform
