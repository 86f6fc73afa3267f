#pragma once
// Verified downloads and document fetches over an ordered list of addresses.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "base/result.h"

namespace dl {

inline constexpr const char* kUserAgent = "Kestrelix/1.0 (Minecraft server setup tool; Windows)";

struct FetchSpec {
  std::vector<std::string> urls;  // tried in this order
  std::string dest;
  std::string sha1, sha256, md5;  // hexadecimal, any case; empty = not checked
  int64_t minSize = 0;
};

// (bytes received so far, announced total or -1)
using Progress = std::function<void(int64_t received, int64_t total)>;

// Brings spec.dest into existence, verified; re-uses a good existing file.
Result<void> Fetch(const Context& ctx, const Progress& progress, const FetchSpec& spec);
// The body of the first address that answers 200.
Result<std::string> FetchBytes(const Context& ctx, const std::vector<std::string>& urls);
// FetchBytes, decoded as JSON.
Result<Json> FetchJSON(const Context& ctx, const std::vector<std::string>& urls);

}  // namespace dl
