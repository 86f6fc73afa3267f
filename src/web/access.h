#pragma once
// Who may talk to the program. By default only this machine, carrying the
// launch token; with LAN access on and a password set, any host after a
// password login that sets the session cookie.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/config.h"
#include "web/http.h"

namespace web {

inline constexpr const char* kSessionCookie = "ksx_session";

class Access {
 public:
  // Makes both tokens from the cryptographic random source.
  explicit Access(app::ConfigStore& config);

  const std::string& launchToken() const { return launchToken_; }    // 32 hex characters
  const std::string& sessionToken() const { return sessionToken_; }  // 48 hex characters

  // Runs before routing: the refusal to send, or nullopt when the request
  // may go on. A foreign Host is refused in plain text unless the program
  // is open to the LAN; every /api/ path but the login needs the launch
  // token (X-Token header or "token" query) or the session cookie.
  std::optional<Reply> guard(const Request& req) const;

  // POST /api/login: the password against the stored hash (a legacy
  // SHA-256 hash is upgraded to bcrypt on success); a wrong one waits 700 ms.
  Reply login(const Request& req) const;

 private:
  bool validSession(const Request& req) const;

  app::ConfigStore& config_;
  const std::string launchToken_;
  const std::string sessionToken_;
};

// bcrypt hashes start with "$2"; anything else is a legacy SHA-256 hex.
bool checkPassword(std::string_view stored, std::string_view password);
// "host:port" → {host, port}; "[::1]" → {"::1", ""}.
std::pair<std::string, std::string> splitHostPort(std::string_view text);

// Whether the request comes from this machine. Operations that touch the
// local desktop (dialogs, opening folders) are reserved to such requests.
bool isLoopbackReq(const Request& req);

}  // namespace web
