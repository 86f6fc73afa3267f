#pragma once
// Starts the real program in a fresh data directory.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/build_paths.h"
#include "fixtures/program.h"
#include "fixtures/sandbox.h"

namespace testing_support {

struct Running {
  Sandbox dir;
  std::vector<std::string> env;
  std::unique_ptr<Program> program;

  // `config` (if not empty) is written as config.json before the start.
  // The program's autostart entry goes to the sandbox, never the real home.
  explicit Running(const std::string& config = "", std::vector<std::string> args = {"-nogui", "-port", "0"}) {
    if (!config.empty()) dir.write("config.json", config);
    start(args);
  }

  // `prepare` lays out the data directory before the start; `env`
  // ("NAME=value") is added to the program's environment.
  explicit Running(const std::function<void(const Sandbox&)>& prepare, std::vector<std::string> env = {})
      : env(std::move(env)) {
    prepare(dir);
    start();
  }

  void start(const std::vector<std::string>& args = {"-nogui", "-port", "0"}) {
    std::vector<std::string> all = {"XDG_CONFIG_HOME=" + dir.file("xdg"), "DISPLAY=", "WAYLAND_DISPLAY="};
    all.insert(all.end(), env.begin(), env.end());
    program = std::make_unique<Program>(kKestrelixBinary, dir.path(), args, all);
  }

  httplib::Headers tokenHeader() const { return {{"X-Token", program->token()}}; }
  httplib::Client client() const { return program->client(); }
};

}  // namespace testing_support
