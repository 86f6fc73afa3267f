#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace crypto {

// `bytes` bytes from the system's cryptographic random source. Aborts if the
// source fails: nothing secure can be made without it.
std::string randomBytes(size_t bytes);
// The same, as lowercase hexadecimal (2 × bytes characters).
std::string randomHex(size_t bytes);

// Compares in time that depends only on the lengths, never on where the
// texts first differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace crypto
