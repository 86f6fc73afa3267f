/*
 * Implements the manifest's id lookups and parsing, and the cache that keeps one parsed copy
 * shared between threads. get decides under the lock whether the copy is fresh and whether to wait
 * for another caller's fetch or fetch itself. load runs unlocked, trying the network before the
 * copy on disk.
 */
#include "mcsrc/manifest.h"

#include "platform/atomic_file.h"
#include "base/json.h"
#include "mcsrc/decode.h"

namespace mcsrc {

std::optional<size_t> Manifest::position(const std::string& id) const {
  auto it = index.find(id);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

const ManifestEntry* Manifest::find(const std::string& id) const {
  auto pos = position(id);
  return pos ? &versions[*pos] : nullptr;
}

// Position 0 is the newest, so a smaller position means newer: positions 3 and 7 give true for (a,
// b) and false for (b, a).
bool Manifest::newerOrEqual(const std::string& a, const std::string& b) const {
  auto pa = position(a), pb = position(b);
  return pa && pb && *pa <= *pb;
}

Result<Manifest> parseManifest(std::string_view text) {
  auto doc = parseJSON(text);
  if (!doc) return Error{"清单解析失败"};
  Decoder d;
  Manifest m;
  const Json& root = d.asObject(*doc, "manifest");
  const Json& latest = d.object(root, "latest");
  m.latestRelease = d.str(latest, "release");
  m.latestSnapshot = d.str(latest, "snapshot");
  for (const Json& item : d.array(root, "versions")) {
    const Json& v = d.asObject(item, "versions");
    m.versions.push_back({d.str(v, "id"), d.str(v, "type"), d.str(v, "url"), d.str(v, "sha1")});
  }
  if (!d.ok() || m.versions.empty()) return Error{"清单解析失败"};
  // emplace keeps the first position of a repeated id, so its newest listing wins.
  for (size_t i = 0; i < m.versions.size(); ++i) m.index.emplace(m.versions[i].id, i);
  return m;
}

Result<std::shared_ptr<const Manifest>> ManifestCache::get(const Context& ctx) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (manifest_ && now_() - fetchedAt_ < kFreshFor) return manifest_;
    if (!refreshing_) break;
    // Someone else is fetching: wait for that result, but not past our own end.
    cv_.wait_for(lock, std::chrono::milliseconds(50));
    if (auto e = ctx.err()) return wrap("获取 Minecraft 版本清单失败", *e);
  }
  refreshing_ = true;
  // refreshing_ stops other callers from starting a second fetch while the lock is released.
  lock.unlock();
  auto loaded = load(ctx);
  lock.lock();
  refreshing_ = false;
  if (loaded) {
    // A failed load keeps the previous copy and its time; a copy read from disk also counts as
    // fresh for kFreshFor.
    manifest_ = *loaded;
    fetchedAt_ = now_();
  }
  cv_.notify_all();
  return loaded;
}

Result<std::shared_ptr<const Manifest>> ManifestCache::load(const Context& ctx) {
  Error failure;
  auto body = fetch_(ctx);
  if (body) {
    auto parsed = parseManifest(*body);
    if (parsed) {
      (void)platform::writeFileAtomic(cacheFile_, *body, 0644);  // only a fallback: a failed write changes nothing now
      return std::make_shared<const Manifest>(std::move(*parsed));
    }
    // The disk copy is still tried after an undecodable body, which is reported as upstream.
    failure = upstream(parsed.error().message);
  } else {
    failure = body.error();
  }
  // A bad disk copy's own error is dropped; the network failure is what is reported.
  if (auto text = platform::readFile(cacheFile_)) {
    if (auto parsed = parseManifest(*text)) return std::make_shared<const Manifest>(std::move(*parsed));
  }
  return wrap("获取 Minecraft 版本清单失败", failure);
}

}  // namespace mcsrc
