/*
 * Makes and checks bcrypt hashes through libcrypt's reentrant calls, with a salt drawn from
 * crypto::randomBytes. Checking re-runs crypt with the stored hash as the setting and compares the
 * result to that hash.
 */
#include "crypto/password.h"

#include <crypt.h>

#include <cstring>

#include "crypto/random.h"

namespace crypto {
namespace {

constexpr size_t kSaltBytes = 16;  // what bcrypt's salt holds

}  // namespace

Result<std::string> bcryptHash(std::string_view password, int cost) {
  if (password.size() > 72) return Error{"密码过长（最多 72 字节）"};
  // crypt takes a C string, so an embedded NUL would cut the password short.
  if (password.find('\0') != std::string_view::npos) return Error{"密码含有无效字符"};
  // The salt comes from our own random source: libcrypt's fallback opens
  // /dev/urandom, which Windows does not have.
  const std::string salt = randomBytes(kSaltBytes);
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), salt.data(), static_cast<int>(salt.size()), setting,
                        sizeof setting))
    return Error{"生成密码哈希失败"};
  crypt_data data = {};
  std::string phrase(password);
  const char* hash = crypt_rn(phrase.c_str(), setting, &data, sizeof data);
  // libcrypt marks a failure with a result starting with '*'.
  if (!hash || hash[0] == '*') return Error{"生成密码哈希失败"};
  return std::string(hash);
}

bool bcryptMatches(std::string_view hash, std::string_view password) {
  if (password.find('\0') != std::string_view::npos) return false;
  crypt_data data = {};
  std::string phrase(password), setting(hash);
  const char* out = crypt_rn(phrase.c_str(), setting.c_str(), &data, sizeof data);
  if (!out || out[0] == '*') return false;
  // The same password rebuilds the same hash from the salt and cost stored in it.
  return constantTimeEquals(out, hash);
}

}  // namespace crypto
