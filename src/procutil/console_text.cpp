/*
 * Turns a console line's bytes into UTF-8 by the configured encoding, keeping the raw bytes
 * whenever GBK decoding fails.
 */
#include "procutil/console_text.h"

#include "base/utf8.h"
#include "platform/text_encoding.h"

namespace procutil {

std::string decodeConsole(std::string_view bytes, std::string_view encoding) {
  if (encoding == "utf-8" || (encoding != "gbk" && isValidUTF8(bytes))) return std::string(bytes);
  return platform::gbkToUTF8(bytes).value_or(std::string(bytes));
}

}  // namespace procutil
