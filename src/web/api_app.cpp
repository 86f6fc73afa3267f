#include "web/api_app.h"

#include "app/backgrounds.h"
#include "app/folders.h"
#include "app/version.h"
#include "platform/path.h"
#include "web/envelope.h"
#include "web/http_date.h"

namespace web {
namespace {

app::Backgrounds backgrounds(const Services& s) { return app::Backgrounds(platform::joinPath(s.config.BaseDir(), "bg")); }

Reply pageNotFound() { return textReply(404, "404 page not found\n"); }

std::string stringField(const Json& body, const char* key) {
  if (!body.is_object()) return "";
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Reply handleApp(Services& s, const Request& req) {
  const app::Config cfg = s.config.GetConfig();
  const std::vector<std::string> ips = s.access.localNames().ipv4Addresses();
  OrderedJson data;  // keys in alphabetical order, as the interface reads them
  data["autoStart"] = s.autostart.enabled();
  data["availRamMb"] = app::AvailRAMMB();
  data["backupsRoot"] = s.config.BackupsRoot();
  data["base"] = s.config.BaseDir();
  data["config"] = app::PublicConfigJSON(cfg);
  data["ips"] = ips.empty() ? OrderedJson(nullptr) : OrderedJson(ips);
  data["lanSet"] = !cfg.accessPasswordHash.empty();
  // Some settings change only at this machine; the page shows them read-only elsewhere.
  data["local"] = isLoopbackReq(req);
  data["port"] = s.port;
  data["ramMb"] = app::TotalRAMMB();
  data["serversRoot"] = s.config.ServersRoot();
  data["version"] = app::kVersion;
  return okReply(data);
}

Reply handleSetConfig(Services& s, const Request& req) {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto patch = app::DecodeConfigPatch(*body);
  if (!patch) return errorReply(patch.error());
  const app::Config before = s.config.GetConfig();
  if (!isLoopbackReq(req) && app::ChangesLocalOnlySettings(before, *patch))
    return errorReply(forbidden("存放目录、备份目录和更新源仅支持在本机修改（远程管理时请在主机上操作）"));
  auto applied = app::ApplyConfigPatch(s.config, *patch, s.autostart);
  if (!applied) return errorReply(applied.error());
  // Whoever logged in under the old password or LAN setting logs in again.
  if (applied->listenLan != before.listenLan || applied->accessPasswordHash != before.accessPasswordHash)
    s.access.endSessions();
  return okReply(app::PublicConfigJSON(*applied));
}

// Quitting only queues the request: shutdown begins on the main thread, and
// the server sends the answers its handlers have given before it stops, so
// this one still reaches the browser.
Reply handleShutdown(Services& s, const Request&) {
  if (s.quit) s.quit();
  return okReply(Json("ok"));
}

Reply handlePickDir(Services&, const Request& req) {
  if (!isLoopbackReq(req)) return errorReply(forbidden("文件夹选择仅支持在本机操作（远程管理时请手动填写路径）"));
  auto picked = app::PickFolder();
  if (!picked) return errorReply(picked.error());
  return okReply(Json{{"path", *picked}});
}

Reply handleOpenPath(Services&, const Request& req) {
  if (!isLoopbackReq(req)) return errorReply(forbidden("打开目录仅支持在本机操作"));
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  return okOrError(app::OpenFolder(stringField(*body, "path")));
}

Reply handleBGList(Services& s, const Request&) { return okReply(Json{{"images", backgrounds(s).List()}}); }

Reply handleBGImage(Services& s, const Request& req) {
  auto picture = backgrounds(s).Find(req.param("name"));
  if (!picture) return pageNotFound();
  Reply reply;
  reply.header("Cache-Control", "max-age=3600");
  reply.header("Last-Modified", formatHTTPDate(picture->modified));
  if (auto since = parseHTTPDate(req.header("If-Modified-Since")); since && picture->modified <= *since) {
    reply.status = 304;
    return reply;
  }
  // Pictures can be large: the server streams them from the disk.
  reply.contentType = picture->contentType;
  reply.file = picture->path;
  return reply;
}

}  // namespace web
