/*
 * Wraps the Windows CNG hash API. A Hasher opens the algorithm provider and a hash object when it
 * is built, takes bytes through update and gives the raw digest bytes from finish. State owns both
 * handles and releases the hash before the provider. randomBytes fills a buffer from the
 * system-preferred generator.
 */
#include "platform/hash.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace platform {
namespace {

LPCWSTR cngAlgorithm(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::SHA1: return BCRYPT_SHA1_ALGORITHM;
    case HashAlgorithm::SHA256: return BCRYPT_SHA256_ALGORITHM;
    case HashAlgorithm::MD5: return BCRYPT_MD5_ALGORITHM;
  }
  // Only a value outside the listed enumerators reaches this line, and it hashes as SHA-256.
  return BCRYPT_SHA256_ALGORITHM;
}

}  // namespace

struct Hasher::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

// A provider that cannot be opened leaves the handles empty; the digest is
// then "" and compares equal to no real one.
Hasher::Hasher(HashAlgorithm algorithm) : state_(std::make_unique<State>()) {
  if (BCryptOpenAlgorithmProvider(&state_->alg, cngAlgorithm(algorithm), nullptr, 0) != 0) return;
  // On failure the handle is reset, so update and finish find no hash and do nothing.
  if (BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0) != 0) state_->hash = nullptr;
}
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view bytes) {
  if (!state_->hash) return;
  auto* p = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  while (!bytes.empty()) {  // ULONG lengths: feed pieces below 4 GiB
    const ULONG n = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
    BCryptHashData(state_->hash, p, n, 0);
    p += n;
    bytes.remove_prefix(n);
  }
}

std::string Hasher::finish() {
  if (!state_->hash) return "";
  DWORD length = 0;
  ULONG got = 0;
  // The length is asked of the provider, so one path serves every algorithm, e.g. 32 bytes for
  // SHA-256 and 20 for SHA-1.
  BCryptGetProperty(state_->alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0);
  std::string digest(length, '\0');
  if (BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), length, 0) != 0) return "";
  return digest;
}

bool randomBytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    // The length is a ULONG, so requests go in pieces of at most 2^30 bytes. A failing piece
    // returns false after earlier pieces are already written.
    const ULONG n = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
    if (BCryptGenRandom(nullptr, out, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    out += n;
    size -= n;
  }
  return true;
}

}  // namespace platform
