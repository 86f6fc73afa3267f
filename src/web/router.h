#pragma once
// The route table. Patterns are paths whose "{name}" segments match exactly one
// segment (percent-decoded); the pattern with more literal segments wins, so
// /api/x/{id}/restore beats /api/x/{id}, and any /api/ route beats the "/"
// fallback. A GET route also answers HEAD. A path served under other methods
// only answers 405 with an Allow header.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "web/envelope.h"
#include "web/http.h"

namespace web {

// Every handler has this shape: the request in (with its route parameters
// filled in), the whole answer out.
using Handler = std::function<Reply(const Request&)>;

class Router {
 public:
  struct Route {
    std::string method;
    std::string pattern;
    Failures failures = Failures::ByKind;
    Pace pace = Pace::Quick;
  };

  // `failures` is the route's rule for the status of a failed answer;
  // `pace` tells whether its handler may block on something outside.
  void add(std::string method, std::string_view pattern, Handler handler, Failures failures = Failures::ByKind,
           Pace pace = Pace::Quick);
  void add(std::string method, std::string_view pattern, Handler handler, Pace pace) {
    add(std::move(method), pattern, std::move(handler), Failures::ByKind, pace);
  }
  // Catch-all for GET paths no other route takes (the interface files).
  void setFallback(Handler handler) { fallback_ = std::move(handler); }
  // `req` as the engine gave it; its params are filled from the matched route.
  Reply dispatch(Request req) const;
  // The pace of the route dispatch() would choose; Quick for the fallback
  // and for refusals.
  Pace paceOf(const Request& req) const;
  // Every route, in the order added (the fallback not included).
  std::vector<Route> routes() const;

 private:
  struct Entry {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;  // "{name}" marks a parameter
    int literals = 0;
    Handler handler;
    Failures failures = Failures::ByKind;
    Pace pace = Pace::Quick;
  };
  // The route for `req`'s method and path, with its parameters, and every
  // method the path is served under; null when none matches.
  const Entry* match(const Request& req, std::map<std::string, std::string>* params,
                     std::set<std::string>* allowed) const;

  std::vector<Entry> entries_;
  Handler fallback_;
};

// "%41b" → "Ab"; a malformed escape is kept literally.
std::string percentDecode(std::string_view text);

}  // namespace web
