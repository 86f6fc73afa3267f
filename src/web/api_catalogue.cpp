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

template <class T>
Reply listReply(const Result<T>& list) {
  return list ? okReply(mcsrc::toJson(*list)) : errorReply(list.error());
}

}  // namespace

Reply handleCores(Services&, const Request&) { return okReply(mcsrc::toJson(mcsrc::Cores())); }

Reply handleMCVersions(Services& s, const Request& req) {
  const std::string core = req.queryValue("core");
  if (!mcsrc::Exists(core)) return errorReply(badRequest("未知核心: " + core));
  const bool snapshots = req.queryValue("snapshots") == "1";
  return listReply(
      mcsrc::ListVersions(s.catalogue, req.ctx.withTimeout(kListLimit), core, snapshots));
}

Reply handleBuilds(Services& s, const Request& req) {
  const std::string core = req.queryValue("core");
  const std::string mc = req.queryValue("mc");
  // The version becomes part of an outside address: only a plain token is taken.
  if (!mcsrc::Exists(core) || !mcsrc::isPlainToken(mc)) return errorReply(badRequest("参数缺失"));
  return listReply(mcsrc::ListBuilds(s.catalogue, req.ctx.withTimeout(kListLimit), core, mc));
}

}  // namespace web
