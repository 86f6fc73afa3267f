/*
 * Matches requests against the registered routes segment by segment. add splits each pattern once
 * and counts its literal segments. match walks every entry and keeps those of equal length whose
 * literal segments agree, decoding the parameter segments. Among the entries for the request's
 * method, it keeps the one with the most literal segments, and it collects every method the path
 * is served under. dispatch runs the chosen handler and applies the route's failure rule. If no
 * entry is chosen, it passes GET to the fallback or answers 405. paceOf reuses match without
 * collecting anything.
 */
#include "web/router.h"

#include <algorithm>
#include <map>
#include <set>

namespace web {
namespace {

std::vector<std::string> splitSegments(std::string_view path) {
  std::vector<std::string> segments;
  // One leading slash is skipped. "/" yields one empty segment, and "/a/b/" yields "a", "b", "". A
  // trailing slash therefore changes the segment count, and /api/app/ matches no pattern written
  // /api/app.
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
  // "{}" has nothing between its braces and counts as a literal segment.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view rawPath(const Request& req) {
  std::string_view target = req.target;
  // The query is cut off; without a '?', find gives npos and the whole target is kept.
  return target.substr(0, target.find('?'));
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters, so a trailing "%4" or "%" is kept, as is "%zz".
    // Splitting happens before decoding, so "%2F" stays inside one segment and becomes '/' in the
    // parameter.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%41" gives 4*16+1 = 65, which is 'A'.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void Router::add(std::string method, std::string_view pattern, Handler handler, Failures failures, Pace pace) {
  Entry entry{std::move(method), std::string(pattern), splitSegments(pattern), 0, std::move(handler), failures, pace};
  // Only segments that are not parameters count, so "/api/tasks/{id}" scores 2.
  entry.literals = static_cast<int>(std::count_if(entry.segments.begin(), entry.segments.end(),
                                                  [](const std::string& s) { return !isParam(s); }));
  entries_.push_back(std::move(entry));
}

std::vector<Router::Route> Router::routes() const {
  std::vector<Route> out;
  for (const auto& e : entries_) out.push_back({e.method, e.pattern, e.failures, e.pace});
  return out;
}

const Router::Entry* Router::match(const Request& req, std::map<std::string, std::string>* params,
                                   std::set<std::string>* allowed) const {
  const std::vector<std::string> segments = splitSegments(rawPath(req));
  // HEAD is looked up as GET, so a GET route also serves HEAD.
  const std::string method = req.method == "HEAD" ? "GET" : req.method;

  const Entry* best = nullptr;
  for (const auto& route : entries_) {
    if (route.segments.size() != segments.size()) continue;
    std::map<std::string, std::string> found;
    bool matches = true;
    for (size_t i = 0; i < segments.size() && matches; ++i) {
      if (isParam(route.segments[i])) {
        // The parameter's name is the text between the braces, and decoding is done only when the
        // caller wants the values.
        if (params) found[route.segments[i].substr(1, route.segments[i].size() - 2)] = percentDecode(segments[i]);
      } else {
        matches = route.segments[i] == segments[i];
      }
    }
    if (!matches) continue;
    // Every entry whose path fits adds its method, whatever the request's method, for the Allow
    // header.
    if (allowed) allowed->insert(route.method);
    // The comparison is strict, so among equal literal counts the route added first wins.
    if (route.method == method && (!best || route.literals > best->literals)) {
      best = &route;
      if (params) *params = std::move(found);
    }
  }
  return best;
}

Pace Router::paceOf(const Request& req) const {
  const Entry* route = match(req, nullptr, nullptr);
  // When nothing matches, Quick is used, so fallback answers and 405 answers never count as
  // blocking.
  return route ? route->pace : Pace::Quick;
}

Reply Router::dispatch(Request req) const {
  const std::string method = req.method == "HEAD" ? "GET" : req.method;
  std::map<std::string, std::string> bestParams;
  std::set<std::string> allowed;
  const Entry* best = match(req, &bestParams, &allowed);

  if (best) {
    req.params = std::move(bestParams);
    Reply reply = best->handler(req);
    // Only a reply carrying errorKind has its status replaced, and only on a route whose rule is
    // not ByKind. Otherwise the handler's status stands.
    if (reply.errorKind && best->failures != Failures::ByKind) reply.status = statusOf(*reply.errorKind, best->failures);
    return reply;
  }
  // HEAD also reaches the fallback, since method was mapped to GET.
  if (method == "GET" && fallback_) return fallback_(req);
  // Every path is served for GET by the interface files.
  allowed.insert("GET");
  // GET and HEAD are always listed, since the fallback serves GET for any path.
  allowed.insert("HEAD");
  std::string allow;
  for (const auto& m : allowed) allow += (allow.empty() ? "" : ", ") + m;
  // The set sorts and removes duplicates, so a path served only by POST answers "Allow: GET, HEAD,
  // POST".
  return textReply(405, "Method Not Allowed\n").header("Allow", allow);
}

}  // namespace web
