#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "dl/fetch.h"

namespace mcsrc {

// Fetches one JSON document and decodes it with `parse`; a failure of either
// is wrapped in `failed` ("获取 … 失败: …"). A document that does not decode
// is the service's fault: an Upstream error.
template <class Parse>
auto fetchParsed(const Catalogue& cat, const Context& ctx, const std::vector<std::string>& urls,
                 const std::string& failed, Parse parse) -> decltype(parse(std::declval<const Json&>())) {
  auto doc = cat.downloader().FetchJSON(ctx, urls);
  if (!doc) return wrap(failed, doc.error());
  auto parsed = parse(*doc);
  if (!parsed) return upstream(wrap(failed, parsed.error()).message);
  return parsed;
}

}  // namespace mcsrc
