#include "web/http_server.h"

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "platform/sockets.h"
#include "web/access.h"
#include "web/connection_threads.h"
#include "web/envelope.h"

namespace web {
namespace {

// Reading a request (and waiting for the next one on a kept-alive
// connection) may take this long per read.
constexpr time_t kHeaderReadLimitSeconds = 10;
// Answers have no deadline (console streams stay open for days); this only
// bounds how long a peer that stopped reading can hold a thread.
constexpr time_t kWriteStallSeconds = 24 * 3600;

}  // namespace

HttpServer::HttpServer(Router router) : router_(std::move(router)) {
  server_.new_task_queue = [] { return new ThreadPerConnection; };
  // The library's default would let two programs share one port. The socket
  // is remembered to widen its accept queue once it listens.
  server_.set_socket_options([this](int sock) {
    platform::setListenSocketOptions(sock);
    listenSocket_ = sock;
  });
  server_.set_read_timeout(kHeaderReadLimitSeconds, 0);
  server_.set_write_timeout(kWriteStallSeconds, 0);
  server_.set_keep_alive_timeout(kHeaderReadLimitSeconds);
  server_.set_keep_alive_max_count(1000);
  server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    return secure(req, res) ? httplib::Server::HandlerResponse::Handled
                            : httplib::Server::HandlerResponse::Unhandled;
  });
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { router_.dispatch(req, res); };
  server_.Get(".*", dispatch);
  server_.Post(".*", dispatch);
  server_.Put(".*", dispatch);
  server_.Delete(".*", dispatch);
  server_.Patch(".*", dispatch);
  server_.Options(".*", dispatch);
  server_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    logLine("处理请求 " + req.method + " " + req.path + " 时出错: " + what);
    writeErr(res, 500, "内部错误");
  });
}

HttpServer::~HttpServer() { stop(); }

Result<int> HttpServer::bind(const std::string& host, int port) {
  errno = 0;
  const bool bound = port == 0 ? (port = server_.bind_to_any_port(host)) > 0 : server_.bind_to_port(host, port);
  if (!bound) {
    std::string reason = errno ? std::strerror(errno) : "address unavailable";
    return Error{"listen tcp " + host + ":" + std::to_string(port) + ": " + reason};
  }
  platform::widenListenBacklog(listenSocket_);
  return port;
}

void HttpServer::serveInBackground(std::function<void(const std::string&)> onError) {
  thread_ = std::thread([this, onError = std::move(onError)] {
    if (!server_.listen_after_bind() && onError) onError("listener closed");
  });
}

void HttpServer::stop() {
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

}  // namespace web
