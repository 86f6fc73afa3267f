#pragma once
// Where the program is and where it may put things.
#include <string>

#include "base/result.h"

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr bool kHasPosixShell = false;
#else
inline constexpr char kPathSeparator = '/';
// Whether a server folder gets a run.sh beside its run.bat.
inline constexpr bool kHasPosixShell = true;
#endif

// The running executable's full path (symbolic links resolved).
Result<std::string> executablePath();
// The directory holding the running executable (symbolic links resolved).
Result<std::string> executableDir();
// The system's temporary directory, without a trailing separator.
std::string tempDir();
Result<std::string> workingDir();

}  // namespace platform
