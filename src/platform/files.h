#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform {

// Creates or truncates `path` with permission `mode`, writes `content` and
// flushes it to the disk before answering.
Result<void> writeFileSynced(const std::string& path, std::string_view content, unsigned mode);

}  // namespace platform
