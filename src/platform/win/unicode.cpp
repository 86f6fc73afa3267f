/*
 * Builds a caseless key for UTF-8 text in four stages: decompose to NFD, upper-case by invariant,
 * non-linguistic rules, recompose to NFC, and convert back to UTF-8. Each stage returns an
 * optional, and the first failure makes the input itself the key. Two spellings that compare equal
 * under those rules therefore get the same key, while text that fails a stage gets only its own
 * bytes.
 */
#include "platform/unicode.h"

#include <optional>

#include "base/utf8.h"
#include "platform/win/text.h"

namespace platform {
namespace {

std::optional<std::wstring> normalized(NORM_FORM form, const std::wstring& text) {
  int size = NormalizeString(form, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // The first size is an estimate; a short buffer answers a better one.
  for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
    std::wstring out(static_cast<size_t>(size), L'\0');
    const int got = NormalizeString(form, text.data(), static_cast<int>(text.size()), out.data(), size);
    if (got > 0) {
      out.resize(static_cast<size_t>(got));
      return out;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    // A short buffer makes NormalizeString return the negated size estimate, so negating it gives
    // the next attempt's buffer size; a non-negative non-positive result would end the loop
    // through the size check.
    size = -got;
  }
  return std::nullopt;
}

// Upper case by the file system's rules (LCMapStringEx without linguistic
// casing), the way NTFS matches names.
std::optional<std::wstring> upperCased(const std::wstring& text) {
  const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0, nullptr, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(size), L'\0');
  const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                out.data(), size, nullptr, nullptr, 0);
  if (got <= 0) return std::nullopt;
  out.resize(static_cast<size_t>(got));
  return out;
}

}  // namespace

std::string caselessKey(std::string_view utf8) {
  // Empty or invalid UTF-8 skips the Windows calls and is its own key.
  if (utf8.empty() || !isValidUTF8(utf8)) return std::string(utf8);
  const auto decomposed = normalized(NormalizationD, win::wide(utf8));
  // Decomposing first lets upper-casing see base letters apart from combining marks. The later NFC
  // step gives composed and decomposed input the same key.
  const auto upper = decomposed ? upperCased(*decomposed) : std::nullopt;
  const auto composed = upper ? normalized(NormalizationC, *upper) : std::nullopt;
  return composed ? win::narrow(*composed) : std::string(utf8);
}

}  // namespace platform
