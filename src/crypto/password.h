#pragma once
// bcrypt password hashes ("$2b$10$…").
#include <string>
#include <string_view>

#include "base/result.h"

namespace crypto {

inline constexpr int kBcryptCost = 10;

// Fails for passwords longer than 72 bytes, which bcrypt would truncate.
Result<std::string> bcryptHash(std::string_view password, int cost = kBcryptCost);
bool bcryptMatches(std::string_view hash, std::string_view password);

}  // namespace crypto
