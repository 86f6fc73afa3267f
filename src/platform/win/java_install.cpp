/*
 * Gathers places where a Java runtime may be installed and compares file names the way the file
 * system does. javaCandidates builds one list in a fixed order: registry JavaHome values,
 * JAVA_HOME, each PATH entry joined with the Java executable name, the launcher's runtime folders,
 * vendor folders under both Program Files roots, and the user's .jdks folder. Empty strings and
 * duplicates are not removed here.
 */
#include "platform/java_install.h"

#include <optional>

#include "platform/java_install_system.h"
#include "platform/path.h"
#include "platform/win/text.h"

namespace platform {
namespace {

std::string env(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return "";
  std::wstring value(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(name, value.data(), size);
  // The first call counts the terminator and a successful second call does not, so n < size keeps
  // the value. A variable that vanished or grew between the calls gives an empty string.
  value.resize(n < size ? n : 0);
  return win::narrow(value);
}

std::optional<std::wstring> readString(HKEY key, const wchar_t* subkey, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The stored data may end in zero, one or several nulls, so it is cut at the first null inside
  // the buffer.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// The "JavaHome" of every version the installers registered, in the 64-bit
// and the 32-bit view.
void appendRegisteredHomes(std::vector<std::string>& out) {
  for (const wchar_t* base : {L"SOFTWARE\\JavaSoft", L"SOFTWARE\\WOW6432Node\\JavaSoft"}) {
    for (const wchar_t* product : {L"JDK", L"JRE", L"Java Development Kit", L"Java Runtime Environment"}) {
      const std::wstring name = std::wstring(base) + L"\\" + product;
      HKEY key;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      for (DWORD i = 0;; ++i) {
        wchar_t subkey[256];
        DWORD length = 256;
        const LSTATUS status = RegEnumKeyExW(key, i, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A subkey that cannot be enumerated is skipped, and the index still advances.
        if (status != ERROR_SUCCESS) continue;
        if (auto home = readString(key, subkey, L"JavaHome")) out.push_back(win::narrow(*home));
      }
      RegCloseKey(key);
    }
  }
}

void appendPathEntries(std::vector<std::string>& out) {
  const std::string path = env(L"PATH");
  // Using <= also visits the empty tail after a trailing separator, e.g. "a;" yields "a" and then
  // "", which the empty check drops.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    std::erase(entry, '"');  // a quoted entry may hold the separator
    if (!entry.empty()) out.push_back(joinPath(entry, kJavaExecutable));
    start = end + 1;
  }
}

// The Minecraft launcher's runtimes: runtime\<component>\windows-x64\<component>.
void appendLauncherRuntimes(std::vector<std::string>& out, const std::string& roaming) {
  std::vector<std::string> components;
  appendSubdirectories(components, joinPath(roaming, ".minecraft\\runtime"));
  for (const auto& component : components) appendSubdirectories(out, joinPath(component, kMojangRuntimePlatform));
}

}  // namespace

std::vector<std::string> javaCandidates() {
  std::vector<std::string> out;
  appendRegisteredHomes(out);
  // This is pushed even when the variable is unset, which adds an empty string.
  out.push_back(env(L"JAVA_HOME"));
  appendPathEntries(out);
  const std::string home = env(L"USERPROFILE");
  if (!home.empty()) {
    // APPDATA and the Roaming folder under the profile are both scanned, so when they are the same
    // folder its runtimes appear twice.
    if (const std::string appData = env(L"APPDATA"); !appData.empty()) appendLauncherRuntimes(out, appData);
    appendLauncherRuntimes(out, joinPath(home, "AppData\\Roaming"));
  }
  for (const wchar_t* programFiles : {L"ProgramFiles", L"ProgramFiles(x86)"}) {
    const std::string root = env(programFiles);
    if (root.empty()) continue;
    for (const char* vendor : {"Java", "Eclipse Adoptium", "Eclipse Foundation", "Microsoft", "Zulu", "BellSoft",
                               "Amazon Corretto", "AdoptOpenJDK", "Semeru"})
      appendSubdirectories(out, joinPath(root, vendor));
  }
  if (!home.empty()) appendSubdirectories(out, joinPath(home, ".jdks"));
  return out;
}

std::string fileIdentity(const std::string& path) {
  std::wstring text = win::wide(cleanPath(path));
  // Lower-casing makes paths that differ only in letter case give the same identity string.
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return win::narrow(text);
}

bool sameFileName(std::string_view a, std::string_view b) {
  const std::wstring wa = win::wide(a), wb = win::wide(b);
  // The comparison is ordinal with case ignored and applies no locale rules, e.g. "Java.EXE"
  // equals "java.exe".
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace platform
