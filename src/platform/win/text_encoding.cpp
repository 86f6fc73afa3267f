/*
 * Converts GBK bytes to UTF-8 through UTF-16, using the Windows code-page conversion.
 */
#include "platform/text_encoding.h"

#include "platform/win/text.h"

namespace platform {

std::optional<std::string> gbkToUTF8(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  constexpr UINT kGBK = 936;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(kGBK, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  // With MB_ERR_INVALID_CHARS, any byte sequence that is not GBK makes the size query return zero,
  // so the caller gets nullopt rather than replacement characters.
  if (length <= 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kGBK, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), length);
  return win::narrow(text);
}

}  // namespace platform
