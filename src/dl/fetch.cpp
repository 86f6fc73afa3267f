/*
 * Downloads files with verification and fetches small documents, each over an ordered list of
 * addresses. Fetch holds a per-destination lock and keeps an existing file that verifyFile
 * accepts. Otherwise it runs up to kPasses passes over the addresses; each attempt, fetchOne,
 * streams into dest plus ".part" while DigestSet hashes, then checks size and digests before
 * renaming over the destination. FetchBytes tries each address with its own timeout and keeps at
 * most kMaxDocument bytes; FetchJSON decodes the result.
 */
#include "dl/fetch.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "dl/digests.h"
#include "dl/http_client.h"
#include "dl/internal.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace dl {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace internal {

std::string shortURL(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  std::string_view rest = url.substr(scheme + 3);
  return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace internal

namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr int kPasses = 3;
constexpr int kDocumentPasses = 2;
constexpr size_t kMaxDocument = 64 * 1024 * 1024;
constexpr const char* kDocumentAccept = "application/json, text/html;q=0.9, */*;q=0.8";

std::string fileError(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::generic_category().message(err);
}

}  // namespace

class Downloader::DestinationLocks {
 public:
  std::unique_lock<std::mutex> acquire(const std::string& dest, std::shared_ptr<std::mutex>& holder) {
    std::error_code ec;
    // Keys on the absolute, cleaned path so that two spellings of one file share a lock; if the
    // path cannot be made absolute, the given text is used.
    const fs::path abs = fs::absolute(platform::pathFromUtf8(dest), ec);
    const std::string key = platform::cleanPath(ec ? dest : platform::utf8FromPath(abs));
    {
      std::lock_guard lock(mu_);
      for (auto it = locks_.begin(); it != locks_.end();) it = it->second.expired() ? locks_.erase(it) : ++it;
      // lock() returns the mutex of a download still in progress, so the second caller queues on
      // it.
      holder = locks_[key].lock();
      if (!holder) {
        holder = std::make_shared<std::mutex>();
        locks_[key] = holder;
      }
    }
    // Locking after mu_ is released keeps a wait on one destination from blocking all the others.
    // The caller must keep holder alive for as long as the returned lock.
    return std::unique_lock(*holder);
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::weak_ptr<std::mutex>> locks_;  // guarded by mu_
};

namespace {

Result<void> fetchOne(HTTPClient& client, std::chrono::milliseconds stallLimit, const Context& ctx,
                      const Progress& progress, const FetchSpec& spec, const std::string& url) {
  // The stall timer ends this attempt only, through a context of its own.
  const Context attempt = ctx.withCancel();
  auto lastData = Clock::now();

  const std::string part = spec.dest + ".part";
  std::FILE* file = nullptr;
  std::optional<Error> statusErr, ioErr;
  int64_t announced = -1, received = 0;
  internal::DigestSet digests(spec);

  ResponseHandler handler;
  handler.onResponse = [&](int status, int64_t length) {
    // A non-200 answer stops before any file is opened, so no ".part" is left behind.
    if (status != 200) {
      statusErr = upstream("HTTP " + std::to_string(status));
      return false;
    }
    file = platform::openForWriting(part);
    if (!file) {
      ioErr = Error{fileError("open", part, errno)};
      return false;
    }
    announced = length;
    return true;
  };
  handler.onData = [&](std::string_view chunk) {
    lastData = Clock::now();
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      ioErr = Error{fileError("write", part, errno)};
      return false;
    }
    digests.update(chunk);
    received += static_cast<int64_t>(chunk.size());
    if (progress) progress(received, announced);
    return true;
  };
  handler.onTick = [&] {
    // Cancelling only the attempt leaves ctx without an error, so Fetch goes on to the next
    // address instead of giving up.
    if (Clock::now() - lastData > stallLimit) attempt.cancel();
  };

  HTTPRequest req;
  req.url = url;
  auto exchange = client.send(attempt, req, handler);

  std::optional<Error> closeErr;
  if (file && std::fclose(file) != 0) closeErr = Error{fileError("close", part, errno)};
  const bool opened = file != nullptr;
  file = nullptr;
  // A refused status with a working exchange is reported as the status alone.
  if (statusErr && !ioErr && exchange) return *statusErr;

  // Errors are ranked in this order: local write failure, transport, close, short body, size
  // floor, then digests.
  std::optional<Error> err;
  if (ioErr) {
    err = ioErr;
  } else if (!exchange) {
    err = upstream(exchange.error().message);
  } else if (closeErr) {
    err = closeErr;
  } else if (announced > 0 && received != announced) {
    err = upstream("下载不完整 (" + std::to_string(received) + "/" + std::to_string(announced) + " 字节)");
  } else if (received < spec.minSize) {
    err = upstream("文件过小 (" + std::to_string(received) + " 字节)，疑似为错误页面");
  } else if (auto mismatch = digests.check()) {
    err = upstream(mismatch->message);
  }
  if (!err) {
    // What is about to replace the destination must be the file written here,
    // whole: the digests above were taken from the bytes as they were written.
    std::error_code ec;
    const auto onDisk = fs::file_size(platform::pathFromUtf8(part), ec);
    if (ec || static_cast<int64_t>(onDisk) != received)
      err = Error{"下载不完整 (" + std::to_string(ec ? 0 : static_cast<int64_t>(onDisk)) + "/" +
                  std::to_string(received) + " 字节)"};
  }
  if (err) {
    std::error_code ec;
    // The part file is removed only if this attempt opened it.
    if (opened) fs::remove(platform::pathFromUtf8(part), ec);
    return *err;
  }
  std::error_code ec;
  const fs::path dest = platform::pathFromUtf8(spec.dest);
  fs::remove(dest, ec);  // a failure shows in the rename
  fs::rename(platform::pathFromUtf8(part), dest, ec);
  if (ec) return Error{"rename " + part + " " + spec.dest + ": " + ec.message()};
  return Ok();
}

Result<std::string> fetchBytesOne(HTTPClient& client, std::chrono::milliseconds limit, const Context& ctx,
                                  const std::string& url) {
  // Unlike fetchOne, a document attempt is bounded by total time rather than by a stall.
  const Context attempt = ctx.withTimeout(limit);
  std::string body;
  std::optional<Error> statusErr;
  ResponseHandler handler;
  handler.onResponse = [&](int status, int64_t length) {
    if (status != 200) {
      statusErr = Error{"HTTP " + std::to_string(status)};
      return false;
    }
    if (length > 0) body.reserve(static_cast<size_t>(std::min<int64_t>(length, kMaxDocument)));
    return true;
  };
  handler.onData = [&](std::string_view chunk) {
    const size_t room = kMaxDocument - body.size();
    // Example: with 10 bytes of room left, a 100-byte chunk appends 10, and returning false stops
    // the transfer.
    body.append(chunk.substr(0, room));
    return body.size() < kMaxDocument;  // longer documents are cut here
  };

  HTTPRequest req;
  req.url = url;
  req.headers = {{"Accept", kDocumentAccept}};
  auto exchange = client.send(attempt, req, handler);
  if (!exchange) return exchange.error();
  if (statusErr) return *statusErr;
  // A transfer stopped at the cap is kept; one cut short below the cap is an error.
  if (exchange->cutShort && body.size() < kMaxDocument)
    return Error{"下载不完整 (" + std::to_string(body.size()) + "/" + std::to_string(exchange->contentLength) +
                 " 字节)"};
  return body;
}

}  // namespace

namespace internal {

std::optional<int64_t> verifyFile(const FetchSpec& spec) {
  std::error_code ec;
  const fs::path dest = platform::pathFromUtf8(spec.dest);
  const auto st = fs::status(dest, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return std::nullopt;
  const auto size = fs::file_size(dest, ec);
  // An empty file, or one below minSize, never counts as present.
  if (ec || size == 0 || static_cast<int64_t>(size) < spec.minSize) return std::nullopt;
  internal::DigestSet digests(spec);
  if (!digests.any()) return static_cast<int64_t>(size);

  std::FILE* file = platform::openForReading(spec.dest);
  if (!file) return std::nullopt;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  bool readErr = false;
  for (;;) {
    const size_t n = std::fread(buf.get(), 1, kChunk, file);
    if (n > 0) digests.update(std::string_view(buf.get(), n));
    if (n < kChunk) {
      // A short read means end of file or an error; ferror tells them apart.
      readErr = std::ferror(file) != 0;
      break;
    }
  }
  std::fclose(file);
  // On a read error, check is skipped and the DigestSet destructor joins its threads.
  if (readErr || digests.check()) return std::nullopt;
  return static_cast<int64_t>(size);
}

}  // namespace internal

Downloader::Downloader(HTTPClient& client, Timing timing)
    : client_(client), timing_(timing), locks_(std::make_unique<DestinationLocks>()) {}

Downloader::~Downloader() = default;

Result<void> Downloader::Fetch(const Context& ctx, const Progress& progress, const FetchSpec& spec) {
  if (spec.urls.empty()) return upstream("没有可用下载源");
  std::shared_ptr<std::mutex> holder;
  // Because serial is declared after holder, it is destroyed first, so the mutex outlives its
  // lock; the lock is held until return.
  auto serial = locks_->acquire(spec.dest, holder);

  if (auto size = internal::verifyFile(spec)) {
    if (progress) progress(*size, *size);
    return Ok();
  }

  const fs::path parent = platform::pathFromUtf8(spec.dest).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Error{"mkdir " + platform::utf8FromPath(parent) + ": " + ec.message()};
  }

  Error last;
  for (int pass = 1; pass <= kPasses; ++pass) {
    // Pass 2 waits one passDelay and pass 3 waits two, 2 s and 4 s by default; a false sleepFor
    // ends the download with ctx's error.
    if (pass > 1 && !ctx.sleepFor(timing_.passDelay * (pass - 1))) return *ctx.err();
    for (const auto& url : spec.urls) {
      auto r = fetchOne(client_, timing_.stallLimit, ctx, progress, spec, url);
      if (r) return Ok();
      // A ctx error means the caller gave up, so no other address is tried.
      if (auto err = ctx.err()) return *err;
      // Only the last failure is kept, prefixed with its host and keeping its kind.
      last = Error{internal::shortURL(url) + ": " + r.error().message, r.error().kind};
    }
  }
  return Error{"多次尝试后仍下载失败（" + last.message + "）", last.kind};
}

Result<std::string> Downloader::FetchBytes(const Context& ctx, const std::vector<std::string>& urls) {
  // This is also the answer when urls is empty.
  Error last = upstream("没有可用下载源");
  for (int pass = 1; pass <= kDocumentPasses; ++pass) {
    for (const auto& url : urls) {
      auto r = fetchBytesOne(client_, timing_.documentLimit, ctx, url);
      if (r) return r;
      // Waiting for a document ends only because the service did not answer in time.
      if (auto err = ctx.err()) return upstream(err->message);
      last = upstream(internal::shortURL(url) + ": " + r.error().message);
    }
  }
  return last;
}

Result<Json> Downloader::FetchJSON(const Context& ctx, const std::vector<std::string>& urls) {
  auto body = FetchBytes(ctx, urls);
  if (!body) return body.error();
  auto doc = parseJSON(*body);
  // A body that is not JSON counts as a service failure.
  if (!doc) return upstream(doc.error().message);
  return doc;
}

}  // namespace dl
