/*
 * Wraps OpenSSL's EVP digests. Each Hasher owns one digest context through State, which frees it
 * on destruction. The constructor initialises the context for the algorithm, update feeds bytes,
 * and finish reads the digest. randomBytes draws from OpenSSL's generator.
 */
#include "platform/hash.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform {
namespace {

const EVP_MD* evpAlgorithm(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::SHA1: return EVP_sha1();
    case HashAlgorithm::SHA256: return EVP_sha256();
    case HashAlgorithm::MD5: return EVP_md5();
  }
  // Reached only for a value outside the enum, which falls back to SHA-256.
  return EVP_sha256();
}

}  // namespace

struct Hasher::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(HashAlgorithm algorithm) : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->ctx, evpAlgorithm(algorithm), nullptr);
}
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string Hasher::finish() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, md, &len);
  // The result is raw digest bytes, not hex: 20 for SHA-1, 32 for SHA-256 and 16 for MD5.
  return std::string(reinterpret_cast<const char*>(md), len);
}

// True only when RAND_bytes reports 1.
bool randomBytes(unsigned char* out, std::size_t size) { return RAND_bytes(out, static_cast<int>(size)) == 1; }

}  // namespace platform
