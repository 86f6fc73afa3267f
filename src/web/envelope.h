#pragma once
// The JSON envelope every API answer uses:
//   success 200: {"data": …, "ok": true}   failure: {"error": text, "ok": false}
#include <httplib.h>

#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace web {

inline constexpr size_t kMaxJSONBody = 1 << 20;

void writeJSON(httplib::Response& res, const Json& data);
// For data whose keys keep their insertion order (records written in a fixed order).
void writeOrderedJSON(httplib::Response& res, const OrderedJson& data);
void writeErr(httplib::Response& res, int status, std::string_view error);
// Decodes the request body; bodies above kMaxJSONBody are refused.
// Handlers answer an error with 400 and its text.
Result<Json> readJSON(const httplib::Request& req);
// Sets "Cache-Control: no-store".
void noCache(httplib::Response& res);

}  // namespace web
