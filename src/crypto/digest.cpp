/*
 * Wraps platform::Hasher behind Digest, keeping the platform header out of digest.h. Bytes go
 * through update, and hexFinal turns the finished digest into lowercase hexadecimal.
 */
#include "crypto/digest.h"

#include "platform/hash.h"

namespace crypto {

struct Digest::State {
  platform::Hasher hasher;
};

namespace {

platform::HashAlgorithm algorithm(DigestKind kind) {
  switch (kind) {
    case DigestKind::SHA1: return platform::HashAlgorithm::SHA1;
    case DigestKind::SHA256: return platform::HashAlgorithm::SHA256;
    case DigestKind::MD5: return platform::HashAlgorithm::MD5;
  }
  // Reached only for a value outside the enum's named members.
  return platform::HashAlgorithm::SHA256;
}

}  // namespace

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>(State{platform::Hasher(algorithm(kind))})) {}
// Defined here, where State is complete, as unique_ptr needs for destruction.
Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(std::string_view bytes) { state_->hasher.update(bytes); }

std::string Digest::hexFinal() {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : state_->hasher.finish()) {
    // High nibble first: byte 0x3a gives "3a".
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

std::string sha256Hex(std::string_view bytes) {
  Digest d(DigestKind::SHA256);
  d.update(bytes);
  return d.hexFinal();
}

}  // namespace crypto
