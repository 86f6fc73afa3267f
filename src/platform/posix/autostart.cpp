/*
 * Manages one desktop-entry file in the user's XDG autostart folder, which entryPath locates.
 * writeAutostart creates the file with a quoted Exec line, readAutostartCommand returns that
 * line's raw value, and removeAutostart deletes the file, ignoring any error.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace platform {
namespace {

std::string entryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string dir;
  // XDG_CONFIG_HOME counts only when it is absolute; otherwise $HOME/.config is used, which
  // becomes "/.config" if HOME is unset.
  if (config && *config == '/') {
    dir = config;
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "") + "/.config";
  }
  return dir + "/autostart/kestrelix.desktop";
}

// An Exec= argument: double-quoted with the desktop-entry escapes, then the
// key file's own backslash escaping, and "%" doubled (it starts field codes).
std::string execQuote(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  // This second pass runs over the already-quoted text, so the backslashes added above are doubled
  // too: a"b becomes "a\\"b".
  for (char c : quoted) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '%') escaped += "%%";
    else escaped += c;
  }
  return escaped;
}

}  // namespace

std::string readAutostartCommand() {
  std::ifstream in(entryPath());
  std::string line;
  // The first Exec= line wins, and its value is returned still escaped; with no file or no such
  // line, the result is empty.
  while (std::getline(in, line))
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return "";
}

Result<void> writeAutostart(const std::string& program, const std::vector<std::string>& args) {
  std::string exec = execQuote(program);
  // Only the program goes through execQuote; the arguments are appended as given.
  for (const auto& a : args) exec += " " + a;
  const std::string content =
      "[Desktop Entry]\nType=Application\nName=Kestrelix\nExec=" + exec +
      "\nX-GNOME-Autostart-enabled=true\nTerminal=false\n";
  const std::string path = entryPath();
  std::error_code ec;
  // The autostart folder may not exist yet.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return Error{ec.message()};
  return writeFileSynced(path, content, 0644);
}

void removeAutostart() {
  std::error_code ec;
  std::filesystem::remove(entryPath(), ec);
}

}  // namespace platform
