#pragma once
// The HTTP server: the access guard, then the route table. Every connection
// gets a thread of its own, so long-lived console streams never make an
// ordinary request wait for a worker. The HTTP engine stays inside this
// file's implementation; everything else sees Request and Reply.
#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

#include "base/context.h"
#include "base/result.h"
#include "platform/sockets.h"
#include "web/access.h"
#include "web/router.h"

namespace web {

class HttpServer {
 public:
  // `router` and `access` must outlive the server.
  HttpServer(const Router& router, const Access& access);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (port 0 lets the system choose) and answers the port
  // actually bound. A port outside 0–65535 is refused, never wrapped.
  Result<int> bind(const std::string& host, int port);
  // Serves on a background thread until stop(); `onError` runs if serving
  // ends on its own.
  void serveInBackground(std::function<void(const std::string&)> onError);
  // Ends every stream, stops accepting and waits for open connections to
  // finish. Harmless twice.
  void stop();

 private:
  const Router& router_;
  const Access& access_;
  // Ends when stop() begins: streams see it and finish.
  const Context lifetime_ = Context::background().withCancel();
  httplib::Server server_;
  platform::NativeSocket listenSocket_ = -1;
  std::thread thread_;
};

}  // namespace web
