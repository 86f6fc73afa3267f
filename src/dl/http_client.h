#pragma once
// The one HTTP client every outgoing request of the program goes through.
//
// Settings: proxies from the environment (http_proxy/HTTP_PROXY, https_proxy/
// HTTPS_PROXY, no_proxy/NO_PROXY; loopback addresses are never proxied), TLS
// certificates verified, 15 s for the TLS handshake, 60 s for the response
// headers once the request is written, connections (and TLS sessions) kept
// and re-used across requests and threads, redirects followed (at most 10;
// never from https to plain http), only the http and https schemes.
// There is no overall time limit unless the request sets one: callers bound
// their work with the context.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"

namespace dl {

struct HTTPRequest {
  std::string method = "GET";
  std::string url;
  // Sent as given; "User-Agent" is added unless present.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // For the whole exchange; zero means none.
  std::chrono::milliseconds timeout{0};
};

// What the caller does with the answer. All callbacks run on the calling
// thread, inside send().
struct ResponseHandler {
  // Once, with the final status (after redirects) and the announced length
  // (-1 when none), before any body byte. false: the body is not read and
  // the exchange ends without an error.
  std::function<bool(int status, int64_t contentLength)> onResponse;
  // Each piece of the body as it arrives. false: stop reading, no error.
  std::function<bool(std::string_view chunk)> onData;
  // Often while the exchange runs (at least about once a second, also when
  // no data moves): a place to check timers and cancel the context.
  std::function<void()> onTick;
};

struct Exchange {
  int status = 0;
  int64_t contentLength = -1;
  // The connection ended before the announced length arrived. Only reported
  // (instead of an error) when a positive length was announced, so that the
  // caller can name the sizes; the body is then incomplete.
  bool cutShort = false;
};

struct ClientOptions {
  std::chrono::milliseconds handshake{15000};  // TLS handshake
  std::chrono::milliseconds headers{60000};    // response headers, from the request written
  std::string caFile;                          // trusted certificates (tests); empty: the system store
};

class HTTPClient {
 public:
  explicit HTTPClient(ClientOptions options = {});
  ~HTTPClient();
  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  // Runs one exchange. A transport failure is the error; when `ctx` ends
  // first, the error is the context's own.
  Result<Exchange> send(const Context& ctx, const HTTPRequest& req, const ResponseHandler& handler);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace dl
