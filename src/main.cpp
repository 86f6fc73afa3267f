// Entry: bring the application up, serve until asked to quit, tear it down.
#include <iostream>
#include <string>
#include <vector>

#include "app/flags.h"
#include "platform/log.h"
#include "entry/application.h"
#include "platform/desktop.h"
#include "platform/lifecycle.h"

namespace {

// The message is written to the log before the dialog is shown, then the process exits with status
// 1.
[[noreturn]] void fatal(const std::string& message) {
  platform::logLine(message);
  platform::showFatalMessage("Kestrelix 启动失败", "Kestrelix 启动失败：\n" + message);
  platform::exitProcess(1);
}

app::Flags parseCommandLine(int argc, char** argv) {
  auto parsed = app::parseFlags(std::vector<std::string>(argv + 1, argv + argc));
  // A non-negative exitCode means parsing already settled the run: its output goes to stdout for 0
  // and to stderr otherwise, and the process exits with that code. A negative code means carry on
  // with the flags.
  if (parsed.exitCode >= 0) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.output;
    platform::exitProcess(parsed.exitCode);
  }
  return parsed.flags;
}

}  // namespace

int main(int argc, char** argv) {
  platform::initProcess();
  const app::Flags flags = parseCommandLine(argc, argv);
  auto app = entry::Application::Start(flags);
  // A failed start is fatal. Otherwise Run serves until the application is asked to quit.
  if (!app) fatal(app.error().message);
  (*app)->Run();
  return 0;
}
