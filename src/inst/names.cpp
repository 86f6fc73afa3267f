#include "inst/names.h"

#include <algorithm>
#include <array>

#include "base/strings.h"
#include "base/utf8.h"
#include "platform/unicode.h"

namespace inst {
namespace {

constexpr std::string_view kForbiddenCharacters = "\\/:*?\"<>|";
constexpr size_t kMaxNameCharacters = 40;

// UTF-8 characters: every byte but continuation bytes starts one.
size_t characterCount(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Characters that break a line of run.bat or a path, or make a name look
// like another one: controls, direction marks and overrides, characters
// without width, and the Unicode line and paragraph separators.
bool isHiddenCharacter(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
         code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

bool hasHiddenCharacter(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto [code, length] = decodeUTF8At(text, at);
    if (isHiddenCharacter(code)) return true;
    at += length;
  }
  return false;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Windows opens the device whatever extension follows the name, and
// ignores blanks around it ("nul .txt" is NUL too).
bool isDeviceName(std::string_view name) {
  static const auto kDevices = [] {
    std::array<std::string, 6 + 2 * 12> devices{"con", "prn", "aux", "nul", "conin$", "conout$"};
    size_t at = 6;
    for (const char* port : {"com", "lpt"}) {
      for (char digit = '1'; digit <= '9'; ++digit) devices[at++] = std::string(port) + digit;
      for (const char* superscript : {"\u00B9", "\u00B2", "\u00B3"}) devices[at++] = std::string(port) + superscript;
    }
    return devices;
  }();
  const std::string stem = trimSpace(name.substr(0, name.find('.')));
  return std::any_of(kDevices.begin(), kDevices.end(),
                     [&](const std::string& device) { return equalsIgnoringASCIICase(stem, device); });
}

}  // namespace

Result<void> validateName(std::string_view name) {
  if (!isValidUTF8(name)) return badRequest("实例名不是有效的文本");
  if (name.empty() || characterCount(name) > kMaxNameCharacters) return badRequest("实例名需为 1~40 个字符");
  if (name.find_first_of(kForbiddenCharacters) != std::string_view::npos)
    return badRequest("实例名不能包含字符 " + std::string(kForbiddenCharacters));
  // A control character would break run.bat's title line and the paths.
  if (hasHiddenCharacter(name) || name == "." || name == ".." || name.ends_with('.') || name.ends_with(' '))
    return badRequest("实例名不合法");
  if (isDeviceName(name)) return badRequest("实例名不能是 Windows 保留的设备名（如 CON、NUL、COM1、LPT1）");
  return Ok();
}

std::string nameKey(std::string_view name) { return platform::caselessKey(name); }

}  // namespace inst
