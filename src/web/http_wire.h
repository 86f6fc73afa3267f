#pragma once
// Pieces of HTTP/1.1 framing the server writes itself, kept apart from the
// engine so they can be checked on their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "web/http.h"

namespace web {

// Bytes [first, first + length) of a body.
struct ByteRange {
  uint64_t first = 0;
  uint64_t length = 0;
};
struct Unsatisfiable {};

// A "Range: bytes=…" header against a body of `size` bytes. Only a single
// range is honoured; anything else (absent, several ranges, other units,
// malformed) is nullopt and the whole body is sent.
std::optional<std::variant<ByteRange, Unsatisfiable>> requestedRange(std::string_view header, uint64_t size);

// Headers every answer carries: no type sniffing, no framing by other sites.
void addProtectiveHeaders(Reply& reply);

// The status line and headers of an answer, ending with the blank line.
// `contentLength` empty means the body is sent in chunks.
std::string formatHead(const Reply& reply, std::optional<uint64_t> contentLength, bool keepAlive);

// One chunk of a chunked body (an empty `data` would end the body, so it
// yields nothing), and the chunk that ends it.
std::string formatChunk(std::string_view data);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

}  // namespace web
