/*
 * Draws bytes from platform::randomBytes, turns them into hexadecimal, and compares secrets
 * without an early exit.
 */
#include "crypto/random.h"

#include <cstdio>
#include <cstdlib>

#include "platform/hash.h"

namespace crypto {

std::string randomBytes(size_t bytes) {
  std::string raw(bytes, '\0');
  if (!platform::randomBytes(reinterpret_cast<unsigned char*>(raw.data()), raw.size())) {
    std::fputs("random source failed\n", stderr);
    std::abort();
  }
  return raw;
}

std::string randomHex(size_t bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes * 2);
  // Two characters per byte, high nibble first, so 8 bytes give 16 characters.
  for (unsigned char b : randomBytes(bytes)) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Only the lengths are allowed to show through timing.
  if (a.size() != b.size()) return false;
  // Every byte is looked at; volatile keeps the compiler from stopping early.
  volatile unsigned char diff = 0;
  // Differences accumulate with OR, so diff is zero only if every byte matched.
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace crypto
