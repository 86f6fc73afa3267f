/*
 * Decides which HTTP requests the web interface serves, and issues the login cookie. guard runs on
 * each request. It admits only loopback clients unless LAN access is on and a password is set. It
 * then checks the Host header against local names, and against this machine's LAN names when open
 * to the LAN. It refuses state-changing requests from other sites. For /api/ paths other than
 * /api/login, it requires the launch token or the session cookie. login throttles by address,
 * checks the password, upgrades a non-bcrypt hash and sets the cookie. All sessions share one
 * token, which endSessions replaces.
 */
#include "web/access.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "platform/log.h"
#include "platform/net.h"
#include "web/envelope.h"

namespace web {
namespace {

// Each wrong password holds its request this long before the answer, on top of the throttle.
constexpr auto kWrongPasswordPause = std::chrono::milliseconds(700);

// Only ASCII letters change; other bytes, including UTF-8, are kept.
std::string lowerASCII(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool isLocalHostName(const std::string& host) {
  // splitHostPort strips brackets and port, so "::1" is the usual IPv6 form that arrives here.
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// The names a page on the LAN reaches this machine by.
bool isOwnLANName(const LocalNames& names, const std::string& host) {
  const std::string name = names.hostName();
  // Matches the bare host name and its ".local" form. An empty host name matches nothing here,
  // leaving only the IPv4 addresses.
  if (!name.empty() && (host == name || host == name + ".local")) return true;
  const auto addresses = names.ipv4Addresses();
  return std::find(addresses.begin(), addresses.end(), host) != addresses.end();
}

// GET, HEAD and OPTIONS count as read-only; every other method must pass fromOwnPage.
bool changesState(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

// A browser says which page sent a request: Origin, or at least
// Sec-Fetch-Site. A request naming neither comes from a program, which
// carries no ambient cookie of ours and must show a token anyway.
bool fromOwnPage(const Request& req) {
  const std::string origin = req.header("Origin");
  if (!origin.empty()) return lowerASCII(origin) == "http://" + lowerASCII(req.header("Host"));
  const std::string site = req.header("Sec-Fetch-Site");
  // Without Origin, a missing Sec-Fetch-Site passes, as do "same-origin" and "none"; "same-site"
  // and "cross-site" are refused.
  return site.empty() || site == "same-origin" || site == "none";
}

std::string presentedToken(const Request& req) {
  std::string token = req.header("X-Token");
  // The header wins; the query parameter is consulted only when the header is empty.
  if (token.empty()) token = req.queryValue("token");
  return token;
}

// The value of the first cookie called `name`, if any.
std::optional<std::string> firstCookie(const Request& req, std::string_view name) {
  // Each Cookie header is split on ';' and leading spaces are trimmed. Pairs without '=' or with
  // another name are skipped, and one pair of surrounding quotes is stripped. For example,
  // `sid="abc"; x=1` gives abc for sid.
  for (const std::string& header : req.headerValues("Cookie")) {
    std::string_view line = header;
    while (!line.empty()) {
      size_t end = line.find(';');
      std::string_view pair = line.substr(0, end);
      line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      size_t eq = pair.find('=');
      if (eq == std::string_view::npos || pair.substr(0, eq) != name) continue;
      std::string_view value = pair.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
  }
  return std::nullopt;
}

}  // namespace

Access::Access(app::ConfigStore& config)
    : config_(config), launchToken_(crypto::randomHex(16)), sessionToken_(crypto::randomHex(24)) {}

std::string Access::sessionToken() const {
  std::lock_guard lock(mu_);
  return sessionToken_;
}

void Access::endSessions() {
  // The token is drawn before locking. A reader under the lock gets either the old or the new
  // token whole, and old cookies stop matching at once.
  std::string fresh = crypto::randomHex(24);
  std::lock_guard lock(mu_);
  sessionToken_ = std::move(fresh);
}

std::pair<std::string, std::string> splitHostPort(std::string_view text) {
  // "[::1]:8080" gives ("::1", "8080") and "[::1]" gives ("::1", ""). "host:80" gives ("host",
  // "80"). Unbracketed text with several colons, or a bracket followed by anything but ':', comes
  // back whole with an empty port.
  if (text.starts_with("[")) {
    size_t close = text.find(']');
    if (close != std::string_view::npos) {
      std::string_view rest = text.substr(close + 1);
      if (rest.starts_with(":")) return {std::string(text.substr(1, close - 1)), std::string(rest.substr(1))};
      if (rest.empty()) return {std::string(text.substr(1, close - 1)), ""};
    }
    return {std::string(text), ""};
  }
  size_t colon = text.find(':');
  if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos)
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
  return {std::string(text), ""};
}

bool isLoopbackReq(const Request& req) {
  const std::string& addr = req.remoteAddr;
  // A remote address given as the literal "localhost" counts as loopback too.
  return platform::isLoopbackIP(addr) || addr == "localhost";
}

bool Access::validSession(const Request& req) const {
  auto cookie = firstCookie(req, kSessionCookie);
  // No cookie means no session. Otherwise the value is compared in constant time with the current
  // token.
  return cookie && crypto::constantTimeEquals(*cookie, sessionToken());
}

bool checkPassword(std::string_view stored, std::string_view password) {
  // A "$2" prefix marks a bcrypt hash. Anything else is compared, in constant time, with the
  // SHA-256 hex of the password.
  if (stored.starts_with("$2")) return crypto::bcryptMatches(stored, password);
  return crypto::constantTimeEquals(crypto::sha256Hex(password), stored);
}

std::optional<Reply> Access::guard(const Request& req) const {
  // The config is copied once, so one request sees consistent settings even if they change
  // meanwhile.
  const app::Config cfg = config_.GetConfig();
  // LAN access needs both listenLan and a stored password hash; with either missing, only loopback
  // clients pass.
  const bool openToLAN = cfg.listenLan && !cfg.accessPasswordHash.empty();
  if (!openToLAN && !isLoopbackReq(req)) return textReply(403, "forbidden host\n");
  const std::string host = lowerASCII(splitHostPort(req.header("Host")).first);
  // Host is checked for every client, so a loopback request naming a foreign host is refused. The
  // machine's LAN names count only when open to the LAN.
  if (!isLocalHostName(host) && !(openToLAN && isOwnLANName(localNames_, host))) return textReply(403, "forbidden host\n");
  if (changesState(req.method) && !fromOwnPage(req)) return errorReply(forbidden("拒绝来自其他网站的请求"));
  // Paths outside /api/, and /api/login itself, need no credentials once the host and origin
  // checks pass.
  if (req.path.starts_with("/api/") && req.path != "/api/login") {
    // The launch token, from X-Token or ?token=, is checked before the session cookie; either one
    // admits the request.
    if (crypto::constantTimeEquals(presentedToken(req), launchToken_)) return std::nullopt;
    if (validSession(req)) return std::nullopt;
    return errorReply(unauthorized("需要登录"));
  }
  return std::nullopt;
}

Reply Access::login(const Request& req) const {
  // A positive wait refuses the attempt before the body is read. The reply is a 429 with
  // Retry-After in whole seconds rounded up, so a 1.2 s wait gives 2.
  const auto wait = throttle_.begin(req.remoteAddr, LoginThrottle::Clock::now());
  if (wait > LoginThrottle::Clock::duration::zero()) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    platform::logLine("登录尝试过多，暂时拒绝来源 " + req.remoteAddr);
    Reply refused = errorReply(unauthorized("登录尝试过多，请 " + std::to_string(seconds) + " 秒后再试"));
    refused.status = 429;
    return refused.header("Retry-After", std::to_string(seconds));
  }
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  std::string password;
  // A missing or null password, or a body that is not an object, is checked as the empty string; a
  // non-string password is a 400.
  if (body->is_object() && body->contains("password") && !(*body)["password"].is_null()) {
    if (!(*body)["password"].is_string()) return errorReply(badRequest("password 必须是文本"));
    password = (*body)["password"].get<std::string>();
  }

  const std::string stored = config_.GetConfig().accessPasswordHash;
  // With no stored hash, remote access is off, and login refuses before any password comparison.
  if (stored.empty()) return errorReply(badRequest("未启用远程访问"));
  if (!checkPassword(stored, password)) {
    platform::logLine("登录失败: 密码错误，来源 " + req.remoteAddr);
    std::this_thread::sleep_for(kWrongPasswordPause);
    return errorReply(unauthorized("密码错误"));
  }
  // A legacy stored hash is replaced after a successful login. If hashing or saving fails, the old
  // hash stays and the login still succeeds.
  if (!stored.starts_with("$2")) {
    // Upgrade a legacy hash, unless someone changed the password meanwhile.
    if (auto hash = crypto::bcryptHash(password)) {
      (void)config_.UpdateConfig([&](app::Config& cfg) -> Result<void> {
        if (cfg.accessPasswordHash == stored) cfg.accessPasswordHash = *hash;
        return Ok();
      });
    }
  }
  // The throttle is told of the success for this address only after the password matched.
  throttle_.succeeded(req.remoteAddr);
  // The cookie carries the shared session token. HttpOnly keeps it from page scripts, and
  // SameSite=Lax keeps it off cross-site subrequests.
  return okReply(Json("ok")).header("Set-Cookie", std::string(kSessionCookie) + "=" + sessionToken() +
                                                      "; Path=/; HttpOnly; SameSite=Lax");
}

}  // namespace web
