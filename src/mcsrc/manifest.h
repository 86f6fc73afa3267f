#pragma once
// The Mojang version manifest and its cache. Every version list, the 1.12.2
// floor, the Java rule and NewerOrEqual consult it, so one copy is kept for
// ten minutes; when the network fails, the last good copy in the cache
// directory stands in.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/context.h"
#include "base/result.h"

namespace mcsrc {

struct ManifestEntry {
  std::string id, type, url, sha1;
};

struct Manifest {
  std::string latestRelease, latestSnapshot;
  std::vector<ManifestEntry> versions;            // newest first, as Mojang lists them
  std::unordered_map<std::string, size_t> index;  // id → position (0 = newest)

  std::optional<size_t> position(const std::string& id) const;
  const ManifestEntry* find(const std::string& id) const;
  // Both ids known and a listed no later than b; false when either is unknown.
  bool newerOrEqual(const std::string& a, const std::string& b) const;
};

// Decodes the manifest document and builds its index; a malformed document
// or one without versions fails with "清单解析失败".
Result<Manifest> parseManifest(std::string_view text);

inline constexpr const char* kManifestFile = "version_manifest_v2.json";

class ManifestCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kFreshFor{600};

  using Fetcher = std::function<Result<std::string>(const Context&)>;

  // `fetch` brings the manifest's text from the network; the last good copy
  // is written to `cacheFile` and stands in when the network fails.
  ManifestCache(Fetcher fetch, std::string cacheFile, std::function<Clock::time_point()> now = Clock::now)
      : fetch_(std::move(fetch)), cacheFile_(std::move(cacheFile)), now_(std::move(now)) {}

  // A fresh copy, fetching when the last one is older than kFreshFor. One caller fetches at a time;
  // the others wait for its result instead of fetching again.
  Result<std::shared_ptr<const Manifest>> get(const Context& ctx);

 private:
  // Network first, then the cached file; runs without the lock.
  Result<std::shared_ptr<const Manifest>> load(const Context& ctx);

  const Fetcher fetch_;
  const std::string cacheFile_;
  const std::function<Clock::time_point()> now_;
  // Guards manifest_, fetchedAt_ and refreshing_. Taken alone.
  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<const Manifest> manifest_;
  Clock::time_point fetchedAt_;
  bool refreshing_ = false;
};

}  // namespace mcsrc
