/*
 * Writes JSON the way the whole program shows it: nlohmann's dump with invalid UTF-8 replaced,
 * then the HTML-sensitive characters escaped. appendJSONString produces the same literal for a
 * single string without building a value, and falls back to the full encoder when the text is not
 * UTF-8.
 */
#include "base/json.h"

#include "base/utf8.h"

namespace {

// The structural characters of JSON never include these, so every
// occurrence in the encoded text lies inside a string literal.
std::string escapeForHTML(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // U+2028 and U+2029 are the UTF-8 bytes E2 80 A8 and E2 80 A9; all other multibyte text passes
  // through unchanged.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

template <class J>
std::string encode(const J& value, int indent) {
  // Arguments: indent, space as the indent character, no ASCII escaping of non-ASCII text, and
  // replacement instead of an exception on bad UTF-8.
  return escapeForHTML(value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace));
}

}  // namespace

std::string encodeJSON(const Json& value, int indent) { return encode(value, indent); }

std::string encodeJSON(const OrderedJson& value, int indent) { return encode(value, indent); }

namespace {

// Bytes in this range are copied in runs; the rest are escaped or decoded as UTF-8.
bool plainASCII(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void appendEscapedASCII(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:  // < > & and the other control characters
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text) {
  // Kept so the partly written literal can be removed if the fallback is needed.
  const size_t start = out.size();
  out += '"';
  for (size_t i = 0; i < text.size();) {
    size_t run = i;
    while (run < text.size() && plainASCII(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.substr(i, run - i));
    if ((i = run) == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      appendEscapedASCII(out, c);
      ++i;
      continue;
    }
    const auto [code, length] = decodeUTF8At(text, i);
    // A replacement code of length 1 is taken as a byte that is not UTF-8; the whole text then
    // goes through encodeJSON, which replaces such bytes, so both paths give the same output.
    if (code == kReplacementCharacter && length == 1) {
      // Not UTF-8: the library's own replacement rules apply to the whole text.
      out.resize(start);
      out += encodeJSON(Json(std::string(text)));
      return;
    }
    if (code == 0x2028 || code == 0x2029)
      out += code == 0x2028 ? "\\u2028" : "\\u2029";
    else
      out.append(text.substr(i, length));
    i += length;
  }
  out += '"';
}

Result<Json> parseJSON(std::string_view text) {
  try {
    // Only parse errors become an Error; any other exception propagates.
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    return Error{e.what()};
  }
}
