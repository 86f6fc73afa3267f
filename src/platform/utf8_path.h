#pragma once
// Our strings are UTF-8. A std::filesystem::path made from a narrow string
// reads it in the system's narrow encoding, which on Windows is not UTF-8
// (the C++ runtime ignores the process's UTF-8 code page there), so a path
// built from one of our strings, or turned back into one, crosses here.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace platform
