#include "web/router.h"

#include <algorithm>
#include <set>

#include "web/envelope.h"

namespace web {
namespace {

std::vector<std::string> splitSegments(std::string_view path) {
  std::vector<std::string> segments;
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

bool isParam(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view rawPath(const httplib::Request& req) {
  std::string_view target = req.target;
  return target.substr(0, target.find('?'));
}

}  // namespace

std::string PathParams::get(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? "" : it->second;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void Router::add(std::string method, std::string_view pattern, Handler handler) {
  Route route{std::move(method), splitSegments(pattern), 0, std::move(handler)};
  route.literals = static_cast<int>(std::count_if(route.segments.begin(), route.segments.end(),
                                                  [](const std::string& s) { return !isParam(s); }));
  routes_.push_back(std::move(route));
}

void Router::dispatch(const httplib::Request& req, httplib::Response& res) const {
  const std::vector<std::string> segments = splitSegments(rawPath(req));
  const std::string method = req.method == "HEAD" ? "GET" : req.method;

  const Route* best = nullptr;
  PathParams bestParams;
  std::set<std::string> allowed;
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    PathParams params;
    bool matches = true;
    for (size_t i = 0; i < segments.size() && matches; ++i) {
      if (isParam(route.segments[i])) {
        params.set(route.segments[i].substr(1, route.segments[i].size() - 2), percentDecode(segments[i]));
      } else {
        matches = route.segments[i] == segments[i];
      }
    }
    if (!matches) continue;
    allowed.insert(route.method);
    if (route.method == method && (!best || route.literals > best->literals)) {
      best = &route;
      bestParams = std::move(params);
    }
  }

  if (best) return best->handler(req, res, bestParams);
  if (method == "GET" && fallback_) return fallback_(req, res, PathParams{});
  // Every path is served for GET by the interface files.
  allowed.insert("GET");
  allowed.insert("HEAD");
  std::string allow;
  for (const auto& m : allowed) allow += (allow.empty() ? "" : ", ") + m;
  res.set_header("Allow", allow);
  res.status = 405;
  res.set_content("Method Not Allowed\n", "text/plain; charset=utf-8");
}

}  // namespace web
