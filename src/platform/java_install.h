#pragma once
// What a Java installation looks like on this system, where installations
// are usually found, and how this system's portable runtimes are named by
// the services that publish them.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
// The launcher inside an installation's bin folder, and the one without a
// console window that a user may pick by hand ("" where there is none).
inline constexpr const char* kJavaExecutable = "java.exe";
inline constexpr const char* kJavaWindowedExecutable = "javaw.exe";
// This system in the runtime sources' addresses and documents: Adoptium's
// "os", Mojang's runtime platform key, the archive type published for it,
// and the name the messages give it.
inline constexpr const char* kRuntimeOS = "windows";
inline constexpr const char* kMojangRuntimePlatform = "windows-x64";
inline constexpr const char* kRuntimeArchiveExtension = ".zip";
inline constexpr const char* kRuntimePlatformLabel = "Windows x64";
// One Java found under several spellings keeps the last one offered: the
// user's own settings (JAVA_HOME, PATH) come after the registry's.
inline constexpr bool kLaterSpellingWins = true;
#else
inline constexpr const char* kJavaExecutable = "java";
inline constexpr const char* kJavaWindowedExecutable = "";
inline constexpr const char* kRuntimeOS = "linux";
inline constexpr const char* kMojangRuntimePlatform = "linux";
inline constexpr const char* kRuntimeArchiveExtension = ".tar.gz";
inline constexpr const char* kRuntimePlatformLabel = "Linux x64";
// The first spelling is the one the user knows (the PATH entry), not where
// the system's links lead.
inline constexpr bool kLaterSpellingWins = false;
#endif

// Places that may hold a Java: launcher files or installation folders, in
// the order they are offered. Places that cannot be read are left out.
std::vector<std::string> javaCandidates();

// Gives every spelling of one file the same text: on Windows the path in
// lower case, on POSIX the path with symbolic links resolved. A path that
// cannot be resolved is answered cleaned.
std::string fileIdentity(const std::string& path);

// Whether two file names are the same name here (letter case ignored on
// Windows, compared exactly on POSIX).
bool sameFileName(std::string_view a, std::string_view b);

}  // namespace platform
