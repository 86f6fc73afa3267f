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

// Puts directory `from` in the place of `to`, whose old content goes;
// readers of `to` see the old tree, nothing, or the new one, never a mix.
Result<void> replaceDirectory(const std::string& from, const std::string& to);

// std::fopen in binary mode for a UTF-8 path. A reader never stands in the
// way of a rename over its file (as writeFileAtomic makes elsewhere); a
// writer creates or truncates the file, and errno tells why it could not.
std::FILE* openForReading(const std::string& path);
std::FILE* openForWriting(const std::string& path);

}  // namespace platform
