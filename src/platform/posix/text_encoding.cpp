#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

std::optional<std::string> gbkToUTF8(std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A GBK character of one or two bytes becomes at most three UTF-8 bytes.
  std::string out(bytes.size() * 3 / 2 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t toLeft = out.size();
  const bool converted = iconv(converter, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(converter);
  if (!converted) return std::nullopt;
  out.resize(out.size() - toLeft);
  return out;
}

}  // namespace platform
