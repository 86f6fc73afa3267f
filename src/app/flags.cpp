/*
 * Parses the arguments left to right into Flags and stops at the first non-flag or at "--". Help
 * and every error return at once with exitCode set: 0 with the usage text, or 2 with the message
 * followed by the usage. Otherwise exitCode stays -1. A repeated flag overwrites its earlier
 * value.
 */
#include "app/flags.h"

#include <charconv>

namespace app {
namespace {

constexpr const char* kUsage =
    "Usage of kestrelix:\n"
    "  -minimized\n"
    "    \t启动后隐藏窗口到托盘（配合开机自启）\n"
    "  -nogui\n"
    "    \t仅启动本地服务，不打开窗口\n"
    "  -port int\n"
    "    \t本地 Web 端口（被占用时自动改用随机端口） (default 27333)\n";

FlagParse failure(const std::string& message) {
  FlagParse p;
  p.exitCode = 2;
  p.output = message + "\n" + kUsage;
  return p;
}

bool parseBool(const std::string& text, bool& out) {
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"})
    if (text == t) return out = true, true;
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"})
    if (text == f) return out = false, true;
  return false;
}

bool parseInt(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  // from_chars does not accept a leading '+', so one is skipped first. Requiring ptr == end
  // refuses trailing text such as "80x", and an out-of-range number fails with
  // result_out_of_range. The range of a port is not checked here.
  auto [ptr, ec] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

FlagParse parseFlags(const std::vector<std::string>& args) {
  FlagParse result;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" is treated as the first non-flag argument.
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-flag ends the flags
    if (arg == "--") break;
    // One or two dashes are accepted, so "--port=80" equals "-port=80". A third dash, as in
    // "---x", is bad syntax.
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return failure("bad flag syntax: " + arg);
    std::string value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      result.exitCode = 0;
      result.output = kUsage;
      return result;
    }
    if (name == "nogui" || name == "minimized") {
      bool& target = name == "nogui" ? result.flags.nogui : result.flags.minimized;
      // "-nogui false" sets nogui and then stops at "false" as a non-flag; a boolean only takes a
      // value after "=".
      if (!hasValue) {
        target = true;
      } else if (!parseBool(value, target)) {
        return failure("invalid boolean value \"" + value + "\" for -" + name + ": parse error");
      }
    } else if (name == "port") {
      if (!hasValue) {
        if (i + 1 >= args.size()) return failure("flag needs an argument: -port");
        // The next argument is taken even when it starts with '-'. For example, "-port -nogui"
        // then fails to parse "-nogui" as a number.
        value = args[++i];
      }
      if (!parseInt(value, result.flags.port))
        return failure("invalid value \"" + value + "\" for flag -port: parse error");
    } else {
      return failure("flag provided but not defined: -" + name);
    }
  }
  return result;
}
}  // namespace app
