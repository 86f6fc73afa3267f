#pragma once
// Text that servers print in the Chinese Windows code page.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// GBK (code page 936) to UTF-8; nothing when `bytes` is not valid GBK.
std::optional<std::string> gbkToUTF8(std::string_view bytes);

}  // namespace platform
