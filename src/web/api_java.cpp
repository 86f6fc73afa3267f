/*
 * Java runtime routes: list installed and scanned runtimes, run a scan, and let a local user add
 * one by path.
 */
#include "web/api_java.h"

#include "base/strings.h"
#include "web/envelope.h"

namespace web {
namespace {

Result<std::string> decodePath(const Json& body) {
  if (!body.is_object()) return badRequest("请求体必须是 JSON 对象");
  const auto it = body.find("path");
  // A missing or null path becomes an empty string; a given path is trimmed of surrounding spaces.
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) return badRequest("\"path\" 的类型不正确");
  return trimSpace(it->get<std::string>());
}

}  // namespace

Reply handleJavas(Services& s, const Request&) {
  OrderedJson data;
  data["portable"] = java::toJSON(s.runtimes.Installed());
  data["scanned"] = java::toJSON(s.javas.Cached());
  return noCache(okReply(data));
}

// The scan gets the request context, so it ends when that context does.
Reply handleJavaScan(Services& s, const Request& req) { return okReply(java::toJSON(s.javas.Scan(req.ctx))); }

Reply handleJavaAdd(Services& s, const Request& req) {
  // Refused before the body is read, so a remote caller learns nothing about the path.
  if (!isLoopbackReq(req)) return errorReply(forbidden("添加本机 Java 仅支持在本机操作"));
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto path = decodePath(*body);
  if (!path) return errorReply(path.error());
  auto added = s.javas.AddManual(*path);
  if (!added) return errorReply(added.error());
  return okReply(java::toJSON(*added));
}

}  // namespace web
