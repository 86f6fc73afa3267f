#pragma once
// Start with the system: the program registers itself to start hidden
// (-minimized) when the user logs on. The registration is the only record.
#include "base/result.h"

namespace autostart {

// Whether a non-blank registration exists.
bool Enabled();
// On: (re)registers the running executable's current path. Off: removes the
// registration; an absent one is fine.
Result<void> Set(bool on);

}  // namespace autostart
