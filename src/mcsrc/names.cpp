/*
 * Checks and cleans outside values before they go into an address or a file name. The token and
 * base-name checks reject empty, "." and ".." results. One shared escaper percent-encodes every
 * byte outside the unreserved set and a keep list, and the two public wrappers differ only in that
 * keep list and in how they treat spaces.
 */
#include "mcsrc/names.h"

namespace mcsrc {
namespace {

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Each byte is escaped as unsigned, so a UTF-8 byte 0xE4 becomes "%E4"; e.g. "a b" gives "a%20b"
// as a path segment and "a+b" as a query.
std::string escape(std::string_view text, std::string_view keep, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (isUnreserved(c) || keep.find(c) != std::string_view::npos) {
      out += c;
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace

bool isPlainToken(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> plainBaseName(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::string escapePathSegment(std::string_view text) { return escape(text, "$&+,:;=@", false); }

std::string escapeQuery(std::string_view text) { return escape(text, "", true); }

}  // namespace mcsrc
