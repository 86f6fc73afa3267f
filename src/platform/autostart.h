#pragma once
// The per-user "start at log-on" registration of the program. On Windows the
// current user's Run value; elsewhere an XDG autostart entry.
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

// The registered command line; "" when there is none or it cannot be read.
std::string readAutostartCommand();
// Registers `program` with `args`, replacing any earlier registration.
Result<void> writeAutostart(const std::string& program, const std::vector<std::string>& args);
// Removes the registration; an absent one is fine.
void removeAutostart();

}  // namespace platform
