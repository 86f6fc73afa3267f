/*
 * Decodes, validates, encodes and measures UTF-8. decodeUTF8At is the single reader: isValidUTF8
 * and utf16Length walk the text by the lengths it returns, and each malformed byte advances them
 * by one.
 */
#include "base/utf8.h"

// Requires at < text.size(). Example: E2 82 AC takes the three-byte branch and builds 0x2, then
// 0x82, then 0x20AC.
std::pair<char32_t, size_t> decodeUTF8At(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t code = 0, minimum = 0;
  if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F, minimum = 0x80;
  else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F, minimum = 0x800;
  else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07, minimum = 0x10000;
  else return {kReplacementCharacter, 1};
  if (at + length > text.size()) return {kReplacementCharacter, 1};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {kReplacementCharacter, 1};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // The minimum rejects overlong forms such as C0 80, which would otherwise decode to U+0000.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {kReplacementCharacter, 1};
  return {code, length};
}

bool isValidUTF8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto [code, length] = decodeUTF8At(text, at);
    // A real U+FFFD is three bytes long; a one-byte one marks a bad byte.
    if (code == kReplacementCharacter && length == 1) return false;
    at += length;
  }
  return true;
}

// Picks the byte count from the value's range: U+20AC becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t at = 0; at < text.size();) {
    const auto [code, length] = decodeUTF8At(text, at);
    // Characters above U+FFFF need a surrogate pair; each bad byte counts as one U+FFFD unit.
    units += code > 0xFFFF ? 2 : 1;
    at += length;
  }
  return units;
}
