#pragma once
// The program's own view of an HTTP exchange. Handlers see only these types,
// never the HTTP engine's, so the engine can change without touching them.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"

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

// How long a handler may take. Most answer from what the program holds; one
// that may block waits on something outside it (an outside service, a
// desktop dialog, a scan of the disks). The server keeps workers for the
// quick ones however many of the others wait.
enum class Pace { Quick, MayBlock };

// A long-lived answer (event streams) that other threads feed. The server
// takes what is ready whenever the feed wakes it and the previous piece has
// gone out, so a slow reader leaves its backlog with the feed instead of in
// a queue, and a burst of news costs one write. The stream ends when the
// client goes or the server stops; the feed is then released.
class Feed {
 public:
  virtual ~Feed() = default;
  // Called once, before any take(). `wake` may be called from any thread,
  // any number of times, for as long as the feed lives.
  virtual void start(std::function<void()> wake) = 0;
  // Everything ready now, possibly nothing. Never called concurrently.
  virtual std::string take() = 0;
  // True once the feed has nothing more to give: the answer ends after what
  // take() returned last.
  virtual bool finished() const { return false; }
  // After a wake the server waits this long before it takes, so that what
  // a busy moment brings goes out in one write; zero takes at once. The
  // first take, right after start(), never waits.
  virtual std::chrono::milliseconds gatherFor() const { return {}; }
  // Written on its own at every tick of a fixed ticker started with the
  // stream (keep-alive comments); no ticker when the period is zero.
  virtual std::chrono::milliseconds tickEvery() const { return {}; }
  virtual std::string tick() { return {}; }
};

struct Reply {
  int status = 200;
  // Set on the envelope of a failure: the route's rule chooses the status by it.
  std::optional<ErrorKind> errorKind;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A long-lived answer written as it is fed, instead of `body`.
  std::shared_ptr<Feed> feed;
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
