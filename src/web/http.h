#pragma once
// The program's own view of an HTTP exchange. Handlers see only these types,
// never the HTTP engine's, so the engine can change without touching them.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"

namespace web {

// Header names compare without regard to case.
struct CaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
};

struct Request {
  std::string method;      // as sent: "GET", "HEAD", "POST", …
  std::string path;        // percent-decoded, without the query
  std::string target;      // as sent: path and query, not decoded
  std::string remoteAddr;  // the peer's IP address
  std::multimap<std::string, std::string, CaseInsensitiveLess> headers;
  std::multimap<std::string, std::string> query;  // decoded
  std::map<std::string, std::string> params;      // the route's "{name}" segments, decoded
  std::string body;
  // Ends when the server shuts down: work on behalf of the request (asking
  // an outside service, waiting for lines) derives its context from it.
  Context ctx = Context::background();

  // The first value, or "" when absent.
  std::string header(std::string_view name) const;
  // Every value of a header sent several times, in order.
  std::vector<std::string> headerValues(std::string_view name) const;
  std::string queryValue(const std::string& name) const;
  std::string param(const std::string& name) const;
};

// Where a streamed answer goes. write() answers false once the peer has gone
// or the program is shutting down; `ctx` ends at the same moment, so a
// stream waits on it instead of polling.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual bool write(std::string_view data) = 0;
  virtual const Context& ctx() const = 0;
};

struct Reply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A long-lived answer (event streams): written piece by piece after the
  // headers instead of `body`; runs until it returns or the sink refuses.
  std::function<void(StreamSink&)> stream;
  // An answer sent from this file, read piece by piece as the client takes
  // it, instead of `body`. A file that cannot be opened answers 404.
  std::string file;

  Reply& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// A plain-text answer ("404 page not found", "forbidden host").
Reply textReply(int status, std::string text);

}  // namespace web
