#pragma once
// SHA-1, SHA-256 and MD5, streamed: feed bytes as they arrive, read the
// lowercase hexadecimal digest at the end.
#include <memory>
#include <string>
#include <string_view>

namespace crypto {

enum class DigestKind { SHA1, SHA256, MD5 };

class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;

  void update(std::string_view bytes);
  // Ends the stream; call once.
  std::string hexFinal();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256Hex(std::string_view bytes);

}  // namespace crypto
