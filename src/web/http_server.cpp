#include "web/http_server.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <cstring>

#include "platform/log.h"
#include "platform/sockets.h"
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

Request toRequest(const httplib::Request& in, const Context& lifetime) {
  Request req;
  req.ctx = lifetime;
  req.method = in.method;
  req.path = in.path;
  req.target = in.target;
  req.remoteAddr = in.remote_addr;
  for (const auto& [name, value] : in.headers) req.headers.emplace(name, value);
  for (const auto& [name, value] : in.params) req.query.emplace(name, value);
  req.body = in.body;
  return req;
}

// A stream's writes go to the connection until the peer goes or the server stops.
class ChunkSink : public StreamSink {
 public:
  ChunkSink(httplib::DataSink& sink, const Context& ctx) : sink_(sink), ctx_(ctx) {}
  bool write(std::string_view data) override { return !ctx_.done() && sink_.write(data.data(), data.size()); }
  const Context& ctx() const override { return ctx_; }

 private:
  httplib::DataSink& sink_;
  const Context& ctx_;
};

void writeReply(Reply reply, const Context& lifetime, httplib::Response& out) {
  // Left unset, a plain success becomes 206 when the request asked for a byte range.
  if (reply.status != 200) out.status = reply.status;
  for (auto& [name, value] : reply.headers) out.set_header(name, value);
  if (reply.stream) {
    out.set_chunked_content_provider(reply.contentType, [stream = std::move(reply.stream), &lifetime](
                                                            size_t, httplib::DataSink& sink) {
      ChunkSink chunks(sink, lifetime);
      stream(chunks);
      sink.done();
      return true;
    });
  } else if (!reply.contentType.empty() || !reply.body.empty()) {
    out.set_content(std::move(reply.body), reply.contentType.c_str());
  }
}

}  // namespace

HttpServer::HttpServer(const Router& router, const Access& access) : router_(router), access_(access) {
  server_.new_task_queue = [] { return new ThreadPerConnection; };
  // The library's default would let two programs share one port. The socket
  // is remembered to widen its accept queue once it listens.
  server_.set_socket_options([this](socket_t sock) {
    platform::setListenSocketOptions(sock);
    listenSocket_ = sock;
  });
  server_.set_read_timeout(kHeaderReadLimitSeconds, 0);
  server_.set_write_timeout(kWriteStallSeconds, 0);
  server_.set_keep_alive_timeout(kHeaderReadLimitSeconds);
  server_.set_keep_alive_max_count(1000);
  // The guard runs before the library reads a body; the route table after.
  server_.set_pre_routing_handler([this](const httplib::Request& in, httplib::Response& out) {
    auto refused = access_.guard(toRequest(in, lifetime_));
    if (!refused) return httplib::Server::HandlerResponse::Unhandled;
    writeReply(std::move(*refused), lifetime_, out);
    return httplib::Server::HandlerResponse::Handled;
  });
  auto dispatch = [this](const httplib::Request& in, httplib::Response& out) {
    writeReply(router_.dispatch(toRequest(in, lifetime_)), lifetime_, out);
  };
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
    writeReply(errorReply(Error{"内部错误"}), Context::background(), res);
  });
}

HttpServer::~HttpServer() { stop(); }

Result<int> HttpServer::bind(const std::string& host, int port) {
  if (port < 0 || port > 65535) return Error{"listen tcp " + host + ":" + std::to_string(port) + ": invalid port"};
  errno = 0;
  const int bound = port == 0 ? server_.bind_to_any_port(host) : (server_.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    std::string reason = errno ? std::strerror(errno) : "address unavailable";
    return Error{"listen tcp " + host + ":" + std::to_string(port) + ": " + reason};
  }
  platform::widenListenBacklog(listenSocket_);
  return bound;
}

void HttpServer::serveInBackground(std::function<void(const std::string&)> onError) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended, onError = std::move(onError)] {
    if (!server_.listen_after_bind() && onError) onError("listener closed");
    *ended = true;
  });
  // The library ignores a stop() that comes before its loop runs, and the
  // join would then wait for ever: answer only once it serves.
  while (!server_.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::stop() {
  lifetime_.cancel();
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

}  // namespace web
