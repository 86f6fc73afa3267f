/*
 * Builds the JSON envelope replies, maps error kinds to statuses, and reads request bodies as JSON
 * after checking size and Content-Type.
 */
#include "web/envelope.h"

#include <sstream>

namespace web {
namespace {

template <class J>
Reply envelope(int status, const J& body) {
  Reply r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = encodeJSON(body) + "\n";
  return r;
}

// Only a body that says it is JSON is read as JSON: a page of another site
// can send text/plain without asking first, but not application/json.
bool declaresJSON(const Request& req) {
  std::string type = req.header("Content-Type");
  // "Application/JSON ; charset=utf-8" becomes "application/json": parameters cut, trailing spaces
  // dropped, letters lowered.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return type == "application/json";
}

}  // namespace

int statusOf(ErrorKind kind, Failures rule) {
  // Under AllAs400 a NotFound gives 400, but Unauthorized and Forbidden keep 401 and 403.
  if (rule == Failures::AllAs400 && kind != ErrorKind::Unauthorized && kind != ErrorKind::Forbidden) return 400;
  switch (kind) {
    case ErrorKind::BadRequest:
    case ErrorKind::Conflict:
      return 400;
    case ErrorKind::Unauthorized:
      return 401;
    case ErrorKind::Forbidden:
      return 403;
    case ErrorKind::NotFound:
      return 404;
    case ErrorKind::Upstream:
      return 502;
    case ErrorKind::Internal:
      break;
  }
  return 500;
}

Reply okReply(const Json& data) { return envelope(200, Json{{"data", data}, {"ok", true}}); }

Reply okReply(const OrderedJson& data) {
  OrderedJson body;
  body["data"] = data;
  body["ok"] = true;
  return envelope(200, body);
}

Reply errorReply(const Error& err) {
  // The kind is kept on the reply so the route's rule can change the status later.
  Reply reply = envelope(statusOf(err.kind), Json{{"error", err.message}, {"ok", false}});
  reply.errorKind = err.kind;
  return reply;
}

Reply okReplyEncoded(std::string_view dataJSON) {
  Reply r;
  r.contentType = "application/json; charset=utf-8";
  // The wrapper adds 20 bytes around the data, so this reserve avoids regrowing.
  r.body.reserve(dataJSON.size() + 22);
  r.body += "{\"data\":";
  r.body += dataJSON;
  r.body += ",\"ok\":true}\n";
  return r;
}

Reply okOrError(const Result<void>& r) { return r ? okReply(Json("ok")) : errorReply(r.error()); }

Result<Json> readJSON(const Request& req) {
  // Size is checked before the type, so an oversized body is refused as too large whatever its
  // Content-Type.
  if (req.body.size() > kMaxJSONBody) return badRequest("请求体过大");
  if (!declaresJSON(req)) return badRequest("请求体必须是 application/json");
  // Like a stream decoder: the first JSON value counts, trailing bytes do not.
  std::istringstream in(req.body);
  Json value;
  try {
    in >> value;
  } catch (const Json::exception& e) {
    return badRequest(e.what());
  }
  return value;
}

Reply noCache(Reply reply) {
  reply.header("Cache-Control", "no-store");
  return reply;
}

}  // namespace web
