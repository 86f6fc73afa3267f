#pragma once
// Diagnostic lines on standard error, prefixed "2006/01/02 15:04:05 ".
// Never pass a token, password or API key.
#include <string_view>

namespace platform {

void logLine(std::string_view text);

}  // namespace platform
