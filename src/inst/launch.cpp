#include "inst/launch.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/path.h"

namespace inst {
namespace {

constexpr const char* kLog4jFile = "log4j2_112-116.xml";
constexpr const char* kLog4jObjectPath = "/v1/objects/02937d122c86ce73319ef9975b58896fc1b491d1/log4j2_112-116.xml";

std::string doublePercents(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// POSIX single quotes: everything literal; a quote closes, is escaped and reopens.
std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One argument in double quotes, as java's C runtime splits its command
// line: backslashes are literal except before a double quote, where each
// pair stands for one. An argument never holds a quote (batQuotable), so
// only a run of backslashes at its end needs doubling, or it would escape
// the closing quote and join the next argument.
std::string batArgument(std::string_view arg) {
  const size_t kept = arg.find_last_not_of('\\') + 1;  // npos + 1 == 0: all backslashes
  std::string quoted = "\"" + doublePercents(arg);
  quoted.append(arg.size() - kept, '\\');
  return quoted + "\"";
}

std::string runBatText(const Settings& s) {
  // The program itself is read up to the closing quote, backslashes and all.
  std::string command = "\"" + doublePercents(s.javaPath) + "\"";
  for (const auto& arg : launchArgs(s, '\\')) command += " " + batArgument(arg);
  std::string text;
  for (const std::string& line : {std::string("@echo off"), std::string("chcp 65001 >nul"),
                                  "title " + batEscapeTitle(s.name) + " - Kestrelix", std::string("cd /d \"%~dp0\""),
                                  command, std::string("pause")})
    text += line + "\r\n";
  return text;
}

std::string runShText(const Settings& s) {
  std::string command = "exec " + shellQuote(s.javaPath);
  for (const auto& arg : launchArgs(s, '/')) command += " " + shellQuote(arg);
  return "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n" + command + "\n";
}

// The first text the batch file could not hold safely, if any.
std::optional<std::string> unquotable(const Settings& s) {
  if (!batQuotable(s.name)) return s.name;
  if (!batQuotable(s.javaPath)) return s.javaPath;
  for (const auto& option : s.extraJvm)
    if (!batQuotable(option)) return option;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> launchArgs(const Settings& s, char separator) {
  std::vector<std::string> args{"-Xms" + std::to_string(s.xmsMb) + "M", "-Xmx" + std::to_string(s.xmxMb) + "M",
                                "-Dfile.encoding=UTF-8"};
  args.insert(args.end(), s.extraJvm.begin(), s.extraJvm.end());
  const std::string_view target = s.launchTarget;
  if (target.starts_with("args:")) {
    std::string path(target.substr(5));
    std::replace(path.begin(), path.end(), '/', separator);
    args.push_back("@" + path);
    args.push_back("nogui");
  } else if (target.starts_with("jar:")) {
    args.push_back("-jar");
    args.push_back(std::string(target.substr(4)));
    args.push_back("nogui");
  }
  return args;
}

bool batQuotable(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '"' || byte < 0x20 || byte == 0x7F;
  });
}

std::string batEscapeTitle(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '%': out += "%%"; break;
      case '^': case '&': case '|': case '<': case '>': case '(': case ')':
        out += '^';
        out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

Result<void> writeRunBat(const std::string& dir, const Settings& s) {
  if (const auto bad = unquotable(s))
    return badRequest("启动脚本无法安全写入含双引号、换行或控制字符的内容: " + *bad);
  if (s.launchTarget.starts_with("args:")) {
    const std::string heap = "# Kestrelix 生成\n-Xms" + std::to_string(s.xmsMb) + "M\n-Xmx" +
                             std::to_string(s.xmxMb) + "M\n";
    (void)platform::writeFileAtomic(platform::joinPath(dir, "user_jvm_args.txt"), heap, 0644);
  }
  if (auto written = platform::writeFileAtomic(platform::joinPath(dir, "run.bat"), runBatText(s), 0644); !written) return written;
  if constexpr (platform::kHasPosixShell) return platform::writeFileAtomic(platform::joinPath(dir, "run.sh"), runShText(s), 0755);
  return Ok();
}

Result<void> applyLog4jMitigation(const mcsrc::Catalogue& cat, const Context& ctx, tasks::Task& task,
                                  const std::string& dir, Settings& s) {
  auto patched = mcsrc::NewerOrEqual(cat, ctx, s.mc, "1.18.1");
  if (!patched) return patched.error();
  if (*patched) return Ok();
  s.extraJvm.push_back("-Dlog4j2.formatMsgNoLookups=true");
  auto recent = mcsrc::NewerOrEqual(cat, ctx, s.mc, "1.17");
  if (!recent) return recent.error();
  if (*recent) return Ok();

  dl::FetchSpec spec;
  spec.urls = cat.URLPair(cat.endpoint("mojangLauncher") + kLog4jObjectPath);
  spec.dest = platform::joinPath(dir, kLog4jFile);
  spec.minSize = 100;
  if (auto fetched = cat.downloader().Fetch(ctx, nullptr, spec); !fetched) {
    task.Log("log4j 防护配置下载失败（不影响开服，仅安全性降低）: " + fetched.error().message);
    return Ok();
  }
  s.extraJvm.push_back(std::string("-Dlog4j.configurationFile=") + kLog4jFile);
  task.Log("已启用 log4shell 漏洞缓解（Mojang 官方方案）");
  return Ok();
}

}  // namespace inst
