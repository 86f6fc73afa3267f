#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "dl/fetch.h"

namespace mcsrc {

// Fetches one JSON document and decodes it with `parse`; a failure of either
// is wrapped in `failed` ("获取 … 失败: …").
template <class Parse>
auto fetchParsed(const Context& ctx, const std::vector<std::string>& urls, const std::string& failed, Parse parse)
    -> decltype(parse(std::declval<const Json&>())) {
  auto doc = dl::FetchJSON(ctx, urls);
  if (!doc) return wrap(failed, doc.error());
  auto parsed = parse(*doc);
  if (!parsed) return wrap(failed, parsed.error());
  return parsed;
}

}  // namespace mcsrc
