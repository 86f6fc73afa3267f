#pragma once
// Starts the real program in a fresh data directory.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/program.h"
#include "fixtures/sandbox.h"

namespace testing_support {

struct Running {
  Sandbox dir;
  std::unique_ptr<Program> program;

  // `config` (if not empty) is written as config.json before the start.
  // The program's autostart entry goes to the sandbox, never the real home.
  explicit Running(const std::string& config = "", std::vector<std::string> args = {"-nogui", "-port", "0"}) {
    if (!config.empty()) dir.write("config.json", config);
    start(args);
  }

  // `prepare` lays out the data directory before the start.
  explicit Running(const std::function<void(const Sandbox&)>& prepare) {
    prepare(dir);
    start();
  }

  void start(const std::vector<std::string>& args = {"-nogui", "-port", "0"}) {
    program = std::make_unique<Program>(KSX_BINARY, dir.path(), args,
                                        std::vector<std::string>{"XDG_CONFIG_HOME=" + dir.file("xdg"), "DISPLAY=", "WAYLAND_DISPLAY="});
  }

  httplib::Headers tokenHeader() const { return {{"X-Token", program->token()}}; }
  httplib::Client client() const { return program->client(); }
};

}  // namespace testing_support
