#pragma once
// The route table. Patterns are paths whose "{name}" segments match exactly one
// segment (percent-decoded); the pattern with more literal segments wins, so
// /api/x/{id}/restore beats /api/x/{id}, and any /api/ route beats the "/"
// fallback. A GET route also answers HEAD. A path served under other methods
// only answers 405 with an Allow header.
#include <httplib.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace web {

class PathParams {
 public:
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
  // The decoded segment, or "" when the pattern has no such parameter.
  std::string get(const std::string& name) const;

 private:
  std::map<std::string, std::string> values_;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&, const PathParams&)>;

class Router {
 public:
  void add(std::string method, std::string_view pattern, Handler handler);
  // Catch-all for GET paths no other route takes (the interface files).
  void setFallback(Handler handler) { fallback_ = std::move(handler); }
  void dispatch(const httplib::Request& req, httplib::Response& res) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" marks a parameter
    int literals = 0;
    Handler handler;
  };
  std::vector<Route> routes_;
  Handler fallback_;
};

// "%41b" → "Ab"; a malformed escape is kept literally.
std::string percentDecode(std::string_view text);

}  // namespace web
