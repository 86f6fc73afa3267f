#pragma once
// Who may talk to the program. By default only this machine, carrying the
// launch token; with LAN access on and a password set, any host after a
// password login that sets the session cookie. Whatever the mode, a request
// must name this machine as its Host (so a rebound name never reaches us)
// and a request that changes state must come from our own pages.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/config.h"
#include "web/http.h"
#include "web/local_names.h"
#include "web/login_throttle.h"

namespace web {

inline constexpr const char* kSessionCookie = "ksx_session";

class Access {
 public:
  // Makes both tokens from the cryptographic random source.
  explicit Access(app::ConfigStore& config);

  const std::string& launchToken() const { return launchToken_; }  // 32 hex characters
  // The session cookie's current value: 48 hex characters.
  std::string sessionToken() const;
  // Ends every session; a new login is needed. For a change of the password
  // or of the LAN switch.
  void endSessions();

  // Runs before routing (before the body is read): the refusal to send, or
  // nullopt when the request may go on. Refused in plain text with 403: a
  // peer other than this machine unless the program is open to the LAN, and
  // a Host naming anything but this machine (loopback names; with the LAN
  // open also its LAN addresses and host name). Refused with 403 in the
  // envelope: a request other than GET, HEAD or OPTIONS whose Origin (or,
  // without one, Sec-Fetch-Site) shows another site's page sent it. Every
  // /api/ path but the login needs the launch token (X-Token header or
  // "token" query) or the session cookie.
  std::optional<Reply> guard(const Request& req) const;

  // POST /api/login: the password against the stored hash (a legacy
  // SHA-256 hash is upgraded to bcrypt on success); a wrong one waits 700 ms
  // and is logged with its source. Too many failures from one network
  // address, or from all of them together, answer 429 with Retry-After
  // before the password is looked at; this machine is never held back (see
  // LoginThrottle).
  Reply login(const Request& req) const;

  const LocalNames& localNames() const { return localNames_; }

 private:
  bool validSession(const Request& req) const;

  app::ConfigStore& config_;
  const std::string launchToken_;
  mutable LoginThrottle throttle_;
  LocalNames localNames_;
  // Guards sessionToken_.
  mutable std::mutex mu_;
  std::string sessionToken_;
};

// bcrypt hashes start with "$2"; anything else is a legacy SHA-256 hex.
bool checkPassword(std::string_view stored, std::string_view password);
// "host:port" → {host, port}; "[::1]" → {"::1", ""}.
std::pair<std::string, std::string> splitHostPort(std::string_view text);

// Whether the request comes from this machine. Operations that touch the
// local desktop (dialogs, opening folders) are reserved to such requests.
bool isLoopbackReq(const Request& req);

}  // namespace web
