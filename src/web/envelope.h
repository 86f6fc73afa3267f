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

// BadRequest and Conflict 400, Unauthorized 401, Forbidden 403, NotFound 404,
// Internal 500, Upstream 502.
int statusOf(ErrorKind kind);

Reply okReply(const Json& data);
// For data whose keys keep their insertion order (records written in a fixed order).
Reply okReply(const OrderedJson& data);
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
