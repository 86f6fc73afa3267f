#pragma once
// HTTP dates ("Mon, 02 Jan 2006 15:04:05 GMT"), for Last-Modified and
// conditional requests.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace web {

using Seconds = std::chrono::sys_seconds;

std::string formatHTTPDate(Seconds t);
// Only the preferred form above is understood; anything else is empty.
std::optional<Seconds> parseHTTPDate(std::string_view text);

}  // namespace web
