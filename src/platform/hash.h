#pragma once
// The system's message digests and cryptographic random source: OpenSSL's
// libcrypto on POSIX, Windows' own CNG on Windows.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class HashAlgorithm { SHA1, SHA256, MD5 };

class Hasher {
 public:
  explicit Hasher(HashAlgorithm algorithm);
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;

  void update(std::string_view bytes);
  // The raw digest; ends the stream, call once.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Fills `out` with `size` bytes from the cryptographic random source;
// false when the source failed.
bool randomBytes(unsigned char* out, std::size_t size);

}  // namespace platform
