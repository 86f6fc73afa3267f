#pragma once
// Verified downloads and document fetches over an ordered list of addresses.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

class HTTPClient;

// The waits of the downloader. Tests shorten them so that stall and retry
// paths run in milliseconds.
struct Timing {
  std::chrono::milliseconds stallLimit{90'000};     // no body data for this long ends an attempt
  std::chrono::milliseconds passDelay{2'000};       // pass n waits (n-1) times this
  std::chrono::milliseconds documentLimit{30'000};  // one FetchBytes attempt
};

// Errors are Upstream when a service failed, answered nonsense or sent
// bytes that do not match; local file failures are Internal.
class Downloader {
 public:
  explicit Downloader(HTTPClient& client, Timing timing = {});
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Brings spec.dest into existence, verified; re-uses a good existing file.
  // Two downloads to one destination run one after the other, so they never
  // share a ".part" file and the second re-uses what the first brought.
  Result<void> Fetch(const Context& ctx, const Progress& progress, const FetchSpec& spec);
  // The body of the first address that answers 200.
  Result<std::string> FetchBytes(const Context& ctx, const std::vector<std::string>& urls);
  // FetchBytes, decoded as JSON.
  Result<Json> FetchJSON(const Context& ctx, const std::vector<std::string>& urls);

 private:
  class DestinationLocks;
  HTTPClient& client_;
  const Timing timing_;
  std::unique_ptr<DestinationLocks> locks_;
};

}  // namespace dl
