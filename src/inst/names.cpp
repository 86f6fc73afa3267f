#include "inst/names.h"

#include <algorithm>

namespace inst {
namespace {

constexpr std::string_view kForbiddenCharacters = "\\/:*?\"<>|";
constexpr size_t kMaxNameCharacters = 40;

// UTF-8 characters: every byte but continuation bytes starts one.
size_t characterCount(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

Result<void> validateName(std::string_view name) {
  if (name.empty() || characterCount(name) > kMaxNameCharacters) return badRequest("实例名需为 1~40 个字符");
  if (name.find_first_of(kForbiddenCharacters) != std::string_view::npos)
    return badRequest("实例名不能包含字符 " + std::string(kForbiddenCharacters));
  // A control character would break run.bat's title line and the paths.
  if (hasControlCharacter(name) || name == "." || name == ".." || name.ends_with('.') || name.ends_with(' '))
    return badRequest("实例名不合法");
  return Ok();
}

}  // namespace inst
