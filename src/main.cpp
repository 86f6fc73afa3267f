// Entry: bring the application up in order, serve until asked to quit, then
// stop tunnels and servers before the process ends.
#include <iostream>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/endpoints.h"
#include "app/flags.h"
#include "app/quit.h"
#include "base/log.h"
#include "platform/desktop.h"
#include "platform/lifecycle.h"
#include "procutil/hygiene.h"
#include "tasks/task.h"
#include "web/access.h"
#include "web/http_server.h"
#include "web/routes.h"
#include "web/services.h"
#include "webhook/webhook.h"

namespace {

[[noreturn]] void fatal(const std::string& message) {
  logLine(message);
  platform::showFatalMessage("Kestrelix 启动失败", "Kestrelix 启动失败：\n" + message);
  platform::exitProcess(1);
}

app::Flags parseCommandLine(int argc, char** argv) {
  auto parsed = app::parseFlags(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.exitCode >= 0) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.output;
    platform::exitProcess(parsed.exitCode);
  }
  return parsed.flags;
}

// LAN access opens the server to the network only behind a password.
std::string chooseListenHost() {
  const app::Config cfg = app::GetConfig();
  if (cfg.listenLan && !cfg.accessPasswordHash.empty()) {
    logLine("局域网访问已启用（密码保护），手机/其他设备可通过本机 IP 访问");
    return "0.0.0.0";
  }
  return "127.0.0.1";
}

int bindWithFallback(web::HttpServer& server, const std::string& host, int port) {
  auto bound = server.bind(host, port);
  if (!bound) bound = server.bind(host, 0);
  if (!bound) fatal("无法监听本地端口: " + bound.error().message);
  return *bound;
}

}  // namespace

int main(int argc, char** argv) {
  platform::initProcess();
  web::launchToken();  // made before anything else runs
  web::sessionToken();
  const app::Flags flags = parseCommandLine(argc, argv);

  if (auto r = app::Init(); !r) fatal("初始化数据目录失败: " + r.error().message);
  app::LoadEndpoints();
  procutil::InitJob();
  tasks::Manager taskManager;
  webhook::Subscribe();

  app::QuitQueue quitQueue;
  web::Services services;
  services.tasks = &taskManager;
  services.quit = [&quitQueue] { quitQueue.request(); };
  platform::watchQuitSignals([&quitQueue] { quitQueue.request(); });
  web::HttpServer server(web::buildRoutes(services));
  services.port = bindWithFallback(server, chooseListenHost(), flags.port);

  const std::string launchURL =
      "http://127.0.0.1:" + std::to_string(services.port) + "/?token=" + web::launchToken();
  server.serveInBackground([](const std::string& error) { logLine("HTTP 服务退出: " + error); });
  logLine("Kestrelix 已启动: " + launchURL);

  if (!flags.nogui) {
    // There is no embedded window on this platform: use the default browser.
    logLine("WebView2 不可用，使用默认浏览器打开界面");
    if (auto r = platform::openWithDesktop(launchURL); !r) logLine("打开浏览器失败: " + r.error().message);
  }
  quitQueue.wait();

  logLine("正在停止所有运行中的服务器与隧道...");
  platform::exitProcess(0);
}
