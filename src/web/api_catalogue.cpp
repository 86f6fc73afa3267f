#include "web/api_catalogue.h"

#include <chrono>

#include "base/context.h"
#include "mcsrc/names.h"
#include "mcsrc/registry.h"
#include "web/envelope.h"

namespace web {
namespace {

// The list endpoints ask outside services; none may hold a request longer.
constexpr std::chrono::seconds kListLimit{60};

}  // namespace

void handleCores(const httplib::Request&, httplib::Response& res) { writeJSON(res, mcsrc::toJson(mcsrc::Cores())); }

void handleMCVersions(const httplib::Request& req, httplib::Response& res) {
  const std::string core = req.get_param_value("core");
  if (!mcsrc::Exists(core)) return writeErr(res, 400, "未知核心: " + core);
  const bool snapshots = req.get_param_value("snapshots") == "1";
  auto versions = mcsrc::ListVersions(Context::background().withTimeout(kListLimit), core, snapshots);
  if (!versions) return writeErr(res, 502, versions.error().message);
  writeJSON(res, mcsrc::toJson(*versions));
}

void handleBuilds(const httplib::Request& req, httplib::Response& res) {
  const std::string core = req.get_param_value("core");
  const std::string mc = req.get_param_value("mc");
  // The version becomes part of an outside address: only a plain token is taken.
  if (!mcsrc::Exists(core) || !mcsrc::isPlainToken(mc)) return writeErr(res, 400, "参数缺失");
  auto builds = mcsrc::ListBuilds(Context::background().withTimeout(kListLimit), core, mc);
  if (!builds) return writeErr(res, 502, builds.error().message);
  writeJSON(res, mcsrc::toJson(*builds));
}

}  // namespace web
