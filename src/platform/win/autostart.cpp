/*
 * Reads, writes and deletes this program's value under the current user's Run key, whose string is
 * the command line Windows runs at sign-in.
 */
#include "platform/autostart.h"

#include "platform/win/text.h"

namespace platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Kestrelix";

// The program path in double quotes, so a path with spaces stays one word.
std::string commandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const auto& a : args) line += " " + a;
  return line;
}

}  // namespace

std::string readAutostartCommand() {
  DWORD bytes = 0;
  // The first call only asks for the size in bytes, terminator included; any failure, including a
  // missing value, yields an empty string.
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return "";
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
      ERROR_SUCCESS)
    return "";
  // Cuts the string at its first null, dropping the terminator the registry data carries.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return win::narrow(value);
}

Result<void> writeAutostart(const std::string& program, const std::vector<std::string>& args) {
  const std::wstring value = win::wide(commandLine(program, args));
  const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, value.c_str(),
                                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return Error{"写入开机自启失败: " + win::errorText(static_cast<DWORD>(status))};
  return Ok();
}

void removeAutostart() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName); }

}  // namespace platform
