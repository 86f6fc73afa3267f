#pragma once
// The HTTP server: the access guard, then the route table. Every connection
// gets a thread of its own, so long-lived console streams never make an
// ordinary request wait for a worker.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "base/result.h"
#include "web/router.h"

namespace web {

class HttpServer {
 public:
  explicit HttpServer(Router router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (port 0 lets the system choose) and answers the port
  // actually bound.
  Result<int> bind(const std::string& host, int port);
  // Serves on a background thread until stop(); `onError` runs if serving
  // ends on its own.
  void serveInBackground(std::function<void(const std::string&)> onError);
  // Closes the listener and waits for open connections to finish.
  void stop();

 private:
  Router router_;
  httplib::Server server_;
  int listenSocket_ = -1;
  std::thread thread_;
};

}  // namespace web
