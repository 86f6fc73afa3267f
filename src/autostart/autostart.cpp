/*
 * Checks and switches the log-on registration: any non-blank stored command counts as on;
 * switching on records this executable with -minimized, switching off removes it.
 */
#include "autostart/autostart.h"

#include "platform/autostart.h"
#include "platform/paths.h"

namespace autostart {

bool Enabled() {
  return platform::readAutostartCommand().find_first_not_of(" \t\r\n") != std::string::npos;
}

Result<void> Set(bool on) {
  if (!on) {
    platform::removeAutostart();
    return Ok();
  }
  auto exe = platform::executablePath();
  if (!exe) return exe.error();
  return platform::writeAutostart(*exe, {"-minimized"});
}

}  // namespace autostart
