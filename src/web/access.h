#pragma once
// Who may talk to the program. By default only this machine, carrying the
// launch token; with LAN access on and a password set, any host after a
// password login that sets the session cookie.
#include <httplib.h>

#include <string>
#include <string_view>
#include <utility>

namespace web {

// Made once per run from the cryptographic random source.
const std::string& launchToken();   // 32 hex characters
const std::string& sessionToken();  // 48 hex characters

inline constexpr const char* kSessionCookie = "ksx_session";

// Runs before routing; true when the request was answered (refused).
bool secure(const httplib::Request& req, httplib::Response& res);

bool validSession(const httplib::Request& req);
// bcrypt hashes start with "$2"; anything else is a legacy SHA-256 hex.
bool checkPassword(std::string_view stored, std::string_view password);
// "host:port" → {host, port}; "[::1]" → {"::1", ""}.
std::pair<std::string, std::string> splitHostPort(std::string_view text);

// Whether the request comes from this machine. Operations that touch the
// local desktop (dialogs, opening folders) are reserved to such requests.
bool isLoopbackReq(const httplib::Request& req);

// POST /api/login
void handleLogin(const httplib::Request& req, httplib::Response& res);

}  // namespace web
