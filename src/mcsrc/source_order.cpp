#include "mcsrc/source_order.h"

#include "app/config.h"
#include "app/endpoints.h"

namespace mcsrc {

std::vector<std::string> Order2(const std::string& mirror, const std::string& official) {
  const std::string source = app::GetConfig().source;
  if (source == "official") return {official};
  if (source == "mirror") return {mirror};
  return {mirror, official};
}

bool officialOnly() { return app::GetConfig().source == "official"; }

std::vector<std::string> URLPair(const std::string& url) {
  const std::string mirrorBase = app::Endpoint("bmclapi");
  std::string changed = url;
  for (const char* key : {"mojangMeta", "mojangData", "mojangLauncherMeta", "mojangLauncher"}) {
    const std::string base = app::Endpoint(key);
    // Only a whole base address at the start counts, so a host that merely
    // begins with the same text is left alone.
    const bool atStart = !base.empty() && changed.compare(0, base.size(), base) == 0 &&
                         (changed.size() == base.size() || changed[base.size()] == '/' || changed[base.size()] == '?');
    if (atStart) {
      changed = mirrorBase + changed.substr(base.size());
      break;
    }
  }
  if (changed == url) return {url};
  return Order2(changed, url);
}

}  // namespace mcsrc
