#include "base/json.h"

namespace {

// The structural characters of JSON never include these, so every
// occurrence in the encoded text lies inside a string literal.
std::string escapeForHTML(const std::string& text) {
  std::string out;
  out.reserve(text.size());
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
  return escapeForHTML(value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace));
}

}  // namespace

std::string encodeJSON(const Json& value, int indent) { return encode(value, indent); }
std::string encodeJSON(const OrderedJson& value, int indent) { return encode(value, indent); }

Result<Json> parseJSON(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    return Error{e.what()};
  }
}
