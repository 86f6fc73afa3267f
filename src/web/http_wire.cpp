/*
 * Builds the bytes of HTTP/1.1 answers: it reads a single-range Range header into a byte span or a
 * refusal, adds fixed protective headers, writes the status line and headers, and frames body
 * pieces as chunks. formatHead chooses the framing. A given length becomes Content-Length, and no
 * length means chunked transfer. In that case the body must go out through formatChunk and end
 * with kLastChunk. Two local helpers parse strict decimal numbers and name statuses.
 */
#include "web/http_wire.h"

#include <charconv>

namespace web {
namespace {

std::optional<uint64_t> parseNumber(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only plain digits filling the whole text pass. "12a" leaves end short, "-1" and "" fail to
  // parse, and a value past uint64_t reports an error; each gives nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any status not listed still gets a status line, reading for example "HTTP/1.1 418 Unknown".
    default: return "Unknown";
  }
}

}  // namespace

std::optional<std::variant<ByteRange, Unsatisfiable>> requestedRange(std::string_view header, uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  const std::string_view spec = header.substr(kUnit.size());
  const size_t dash = spec.find('-');
  // Both "bytes=0-1,5-9" (several ranges) and "bytes=5" (no dash) fall back to the whole body.
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return std::nullopt;
  const std::string_view firstText = spec.substr(0, dash), lastText = spec.substr(dash + 1);
  if (firstText.empty()) {  // "-n": the last n bytes
    auto suffix = parseNumber(lastText);
    if (!suffix) return std::nullopt;
    // With an empty body or "-0" no byte can be chosen, so the range cannot be met.
    if (*suffix == 0 || size == 0) return Unsatisfiable{};
    // A suffix longer than the body takes all of it. With size 100, "-30" gives {70, 30} and
    // "-500" gives {0, 100}.
    const uint64_t length = std::min(*suffix, size);
    return ByteRange{size - length, length};
  }
  auto first = parseNumber(firstText);
  if (!first) return std::nullopt;
  // An open end such as "5-" runs to the last byte. For an empty body, 0 stands in here, but the
  // check below refuses every start then.
  uint64_t last = size == 0 ? 0 : size - 1;
  if (!lastText.empty()) {
    auto given = parseNumber(lastText);
    if (!given || *given < *first) return std::nullopt;
    // With size 100, "10-500" is clamped to {10, 90}. "50-40" is malformed rather than
    // unsatisfiable.
    last = std::min(*given, last);
  }
  // Refusing a start past the body also keeps last at or above first, so the length below cannot
  // wrap.
  if (*first >= size) return Unsatisfiable{};
  return ByteRange{*first, last - *first + 1};
}

void addProtectiveHeaders(Reply& reply) {
  reply.header("X-Content-Type-Options", "nosniff");
  reply.header("X-Frame-Options", "DENY");
  reply.header("Content-Security-Policy", "frame-ancestors 'none'");
}

std::string formatHead(const Reply& reply, std::optional<uint64_t> contentLength, bool keepAlive) {
  // The status line reads, for example, "HTTP/1.1 404 Not Found\r\n".
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " ";
  head += reasonPhrase(reply.status);
  head += "\r\n";
  auto add = [&head](std::string_view name, std::string_view value) {
    head.append(name).append(": ").append(value).append("\r\n");
  };
  if (!reply.contentType.empty()) add("Content-Type", reply.contentType);
  for (const auto& [name, value] : reply.headers) add(name, value);
  // A 204 or 304 has no body to measure.
  const bool bodiless = reply.status == 204 || reply.status == 304;
  // A 204 or 304 given a length gets neither Content-Length nor chunked framing.
  if (contentLength && !bodiless) add("Content-Length", std::to_string(*contentLength));
  if (!contentLength) add("Transfer-Encoding", "chunked");
  add("Connection", keepAlive ? "keep-alive" : "close");
  head += "\r\n";
  return head;
}

std::string formatChunk(std::string_view data) {
  if (data.empty()) return {};
  char size[20];
  // The size is written in bare hex with no prefix, and 20 chars hold any 64-bit size. A 300-byte
  // piece becomes "12c\r\n", the data, then "\r\n".
  auto [end, ec] = std::to_chars(size, size + sizeof size, data.size(), 16);
  std::string chunk(size, end);
  chunk.append("\r\n").append(data).append("\r\n");
  return chunk;
}

}  // namespace web
