#pragma once
// Pieces of the downloader that tests reach directly. Not for other modules.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dl/fetch.h"

namespace dl::internal {

// The waits of Fetch. Tests shorten them (before any download starts) so
// that stall and retry paths run in milliseconds.
struct Timing {
  std::chrono::milliseconds stallLimit{90'000};  // no body data for this long ends an attempt
  std::chrono::milliseconds passDelay{2'000};    // pass n waits (n-1) times this
  std::chrono::milliseconds documentLimit{30'000};  // one FetchBytes attempt
};
Timing timing();
void setTiming(const Timing& t);

// "https://host:port/path" → "host:port"; text without "://" is kept whole.
std::string shortURL(std::string_view url);

// The re-use check: the size of spec.dest when it may be kept as it is.
std::optional<int64_t> verifyFile(const FetchSpec& spec);

}  // namespace dl::internal
