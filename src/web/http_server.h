#pragma once
// The HTTP server: the access guard, then the route table. Reading and
// writing run on a small set of I/O threads that never block; handlers run on
// a bounded worker pool, where a route that may block on something outside
// the program cannot take the workers the quick ones need, and a streamed
// answer is written from the I/O threads, holding no worker. The HTTP engine
// stays inside this file's implementation; everything else sees Request and
// Reply.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "web/access.h"
#include "web/router.h"

namespace web {

// What one peer may cost the program. Each limit closes or refuses only the
// connection that crosses it; the others go on being served.
struct ServerLimits {
  // The whole request head (request line and headers) must arrive within
  // this time, and so must the next request on a kept-alive connection.
  std::chrono::seconds headerDeadline{10};
  // A body must arrive within this time once its head has.
  std::chrono::seconds bodyDeadline{30};
  // An answer whose reader takes no bytes for this long is ended. Streams
  // write a ping well within it, so a live client never reaches it.
  std::chrono::seconds writeStall{60};
  size_t maxHeaderBytes = 64 * 1024;  // above: 431
  size_t maxHeaderLines = 100;        // above: 431
  size_t maxBodyBytes = 1 << 20;      // above: 413, before a byte of it is read
  // Connections served at once, in total and per peer address; a connection
  // beyond any of these is closed as soon as it is accepted. An address on
  // the network has the smaller cap (a browser opens six at most to one
  // host), and the last loopbackReserve of the total are kept for this
  // machine's own connections: peers on the network can fill the rest but
  // never lock the owner out.
  size_t maxConnections = 1024;
  size_t maxConnectionsPerAddress = 512;
  size_t maxConnectionsPerNetworkAddress = 32;
  size_t loopbackReserve = 64;
  // Handler threads at most, and how many of them only quick routes may
  // take, so routes that wait on something outside never hold them all.
  size_t maxWorkers = 32;
  size_t quickWorkers = 8;
};

class HttpServer {
 public:
  // `router` and `access` must outlive the server.
  HttpServer(const Router& router, const Access& access, ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (port 0 lets the system choose) and answers the port
  // actually bound. A port outside 0–65535 is refused, never wrapped.
  Result<int> bind(const std::string& host, int port);
  // Serves on background threads until stop(); `onError` runs if serving
  // ends on its own.
  void serveInBackground(std::function<void(const std::string&)> onError);
  // Ends every stream, stops accepting and waits for open connections to
  // finish. Harmless twice.
  void stop();

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace web
