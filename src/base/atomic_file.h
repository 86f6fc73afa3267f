#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

// Replaces `path` with `content` so that readers see either the old or the
// new file, never a torn one: a temporary file in the same directory is
// written, flushed to disk and renamed over `path`.
Result<void> writeFileAtomic(const std::string& path, std::string_view content, unsigned mode = 0644);

// The whole file, or an error naming it.
Result<std::string> readFile(const std::string& path);
