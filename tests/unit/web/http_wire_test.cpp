// The framing the server writes itself: byte ranges, the answer head, chunks.
#include <gtest/gtest.h>

#include "web/http_wire.h"

namespace {

// Collapses a requestedRange result into a short string: "whole" when no range applies, "416" when
// the range cannot be met, otherwise "first+length". For example, bytes=2-4 on a ten-byte body
// gives first 2 and length 3, so "2+3".
std::string describe(const std::optional<std::variant<web::ByteRange, web::Unsatisfiable>>& range) {
  if (!range) return "whole";
  if (std::holds_alternative<web::Unsatisfiable>(*range)) return "416";
  const auto& part = std::get<web::ByteRange>(*range);
  return std::to_string(part.first) + "+" + std::to_string(part.length);
}

}  // namespace

// A suffix counts from the end, so -3 on ten bytes starts at 7. Ends or suffixes past the body are
// cut to it, so 5-100 gives 5+5 and -30 gives 0+10. A start at or past the end, or a zero suffix,
// gives 416. Reversed, multiple, foreign-unit or malformed headers are ignored, so the whole body
// goes out.
TEST(HttpWire, RangesAgainstATenByteBody) {
  struct Case {
    const char* header;
    const char* expected;
  } cases[] = {
      {"", "whole"},
      {"bytes=2-4", "2+3"},
      {"bytes=2-", "2+8"},
      {"bytes=-3", "7+3"},
      {"bytes=-30", "0+10"},
      {"bytes=5-100", "5+5"},
      {"bytes=10-", "416"},
      {"bytes=-0", "416"},
      {"bytes=4-2", "whole"},
      {"bytes=0-1,4-5", "whole"},
      {"items=0-1", "whole"},
      {"bytes=a-b", "whole"},
      {"bytes=-", "whole"},
      {"bytes=1-2x", "whole"},
  };
  // The header is printed with each failure so the failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(describe(web::requestedRange(c.header, 10)), c.expected) << c.header;
  // Against an empty body even a range from byte 0 cannot be met.
  EXPECT_EQ(describe(web::requestedRange("bytes=0-", 0)), "416");
}

TEST(HttpWire, HeadCarriesTypeHeadersFramingAndConnection) {
  web::Reply reply = web::textReply(404, "gone\n");
  reply.header("Cache-Control", "no-store");
  web::addProtectiveHeaders(reply);
  // The expected head runs in this order: status line, Content-Type, headers in the order they
  // were added, Content-Length from the given size, Connection from the keep-alive flag, then a
  // blank line.
  EXPECT_EQ(web::formatHead(reply, 5, true),
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Cache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "X-Frame-Options: DENY\r\n"
            "Content-Security-Policy: frame-ancestors 'none'\r\n"
            "Content-Length: 5\r\n"
            "Connection: keep-alive\r\n\r\n");

  web::Reply stream;
  stream.contentType = "text/event-stream";
  // With no length given the head uses chunked transfer encoding, and a false flag writes
  // Connection: close.
  EXPECT_EQ(web::formatHead(stream, std::nullopt, false),
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n"
            "Connection: close\r\n\r\n");

  web::Reply notModified;
  notModified.status = 304;
  // This 304 head carries neither Content-Type nor Content-Length, even though a length of 0 is
  // passed.
  EXPECT_EQ(web::formatHead(notModified, 0, true), "HTTP/1.1 304 Not Modified\r\nConnection: keep-alive\r\n\r\n");
}

TEST(HttpWire, ChunksAreSizedInHexAndNeverEmpty) {
  // The size is written in hex: the nine bytes give "9", and the 26 bytes below give "1a".
  EXPECT_EQ(web::formatChunk("data: x\n\n"), "9\r\ndata: x\n\n\r\n");
  EXPECT_EQ(web::formatChunk(std::string(26, 'a')), "1a\r\n" + std::string(26, 'a') + "\r\n");
  // An empty payload writes nothing, because a zero-size chunk would end a chunked body.
  EXPECT_EQ(web::formatChunk(""), "");
}
