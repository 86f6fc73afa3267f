#pragma once
// A console line's bytes as text, by the instance's console encoding.
#include <string>
#include <string_view>

namespace procutil {

// "gbk": GBK, or the bytes as they are when they are not GBK. "utf-8": the
// bytes as they are. Anything else ("auto", ""): valid UTF-8 as it is,
// otherwise GBK, otherwise the bytes as they are.
std::string decodeConsole(std::string_view bytes, std::string_view encoding);

}  // namespace procutil
