#include "web/envelope.h"

#include <sstream>

namespace web {
namespace {

template <class J>
void writeEnvelope(httplib::Response& res, int status, const J& body) {
  res.status = status;
  res.set_content(encodeJSON(body) + "\n", "application/json; charset=utf-8");
}

}  // namespace

void writeJSON(httplib::Response& res, const Json& data) {
  writeEnvelope(res, 200, Json{{"data", data}, {"ok", true}});
}

void writeOrderedJSON(httplib::Response& res, const OrderedJson& data) {
  OrderedJson body;
  body["data"] = data;
  body["ok"] = true;
  writeEnvelope(res, 200, body);
}

void writeErr(httplib::Response& res, int status, std::string_view error) {
  writeEnvelope(res, status, Json{{"error", error}, {"ok", false}});
}

Result<Json> readJSON(const httplib::Request& req) {
  if (req.body.size() > kMaxJSONBody) return Error{"请求体过大"};
  // Like a stream decoder: the first JSON value counts, trailing bytes do not.
  std::istringstream in(req.body);
  Json value;
  try {
    in >> value;
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
  return value;
}

void noCache(httplib::Response& res) { res.set_header("Cache-Control", "no-store"); }

}  // namespace web
