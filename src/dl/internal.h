#pragma once
// Pieces of the downloader that tests reach directly. Not for other modules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dl/fetch.h"

namespace dl::internal {

// "https://host:port/path" → "host:port"; text without "://" is kept whole.
std::string shortURL(std::string_view url);

// The re-use check: the size of spec.dest when it may be kept as it is.
std::optional<int64_t> verifyFile(const FetchSpec& spec);

}  // namespace dl::internal
