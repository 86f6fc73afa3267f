#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform {

// Replaces `path` with `content` so that readers see either the old or the
// new file, never a torn one: a temporary file in the same directory is
// written, flushed to disk and renamed over `path`. Writers of one path at
// the same time (threads or programs) each use a temporary file of their
// own, and the last rename wins. On failure `path` is unchanged, no
// temporary file is left, and the error is the first step's that failed.
Result<void> writeFileAtomic(const std::string& path, std::string_view content, unsigned mode = 0644);

// The whole file, or an error naming it (NotFound when there is no file).
Result<std::string> readFile(const std::string& path);

}  // namespace platform
