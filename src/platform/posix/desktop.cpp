#include "platform/desktop.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/process.h"

namespace platform {
namespace {

bool haveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// zenity with `args`, when there is a display to show it on.
std::optional<SpawnSpec> zenity(std::vector<std::string> args) {
  if (!haveDisplay()) return std::nullopt;
  SpawnSpec spec;
  spec.program = "zenity";
  spec.args = std::move(args);
  spec.discardErrors = true;  // GTK's warnings are not the answer
  return spec;
}

}  // namespace

Result<void> openWithDesktop(const std::string& target) { return startDetached("xdg-open", {target}); }

Result<std::string> pickFolder() {
  auto spec = zenity({"--file-selection", "--directory", "--title=Choose a folder for Kestrelix"});
  if (!spec) return Error{"没有可用的文件夹对话框"};
  auto dialog = run(*spec);
  if (!dialog) return Error{"没有可用的文件夹对话框"};
  // zenity answers 1 when the user cancels.
  if (dialog->status.code == 1) return std::string();
  if (!dialog->status.success()) return Error{dialog->status.text()};
  return dialog->output;
}

void showFatalMessage(const std::string& title, const std::string& message) {
  auto spec = zenity({"--error", "--no-markup", "--title=" + title, "--text=" + message});
  if (spec) (void)run(*spec);
}

}  // namespace platform
