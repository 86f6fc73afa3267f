#pragma once
// Folders on the user's own desktop: choosing one and opening one. Both touch
// the local machine only; callers reserve them to local requests.
#include <string>

#include "base/result.h"

namespace app {

// The desktop's folder dialog; "" when the user cancelled.
Result<std::string> PickFolder();
// Opens an existing directory in the file manager; anything else is
// BadRequest "目录不存在".
Result<void> OpenFolder(const std::string& path);

}  // namespace app
