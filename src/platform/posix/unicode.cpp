#include "platform/unicode.h"

#include <unicase.h>
#include <uninorm.h>

#include <cstdlib>
#include <memory>

#include "base/utf8.h"

namespace platform {

std::string caselessKey(std::string_view utf8) {
  if (utf8.empty() || !isValidUTF8(utf8)) return std::string(utf8);
  // Full case folding of the decomposed text, composed again: the
  // canonical caseless match of Unicode (without a language's own rules).
  size_t length = 0;
  std::unique_ptr<uint8_t, decltype(&std::free)> folded(
      u8_casefold(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), nullptr, UNINORM_NFC, nullptr,
                  &length),
      &std::free);
  if (!folded) return std::string(utf8);  // out of memory
  return std::string(reinterpret_cast<const char*>(folded.get()), length);
}

}  // namespace platform
