/*
 * Lists places to look for a Java runtime on POSIX systems, in a fixed order. JAVA_HOME comes
 * first, then kJavaExecutable in each PATH directory. Next come the subdirectories of /usr/lib/jvm
 * and of the JDK folders under HOME, and last the Minecraft launcher runtimes. fileIdentity
 * compares paths by canonical form, and sameFileName compares names exactly.
 */
#include "platform/java_install.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/java_install_system.h"
#include "platform/path.h"

namespace platform {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::vector<std::string> javaCandidates() {
  std::vector<std::string> out;
  // This entry is pushed even when the variable is unset, as an empty string.
  out.push_back(env("JAVA_HOME"));
  const std::string path = env("PATH");
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // Empty PATH elements are skipped: "/usr/bin::/bin" yields the executable under /usr/bin and
    // under /bin only.
    if (end > start) out.push_back(joinPath(path.substr(start, end - start), kJavaExecutable));
    start = end + 1;
  }
  appendSubdirectories(out, "/usr/lib/jvm");
  const std::string home = env("HOME");
  // Without HOME, all the home-based folders are skipped.
  if (home.empty()) return out;
  appendSubdirectories(out, joinPath(home, ".jdks"));
  appendSubdirectories(out, joinPath(home, ".sdkman/candidates/java"));
  // The Minecraft launcher's runtimes: runtime/<component>/linux/<component>.
  std::vector<std::string> components;
  appendSubdirectories(components, joinPath(home, ".minecraft/runtime"));
  for (const auto& component : components) appendSubdirectories(out, joinPath(component, kMojangRuntimePlatform));
  return out;
}

std::string fileIdentity(const std::string& path) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(path, ec);
  // When canonical fails, for instance on a missing file, the lexically cleaned path is used
  // instead.
  return ec ? cleanPath(path) : real.string();
}

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

}  // namespace platform
