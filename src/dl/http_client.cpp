/*
 * Runs HTTP exchanges over libcurl. Each send() uses its own easy handle, joined to a share handle
 * in Shared so that connections, DNS results and TLS sessions are reused across calls and threads.
 * send() fills a Call with the context, handler and limits, and hands it to the write, header and
 * progress callbacks as their user data. It then runs curl_easy_perform on the calling thread.
 * onHeader works out when the final headers have arrived, onProgress applies the handshake and
 * header waits and the context's cancellation, and onWrite reports the response once before
 * passing body pieces on. Afterwards send() turns Call's flags and libcurl's code into an Exchange
 * or an Error.
 */
#include "dl/http_client.h"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "dl/fetch.h"

namespace dl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;
constexpr long kBufferSize = 256 * 1024;
// Applies only to the TCP connect phase; the TLS handshake has its own limit, checked in
// onProgress.
constexpr long kConnectLimitSeconds = 30;
constexpr long kConnectionCacheSize = 32;

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Folds ASCII A-Z only; every other byte must match exactly.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Owns a libcurl header list and frees it at scope end. In send() it is declared before
// curl_easy_perform, so the list outlives the transfer that reads it.
struct SList {
  curl_slist* list = nullptr;
  ~SList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// The state of one exchange, shared with libcurl's callbacks.
struct Call {
  Call(const Context& c, const ResponseHandler& h, CURL* e, const ClientOptions& l)
      : ctx(c), handler(h), easy(e), limits(l) {}

  const Context& ctx;
  const ResponseHandler& handler;
  CURL* easy;
  const ClientOptions& limits;
  // Taken just before the transfer. libcurl's phase timings are offsets from the transfer start,
  // so onProgress adds them to this to get clock times.
  Clock::time_point start = Clock::now();
  bool https = false;

  bool responded = false;  // onResponse has run
  bool stopped = false;    // a handler asked to end the exchange
  int status = 0;
  int64_t length = -1;

  // Response headers are awaited from the moment the request is written;
  // each followed redirect starts the wait again.
  bool awaitingHeaders = true;
  // Stays empty until the request is known to be sent. It is set from libcurl's pretransfer time,
  // or reset at each interim or followed response.
  std::optional<Clock::time_point> waitingSince;
  int headerStatus = 0;
  bool headerHasLocation = false;
  // The last Location seen in any response of the chain. send() uses it to tell a refused
  // https-to-http redirect apart from other protocol errors.
  std::string lastLocation;

  bool cancelled = false;
  bool headerTimeout = false;
  bool handshakeTimeout = false;

  // Reads status and length from libcurl rather than from the parsed headers, so after redirects
  // they describe the final response. It is called at most once: from onWrite at the first body
  // byte, or from send() when no body came, as with HEAD or 204.
  void respond() {
    responded = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t len = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    status = static_cast<int>(code);
    length = len;
    if (handler.onResponse && !handler.onResponse(status, length)) stopped = true;
  }
};

// Returning CURL_WRITEFUNC_ERROR makes the transfer end with CURLE_WRITE_ERROR. Because stopped is
// set first, send() treats that as a normal end.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* call = static_cast<Call*>(user);
  const size_t len = size * count;
  if (!call->responded) {
    call->respond();
    if (call->stopped) return CURL_WRITEFUNC_ERROR;
  }
  if (call->handler.onData && !call->handler.onData(std::string_view(data, len))) {
    call->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return len;
}

// libcurl passes one header line per call, including the status line of every response in a
// redirect chain, so the per-response fields reset at each status line.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* call = static_cast<Call*>(user);
  const size_t len = size * count;
  std::string_view line(data, len);
  if (startsWith(line, "HTTP/")) {
    call->headerStatus = 0;
    call->headerHasLocation = false;
    const size_t sp = line.find(' ');
    // Takes the three characters after the first space: "HTTP/1.1 301 Moved" gives 301 and "HTTP/2
    // 200" gives 200. A line with no space leaves 0.
    if (sp != std::string_view::npos) call->headerStatus = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
  } else if (startsWithNoCase(line, "location:")) {
    call->headerHasLocation = true;
    // 9 is the length of "location:". Leading whitespace and the trailing line ending are trimmed.
    std::string_view value = line.substr(9);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    call->lastLocation = std::string(value);
  } else if (line == "\r\n" || line == "\n") {
    // The blank line ends one response's headers. A 1xx, or a 3xx with Location, means another
    // header block follows, so the wait restarts now; any other status means the final headers are
    // in.
    const bool interim = call->headerStatus / 100 == 1;
    const bool followed = call->headerStatus / 100 == 3 && call->headerHasLocation;
    if (interim || followed) {
      call->waitingSince = Clock::now();
    } else {
      call->awaitingHeaders = false;
    }
  }
  return len;
}

// A nonzero return aborts the transfer. The flag set just before it tells send() which reason
// applied.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* call = static_cast<Call*>(user);
  if (call->handler.onTick) call->handler.onTick();
  if (call->ctx.done()) {
    call->cancelled = true;
    return 1;
  }
  // After the final headers, only the context and the request's own timeout still bound the
  // exchange.
  if (!call->awaitingHeaders) return 0;
  const auto now = Clock::now();
  if (!call->waitingSince) {
    curl_off_t pretransfer = 0, connected = 0, tls = 0;
    curl_easy_getinfo(call->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // A nonzero pretransfer time means the request is on its way, and that moment starts the
    // header wait. Before then, an https exchange that has connected but not finished TLS is held
    // to the handshake limit. For example, a connection made at 0.2 s with a 15 s limit aborts
    // once more than 15.2 s have passed since start.
    if (pretransfer > 0) {
      call->waitingSince = call->start + std::chrono::microseconds(pretransfer);
    } else if (call->https) {
      curl_easy_getinfo(call->easy, CURLINFO_CONNECT_TIME_T, &connected);
      curl_easy_getinfo(call->easy, CURLINFO_APPCONNECT_TIME_T, &tls);
      if (connected > 0 && tls == 0 &&
          now - (call->start + std::chrono::microseconds(connected)) > call->limits.handshake) {
        call->handshakeTimeout = true;
        return 1;
      }
    }
  }
  // Example: a wait that began at 1 s with the 60 s default aborts at the first tick after 61 s.
  if (call->waitingSince && now - *call->waitingSince > call->limits.headers) {
    call->headerTimeout = true;
    return 1;
  }
  return 0;
}

// Loopback is never sent through a proxy, whatever the environment says.
std::string noProxyList() {
  std::string list = envValue("no_proxy");
  if (list.empty()) list = envValue("NO_PROXY");
  if (list == "*") return list;
  if (!list.empty()) list += ",";
  return list + "localhost,127.0.0.1,::1";
}

}  // namespace

// Holds the state every send() shares. libcurl keeps this object's address as lock user data, so
// it must not move; the client holds it behind a unique_ptr.
struct HTTPClient::Shared {
  explicit Shared(ClientOptions o) : limits(std::move(o)) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    noProxy = noProxyList();
    // libcurl ignores the upper-case form for plain http; most tools honour it.
    if (envValue("http_proxy").empty()) httpProxyUpper = envValue("HTTP_PROXY");
  }
  ~Shared() { curl_share_cleanup(share); }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    // One mutex per lock-data kind. The access kind is ignored, so shared and exclusive requests
    // both lock exclusively.
    static_cast<Shared*>(user)->locks[static_cast<size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<size_t>(data) % kLocks].unlock();
  }

  // CURL_LOCK_DATA_LAST is the number of kinds, so each kind's value indexes locks directly.
  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  ClientOptions limits;
  CURLSH* share = nullptr;
  std::array<std::mutex, kLocks> locks;
  std::string noProxy;
  std::string httpProxyUpper;
};

HTTPClient::HTTPClient(ClientOptions options) : shared_(std::make_unique<Shared>(std::move(options))) {}
HTTPClient::~HTTPClient() = default;

Result<Exchange> HTTPClient::send(const Context& ctx, const HTTPRequest& req, const ResponseHandler& handler) {
  // A context that has already ended returns its error before any network work.
  if (auto err = ctx.err()) return *err;
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return Error{"无法创建 HTTP 请求"};
  CURL* h = easy.get();

  Call call(ctx, handler, h, shared_->limits);
  call.https = startsWithNoCase(req.url, "https://");
  char errbuf[CURL_ERROR_SIZE] = {0};

  SList headers;
  bool hasAgent = false;
  for (const auto& [name, value] : req.headers) {
    // Only a name of exactly 10 characters counts, so "User-Agent-X" does not suppress the
    // default.
    if (startsWithNoCase(name, "user-agent") && name.size() == 10) hasAgent = true;
    headers.add(name + ": " + value);
  }
  if (!hasAgent) headers.add(std::string("User-Agent: ") + kUserAgent);
  headers.add("Expect:");  // no 100-continue round trip before a body

  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect may never lower an encrypted exchange to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, call.https ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectLimitSeconds);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kConnectionCacheSize);
  curl_easy_setopt(h, CURLOPT_NOPROXY, shared_->noProxy.c_str());
  // An explicit CURLOPT_PROXY overrides libcurl's own environment lookup; this is how the
  // upper-case variable reaches plain http.
  if (!shared_->httpProxyUpper.empty() && startsWithNoCase(req.url, "http://"))
    curl_easy_setopt(h, CURLOPT_PROXY, shared_->httpProxyUpper.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &call);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &call);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &call);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  if (!shared_->limits.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, shared_->limits.caFile.c_str());
  if (req.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));

  if (req.method == "POST") {
    // The explicit size allows NUL bytes in the body. libcurl reads req.body in place during
    // perform.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
  } else if (req.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (req.method != "GET") {
    // Other methods only replace the method word; a body is attached only when it is non-empty.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (!req.body.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    }
  }

  const CURLcode rc = curl_easy_perform(h);

  // A cancelled exchange reports the context's error, not libcurl's abort code.
  if (call.cancelled || ctx.done()) {
    if (auto err = ctx.err()) return *err;
  }
  if (call.headerTimeout) return Error{"等待响应头超时"};
  if (call.handshakeTimeout) return Error{"TLS 握手超时"};

  const bool ok = rc == CURLE_OK || (call.stopped && rc == CURLE_WRITE_ERROR);
  // When no body was delivered, respond() runs here so onResponse still sees the status once.
  if (ok || rc == CURLE_PARTIAL_FILE) {
    if (!call.responded) call.respond();
    Exchange ex{call.status, call.length, false};
    if (ok) return ex;
    // A short body becomes an Exchange with cutShort only when a positive length was announced;
    // otherwise it falls through to the error below.
    if (call.length > 0) {
      ex.cutShort = true;
      return ex;
    }
  }
  if (rc == CURLE_UNSUPPORTED_PROTOCOL && call.https && startsWithNoCase(call.lastLocation, "http://"))
    return Error{"拒绝从 https 重定向到 http"};
  // Uses libcurl's detailed message when it wrote one, else the generic text for the code, with
  // trailing line ends removed.
  std::string text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return Error{text};
}

}  // namespace dl
