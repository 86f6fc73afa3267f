#pragma once
// The user's desktop: the default browser, the file manager, message boxes.
#include <string>

#include "base/result.h"

namespace platform {

// Opens a URL in the default browser or a folder in the file manager.
// The target is passed as one argument, never through a shell; not awaited.
Result<void> openWithDesktop(const std::string& target);

// Asks the user for a folder with the desktop's dialog and waits for it.
// Answers "" when the user cancelled.
Result<std::string> pickFolder();

// Shows a start-up failure to a user who may have no console, and waits
// until it is dismissed. The text is always also written to standard error
// by the caller.
void showFatalMessage(const std::string& title, const std::string& message);

}  // namespace platform
