#pragma once

namespace app {
inline constexpr const char* kVersion = "2.6.0";
}  // namespace app
