#include "web/http_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/net.h"
#include "platform/sockets.h"
#include "web/envelope.h"
#include "web/http_wire.h"
#include "web/worker_pool.h"

namespace web {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Two threads keep reading and writing going while one of them sends a file.
constexpr int kIOThreads = 2;
constexpr size_t kFilePiece = 64 * 1024;
// The system's send buffer of an event stream: a few slices of a console.
constexpr int kFeedSendBuffer = 128 * 1024;
// After a refusal the rest of the request is read and dropped for a moment,
// so the client sees the answer instead of a reset connection.
constexpr auto kLingerTime = 2s;
constexpr size_t kLingerBytes = 8 << 20;
// A connection idle after a large request gives its buffer back.
constexpr size_t kIdleBufferBytes = 16 * 1024;
// When accepting fails (no descriptors left), try again after this pause
// instead of spinning.
constexpr auto kAcceptRetryPause = 50ms;
// At shutdown the answers already given get this long, in all, to reach
// their clients; what is still unsent then is cut off.
constexpr std::chrono::seconds kShutdownWriteLimit{2};

// Connections open at once, in total and per peer address, with the last
// few of the total kept for this machine.
class ConnectionCounts {
 public:
  explicit ConnectionCounts(const ServerLimits& limits)
      : total_(limits.maxConnections),
        perAddress_(limits.maxConnectionsPerAddress),
        perNetworkAddress_(std::min(limits.maxConnectionsPerNetworkAddress, limits.maxConnectionsPerAddress)),
        reserve_(std::min(limits.loopbackReserve, limits.maxConnections)) {}

  bool admit(const std::string& address, bool loopback) {
    std::lock_guard lock(mu_);
    size_t& mine = byAddress_[address];
    const size_t room = loopback ? total_ : total_ - reserve_;
    if (open_ >= room || mine >= (loopback ? perAddress_ : perNetworkAddress_)) {
      if (mine == 0) byAddress_.erase(address);
      return false;
    }
    ++open_;
    ++mine;
    return true;
  }

  void release(const std::string& address) {
    std::lock_guard lock(mu_);
    --open_;
    if (--byAddress_[address] == 0) byAddress_.erase(address);
  }

 private:
  const size_t total_;
  const size_t perAddress_;
  const size_t perNetworkAddress_;
  const size_t reserve_;
  // Guards open_ and byAddress_.
  std::mutex mu_;
  size_t open_ = 0;
  std::map<std::string, size_t> byAddress_;
};

class Session;

// What every connection shares.
struct Core {
  Core(const Router& r, const Access& a, ServerLimits l) : router(r), access(a), limits(l) {}

  const Router& router;
  const Access& access;
  const ServerLimits limits;
  // Ends when stop() begins: handlers and streams see it and finish.
  const Context lifetime = Context::background().withCancel();
  // Set before lifetime ends and read only once it has: when the answers
  // still being written at shutdown are cut off.
  std::chrono::steady_clock::time_point shutdownWriteEnd;
  ConnectionCounts counts{limits};
  WorkerPool workers{WorkerPool::Limits{.maxWorkers = limits.maxWorkers, .quickReserve = limits.quickWorkers}};
  // Guards sessions: the open connections, to close at shutdown.
  std::mutex mu;
  std::map<Session*, std::weak_ptr<Session>> sessions;

  Reply respond(const Request& req) const;
};

Reply Core::respond(const Request& req) const {
  try {
    return router.dispatch(req);
  } catch (const std::exception& e) {
    platform::logLine("处理请求 " + req.method + " " + req.path + " 时出错: " + e.what());
  } catch (...) {
    platform::logLine("处理请求 " + req.method + " " + req.path + " 时出错: unknown");
  }
  return errorReply(Error{"内部错误"});
}

std::multimap<std::string, std::string> parseQuery(std::string_view query) {
  std::multimap<std::string, std::string> out;
  auto decode = [](std::string_view text) {
    std::string plain(text);
    std::replace(plain.begin(), plain.end(), '+', ' ');
    return percentDecode(plain);
  };
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    out.emplace(decode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
  }
  return out;
}

// Everything but the body, which is read only once the head has passed
// the limits and the guard.
Request requestHead(const http::request<http::string_body>& in, const std::string& peer, const Context& lifetime) {
  Request req;
  req.ctx = lifetime;
  req.method = std::string(in.method_string());
  req.target = std::string(in.target());
  const size_t question = req.target.find('?');
  req.path = percentDecode(std::string_view(req.target).substr(0, question));
  if (question != std::string::npos) req.query = parseQuery(std::string_view(req.target).substr(question + 1));
  req.remoteAddr = peer;
  for (const auto& field : in) req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  return req;
}

std::string peerAddress(const tcp::endpoint& peer) {
  const auto address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// An answer ready to go out: its head (and in-memory body) in one piece, so
// it leaves in one write, or a head followed by a file's bytes.
struct Outgoing {
  std::string bytes;
  std::optional<beast::file> file;
  uint64_t fileLeft = 0;
  std::string piece;
  bool keepAlive = false;
};

void applyRange(Reply& reply, std::string_view rangeHeader, uint64_t size, uint64_t& first, uint64_t& length) {
  first = 0;
  length = size;
  const auto range = requestedRange(rangeHeader, size);
  if (!range) return;
  if (std::holds_alternative<Unsatisfiable>(*range)) {
    reply.status = 416;
    reply.header("Content-Range", "bytes */" + std::to_string(size));
    length = 0;
    return;
  }
  const auto& part = std::get<ByteRange>(*range);
  reply.status = 206;
  reply.header("Content-Range", "bytes " + std::to_string(part.first) + "-" +
                                    std::to_string(part.first + part.length - 1) + "/" + std::to_string(size));
  first = part.first;
  length = part.length;
}

std::optional<beast::file> openForSending(const std::string& path, uint64_t& size) {
  beast::error_code ec;
  beast::file file;
  file.open(path.c_str(), beast::file_mode::scan, ec);
  if (ec) return std::nullopt;
  platform::keepFromChildren(platform::nativeHandle(file.native_handle()));
  size = file.size(ec);
  if (ec) return std::nullopt;
  return file;
}

std::shared_ptr<Outgoing> prepare(Reply reply, std::string_view method, std::string_view rangeHeader,
                                  bool keepAlive) {
  auto out = std::make_shared<Outgoing>();
  out->keepAlive = keepAlive;
  uint64_t size = reply.body.size();
  if (!reply.file.empty()) {
    out->file = openForSending(reply.file, size);
    if (!out->file) reply = textReply(404, "404 page not found\n");
    if (!out->file) size = reply.body.size();
  }
  uint64_t first = 0, length = size;
  if (reply.status == 200 && method == "GET") applyRange(reply, rangeHeader, size, first, length);
  addProtectiveHeaders(reply);
  out->bytes = formatHead(reply, length, keepAlive);
  const bool sendsBody = method != "HEAD" && length > 0;
  if (out->file && sendsBody) {
    beast::error_code ec;
    out->file->seek(first, ec);
    out->fileLeft = ec ? 0 : length;
  } else {
    out->file.reset();
    if (sendsBody) out->bytes += std::string_view(reply.body).substr(first, length);
  }
  return out;
}

// One connection. Its socket is only touched on its strand; a handler runs
// on a worker and hands its answer back to the strand.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Core& core, std::string peer)
      : stream_(std::move(socket)), core_(core), peer_(std::move(peer)) {}

  ~Session() {
    core_.counts.release(peer_);
    std::lock_guard lock(core_.mu);
    core_.sessions.erase(this);
  }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHead(); });
  }

  // Shutdown: a connection waiting for a request or streaming closes now; one
  // whose handler is running, or whose answer is being written, closes once
  // that answer has gone out (within kShutdownWriteLimit).
  void endForShutdown() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->answering_ || self->streaming_) self->closeNow();
    });
  }

 private:
  void readHead() {
    if (core_.lifetime.done()) return closeNow();
    if (buffer_.size() == 0 && buffer_.capacity() > kIdleBufferBytes) buffer_.shrink_to_fit();
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(core_.limits.maxHeaderBytes));
    parser_->body_limit(core_.limits.maxBodyBytes);
    stream_.expires_after(core_.limits.headerDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    if (ec == http::error::header_limit) return refuse(431, "request header too large\n");
    if (ec == http::error::body_limit) return refuse(413, "request body too large\n");
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted)
      return closeNow();
    if (ec) return refuse(400, "bad request\n");
    const auto& head = parser_->get();
    if (static_cast<size_t>(std::distance(head.begin(), head.end())) > core_.limits.maxHeaderLines)
      return refuse(431, "request header too large\n");
    request_ = std::make_shared<Request>(requestHead(head, peer_, core_.lifetime));
    // Refused before the body is read; the connection stays only if there is no body to skip.
    if (auto refused = core_.access.guard(*request_))
      return answer(std::move(*refused), parser_->is_done() && head.keep_alive());
    if (parser_->is_done()) return dispatch();
    if (beast::iequals(head[http::field::expect], "100-continue")) return sendContinue();
    readBody();
  }

  void sendContinue() {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    stream_.expires_after(core_.limits.writeStall);
    net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (ec) return self->closeNow();
                       self->readBody();
                     });
  }

  void readBody() {
    stream_.expires_after(core_.limits.bodyDeadline);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec == http::error::body_limit) return self->refuse(413, "request body too large\n");
      if (ec) return self->closeNow();
      self->request_->body = std::move(self->parser_->get().body());
      self->dispatch();
    });
  }

  void dispatch() {
    answering_ = true;
    const bool keepAlive = parser_->get().keep_alive();
    auto started = core_.workers.submit(
        [self = shared_from_this(), req = request_, keepAlive] { self->handle(*req, keepAlive); },
        core_.router.paceOf(*request_));
    if (!started) {
      answering_ = false;
      platform::logLine("无法为连接 " + peer_ + " 启动处理线程，已关闭该连接");
      refuse(503, "server busy\n");
    }
  }

  // On a worker.
  void handle(const Request& req, bool keepAlive) {
    Reply reply = core_.respond(req);
    if (reply.feed && req.method != "HEAD") {
      auto feed = std::move(reply.feed);
      return net::post(stream_.get_executor(), [self = shared_from_this(), feed, head = std::move(reply)] {
        self->runFeed(feed, head);
      });
    }
    auto out = prepare(std::move(reply), req.method, req.header("Range"), keepAlive);
    net::post(stream_.get_executor(), [self = shared_from_this(), out] { self->send(out); });
  }

  // A fed answer, on the strand from here on: the head, then whatever the
  // feed has each time it wakes us and nothing is being written, with its
  // ticks in between. Reading goes on only to notice the client leaving.
  void runFeed(std::shared_ptr<Feed> feed, Reply head) {
    streaming_ = true;
    if (core_.lifetime.done()) return closeNow();
    addProtectiveHeaders(head);
    feedOut_ = formatHead(head, std::nullopt, false);
    // What a slow client has yet to take waits with the feed, shared with
    // every other stream, rather than in this socket's own system buffer.
    beast::error_code ignored;
    stream_.socket().set_option(net::socket_base::send_buffer_size(kFeedSendBuffer), ignored);
    feed_ = std::move(feed);
    feed_->start([weak = weak_from_this()] {
      if (auto self = weak.lock()) net::post(self->stream_.get_executor(), [self] { self->onFeedNews(); });
    });
    watchForLeaving();
    if (feed_->tickEvery() > std::chrono::milliseconds(0)) {
      ticker_.expires_after(feed_->tickEvery());
      awaitTick();
    }
    pumpFeed();
  }

  // News of the feed: taken at once, or when its gathering time has passed.
  void onFeedNews() {
    if (!feed_ || gathering_) return;
    const auto gather = feed_->gatherFor();
    if (gather <= std::chrono::milliseconds(0)) return pumpFeed();
    gathering_ = true;
    gatherTimer_.expires_after(gather);
    gatherTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      self->gathering_ = false;
      if (!ec) self->pumpFeed();
    });
  }

  void pumpFeed() {
    if (!feed_ || feedWriting_) return;
    if (const std::string news = feed_->take(); !news.empty()) feedOut_ += formatChunk(news);
    const bool last = feed_->finished();
    if (last) feedOut_ += kLastChunk;
    if (feedOut_.empty()) return;
    feedWriting_ = true;
    auto bytes = std::make_shared<std::string>(std::exchange(feedOut_, {}));
    writeAll(net::buffer(*bytes), [self = shared_from_this(), bytes, last](beast::error_code ec) {
      self->feedWriting_ = false;
      if (ec || last) return self->closeNow();
      self->pumpFeed();
    });
  }

  void awaitTick() {
    ticker_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->feed_) return;
      self->feedOut_ += formatChunk(self->feed_->tick());
      self->pumpFeed();
      self->ticker_.expires_at(self->ticker_.expiry() + self->feed_->tickEvery());
      self->awaitTick();
    });
  }

  // Past the socket's own timeouts: a quiet stream is not an idle client.
  void watchForLeaving() {
    stream_.socket().async_read_some(net::buffer(leavingProbe_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->closeNow();
      self->watchForLeaving();
    });
  }

  void answer(Reply reply, bool keepAlive) {
    send(prepare(std::move(reply), request_ ? request_->method : "GET", "", keepAlive));
  }

  // Answers and closes: the rest of the request is never read.
  void refuse(int status, std::string text) {
    answer(textReply(status, std::move(text)), false);
  }

  // Writes all of `data`, which must live until `done` runs. Only a reader
  // that takes nothing for the stall limit ends the connection; a slow but
  // steady one keeps it.
  template <class Done>
  void writeAll(net::const_buffer data, Done done) {
    if (core_.lifetime.done()) {
      stream_.expires_at(core_.shutdownWriteEnd);
    } else {
      stream_.expires_after(core_.limits.writeStall);
    }
    stream_.async_write_some(data, [self = shared_from_this(), data, done = std::move(done)](
                                       beast::error_code ec, size_t written) mutable {
      if (ec || written == data.size()) return done(ec);
      self->writeAll(data + written, std::move(done));
    });
  }

  void send(std::shared_ptr<Outgoing> out) {
    answering_ = true;
    if (core_.lifetime.done()) out->keepAlive = false;
    writeAll(net::buffer(out->bytes), [self = shared_from_this(), out](beast::error_code ec) {
      if (ec) return self->closeNow();
      out->bytes.clear();
      self->sendFilePiece(out);
    });
  }

  void sendFilePiece(std::shared_ptr<Outgoing> out) {
    if (out->fileLeft == 0) return finishExchange(out->keepAlive);
    out->piece.resize(static_cast<size_t>(std::min<uint64_t>(out->fileLeft, kFilePiece)));
    beast::error_code ec;
    const size_t got = out->file->read(out->piece.data(), out->piece.size(), ec);
    if (ec || got == 0) return closeNow();  // the file shrank: the length sent can no longer be kept
    out->piece.resize(got);
    out->fileLeft -= got;
    writeAll(net::buffer(out->piece), [self = shared_from_this(), out](beast::error_code ec) {
      if (ec) return self->closeNow();
      self->sendFilePiece(out);
    });
  }

  void finishExchange(bool keepAlive) {
    answering_ = false;
    request_.reset();
    if (keepAlive && !core_.lifetime.done()) return readHead();
    lingerClose();
  }

  void lingerClose() {
    parser_.reset();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec || core_.lifetime.done()) return closeNow();
    stream_.expires_after(kLingerTime);
    dropIncoming();
  }

  void dropIncoming() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->lingered_ += n;
      if (ec || self->lingered_ > kLingerBytes) return self->closeNow();
      self->dropIncoming();
    });
  }

  void closeNow() {
    feed_.reset();
    ticker_.cancel();
    gatherTimer_.cancel();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Core& core_;
  const std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Request> request_;
  size_t lingered_ = 0;
  // On the strand. From the request's dispatch (or a refusal) until its
  // answer has been written: shutdown lets that answer finish.
  bool answering_ = false;
  bool streaming_ = false;
  // A fed answer's state, on the strand:
  std::shared_ptr<Feed> feed_;
  std::string feedOut_;  // framed bytes waiting for the next write
  bool feedWriting_ = false;
  net::steady_timer ticker_{stream_.get_executor()};
  bool gathering_ = false;
  net::steady_timer gatherTimer_{stream_.get_executor()};
  std::array<char, 512> leavingProbe_{};
};

}  // namespace

class HttpServer::Engine {
 public:
  Engine(const Router& router, const Access& access, ServerLimits limits) : core_(router, access, limits) {}

  Result<int> bind(const std::string& host, int port) {
    const std::string where = "listen tcp " + host + ":" + std::to_string(port) + ": ";
    if (port < 0 || port > 65535) return Error{where + "invalid port"};
    beast::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec) return Error{where + ec.message()};
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    if (acceptor_.is_open()) acceptor_.close(ec);
    acceptor_.open(endpoint.protocol(), ec);
    if (ec) return Error{where + ec.message()};
    platform::keepFromChildren(platform::nativeHandle(acceptor_.native_handle()));
    // Rebinding at once after a restart, but never sharing the port.
    platform::setListenSocketOptions(platform::nativeHandle(acceptor_.native_handle()));
    acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      beast::error_code ignored;
      acceptor_.close(ignored);
      return Error{where + ec.message()};
    }
    return static_cast<int>(acceptor_.local_endpoint(ec).port());
  }

  void serve(std::function<void(const std::string&)> onError) {
    accept();
    for (int i = 0; i < kIOThreads; ++i) {
      ioThreads_.emplace_back([this, onError] {
        // A fault escaping a completion handler is reported; serving goes on.
        for (;;) {
          try {
            ioc_.run();
            return;
          } catch (const std::exception& e) {
            if (onError) onError(e.what());
          }
        }
      });
    }
  }

  void stop() {
    if (core_.lifetime.done()) return;
    core_.shutdownWriteEnd = std::chrono::steady_clock::now() + kShutdownWriteLimit;
    core_.lifetime.cancel();
    net::post(ioc_, [this] {
      beast::error_code ec;
      acceptor_.close(ec);
      acceptPause_.cancel();
    });
    for (const auto& session : liveSessions()) session->endForShutdown();
    core_.workers.drain();
    // Answers the handlers just gave still go out; then the threads end.
    busy_.reset();
    for (auto& thread : ioThreads_) thread.join();
    ioThreads_.clear();
  }

 private:
  std::vector<std::shared_ptr<Session>> liveSessions() {
    std::lock_guard lock(core_.mu);
    std::vector<std::shared_ptr<Session>> live;
    for (const auto& [raw, weak] : core_.sessions)
      if (auto session = weak.lock()) live.push_back(std::move(session));
    return live;
  }

  void accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
      if (!acceptor_.is_open() || core_.lifetime.done()) return;
      if (ec) return pauseAccepting();
      admit(std::move(socket));
      accept();
    });
  }

  void pauseAccepting() {
    acceptPause_.expires_after(kAcceptRetryPause);
    acceptPause_.async_wait([this](beast::error_code ec) {
      if (!ec) accept();
    });
  }

  // A connection over a cap is closed at once, the socket going out of scope.
  void admit(tcp::socket socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    platform::keepFromChildren(platform::nativeHandle(socket.native_handle()));
    // Answers leave in one write; a stream's bursts must not wait for the
    // client's delayed acknowledgement either.
    socket.set_option(tcp::no_delay(true), ec);
    const std::string address = peerAddress(peer);
    if (!core_.counts.admit(address, platform::isLoopbackIP(address))) return;
    auto session = std::make_shared<Session>(std::move(socket), core_, address);
    {
      std::lock_guard lock(core_.mu);
      core_.sessions.emplace(session.get(), session);
    }
    session->start();
  }

  Core core_;
  net::io_context ioc_{kIOThreads};
  // Keeps the I/O threads running while handlers work: a connection waiting
  // for its handler has no operation pending.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> busy_{ioc_.get_executor()};
  tcp::acceptor acceptor_{ioc_};
  net::steady_timer acceptPause_{ioc_};
  std::vector<std::thread> ioThreads_;
};

HttpServer::HttpServer(const Router& router, const Access& access, ServerLimits limits)
    : engine_(std::make_unique<Engine>(router, access, limits)) {}

HttpServer::~HttpServer() { stop(); }

Result<int> HttpServer::bind(const std::string& host, int port) { return engine_->bind(host, port); }

void HttpServer::serveInBackground(std::function<void(const std::string&)> onError) {
  engine_->serve(std::move(onError));
}

void HttpServer::stop() { engine_->stop(); }

}  // namespace web
