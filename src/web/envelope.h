#pragma once
// The JSON envelope every API answer uses:
//   success 200: {"data": …, "ok": true}   failure: {"error": text, "ok": false}
// and the one place where an error's kind becomes an HTTP status.
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "web/http.h"

namespace web {

inline constexpr size_t kMaxJSONBody = 1 << 20;

// How a route answers the failures of its operation.
enum class Failures {
  ByKind,  // BadRequest and Conflict 400, Unauthorized 401, Forbidden 403,
           // NotFound 404, Internal 500, Upstream 502
  // 400 whatever went wrong, an unknown instance included: the interface
  // shows the text and nothing else. Refused access keeps its 401 or 403.
  AllAs400,
};

// The one place where an error's kind becomes an HTTP status.
int statusOf(ErrorKind kind, Failures rule = Failures::ByKind);

Reply okReply(const Json& data);
// For data whose keys keep their insertion order (records written in a fixed order).
Reply okReply(const OrderedJson& data);
// For data already encoded as JSON text the way encodeJSON writes it.
Reply okReplyEncoded(std::string_view dataJSON);
// Its status by the error's kind; the route's rule may change it (router.h).
Reply errorReply(const Error& err);

// "ok" for success, the error otherwise.
Reply okOrError(const Result<void>& r);

// Decodes the request body as JSON; bodies above kMaxJSONBody, and bodies
// whose Content-Type is not application/json, are refused. Every failure is
// a BadRequest error.
Result<Json> readJSON(const Request& req);

// Sets "Cache-Control: no-store".
Reply noCache(Reply reply);

}  // namespace web
