#include "web/access.h"

#include <chrono>
#include <optional>
#include <thread>

#include "crypto/digest.h"
#include "crypto/password.h"
#include "crypto/random.h"
#include "platform/net.h"
#include "web/envelope.h"

namespace web {
namespace {

constexpr auto kWrongPasswordPause = std::chrono::milliseconds(700);

bool isLocalHostName(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

std::string presentedToken(const Request& req) {
  std::string token = req.header("X-Token");
  if (token.empty()) token = req.queryValue("token");
  return token;
}

// The value of the first cookie called `name`, if any.
std::optional<std::string> firstCookie(const Request& req, std::string_view name) {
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

std::pair<std::string, std::string> splitHostPort(std::string_view text) {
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
  return platform::isLoopbackIP(addr) || addr == "localhost";
}

bool Access::validSession(const Request& req) const {
  auto cookie = firstCookie(req, kSessionCookie);
  return cookie && crypto::constantTimeEquals(*cookie, sessionToken_);
}

bool checkPassword(std::string_view stored, std::string_view password) {
  if (stored.starts_with("$2")) return crypto::bcryptMatches(stored, password);
  return crypto::constantTimeEquals(crypto::sha256Hex(password), stored);
}

std::optional<Reply> Access::guard(const Request& req) const {
  const app::Config cfg = config_.GetConfig();
  const bool openToLAN = cfg.listenLan && !cfg.accessPasswordHash.empty();
  if (!openToLAN && !isLocalHostName(splitHostPort(req.header("Host")).first))
    return textReply(403, "forbidden host\n");
  if (req.path.starts_with("/api/") && req.path != "/api/login") {
    if (crypto::constantTimeEquals(presentedToken(req), launchToken_)) return std::nullopt;
    if (validSession(req)) return std::nullopt;
    return errorReply(unauthorized("需要登录"));
  }
  return std::nullopt;
}

Reply Access::login(const Request& req) const {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  std::string password;
  if (body->is_object() && body->contains("password") && !(*body)["password"].is_null()) {
    if (!(*body)["password"].is_string()) return errorReply(badRequest("password 必须是文本"));
    password = (*body)["password"].get<std::string>();
  }

  const std::string stored = config_.GetConfig().accessPasswordHash;
  if (stored.empty()) return errorReply(badRequest("未启用远程访问"));
  if (!checkPassword(stored, password)) {
    std::this_thread::sleep_for(kWrongPasswordPause);
    return errorReply(unauthorized("密码错误"));
  }
  if (!stored.starts_with("$2")) {
    // Upgrade a legacy hash, unless someone changed the password meanwhile.
    if (auto hash = crypto::bcryptHash(password)) {
      (void)config_.UpdateConfig([&](app::Config& cfg) -> Result<void> {
        if (cfg.accessPasswordHash == stored) cfg.accessPasswordHash = *hash;
        return Ok();
      });
    }
  }
  return okReply(Json("ok")).header("Set-Cookie", std::string(kSessionCookie) + "=" + sessionToken_ +
                                                      "; Path=/; HttpOnly; SameSite=Lax");
}

}  // namespace web
