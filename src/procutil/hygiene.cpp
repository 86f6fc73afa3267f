/*
 * Builds the environment handed to children by dropping Java-related variables, and forwards job
 * setup to the platform layer.
 */
#include "procutil/hygiene.h"

#include <array>
#include <string_view>

namespace procutil {
namespace {

constexpr std::array<std::string_view, 6> kRemoved = {
    "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JAVA_OPTS", "CLASSPATH", "JAVA_HOME", "JDK_JAVA_OPTIONS",
};

bool removed(std::string_view entry) {
  // An entry without '=' is taken whole as its name. Only ASCII letters are upper-cased, so
  // "java_home=x" matches JAVA_HOME.
  std::string name(entry.substr(0, entry.find('=')));
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (auto r : kRemoved)
    if (name == r) return true;
  return false;
}

}  // namespace

std::vector<std::string> CleanEnv() {
  std::vector<std::string> env;
  for (auto& entry : platform::environment())
    if (!removed(entry)) env.push_back(std::move(entry));
  return env;
}

void InitJob() { platform::initJob(); }

void AssignToJob(platform::Child* child) {
  if (child) platform::assignToJob(*child);
}

}  // namespace procutil
