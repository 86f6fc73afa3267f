#include "entry/application.h"

#include "autostart/autostart.h"
#include "platform/log.h"
#include "platform/desktop.h"
#include "procutil/hygiene.h"
#include "web/routes.h"
#include "webhook/webhook.h"

namespace entry {
namespace {

// A second interrupt while shutting down: the user wants out now.
constexpr int kInterruptedExitCode = 130;
// How long the running servers get to save and stop when the program quits.
constexpr std::chrono::seconds kServerStopLimit{30};

app::AutostartSwitch autostartSwitch() { return {autostart::Enabled, autostart::Set}; }

}  // namespace

void QuitQueue::request() {
  std::lock_guard lock(mu_);
  if (pending_) return;
  pending_ = true;
  cv_.notify_all();
}

bool QuitQueue::interrupt() {
  std::lock_guard lock(mu_);
  if (shuttingDown_) return true;
  pending_ = true;
  cv_.notify_all();
  return false;
}

void QuitQueue::wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return pending_; });
  pending_ = false;
  shuttingDown_ = true;
}

bool QuitQueue::pending() const {
  std::lock_guard lock(mu_);
  return pending_;
}

Application::Application(platform::DirectoryLock dirLock, std::unique_ptr<app::ConfigStore> config,
                         const app::Flags& flags)
    : flags_(flags),
      dirLock_(std::move(dirLock)),
      config_(std::move(config)),
      endpoints_(app::Endpoints::Load(config_->BaseDir())),
      downloader_(http_),
      catalogue_(
          endpoints_, downloader_, [this] { return config_->GetConfig().source; }, config_->CacheDir()),
      runtimes_(catalogue_, config_->RuntimesDir(), config_->CacheDir()),
      javas_(runtimes_, config_->CacheDir()),
      instances_(*config_, bus_),
      creator_(instances_, *config_, tasks_, catalogue_,
               [this](const Context& ctx, int major, const auto& log, const auto& progress) {
                 return javas_.Resolve(ctx, major, log, progress);
               }),
      access_(*config_),
      services_{*config_, access_, catalogue_, tasks_, instances_, creator_, javas_, runtimes_, autostartSwitch(),
                [this] { quit_.request(); }},
      router_(web::buildRoutes(services_)),
      server_(router_, access_) {
  procutil::InitJob();
  webhook::Options hook;
  hook.url = [this] { return config_->GetConfig().webhookUrl; };
  hook.ctx = lifetime_;
  bus_.Subscribe(webhook::NewSubscriber(http_, std::move(hook)));
  javaScan_ = std::jthread([this] { javas_.Scan(lifetime_); });
}

Result<std::unique_ptr<Application>> Application::Start(const app::Flags& flags) {
  const std::string baseDir = app::ChooseBaseDir();
  auto dirLock = platform::lockDirectory(baseDir);
  if (!dirLock) return dirLock.error();
  auto config = app::ConfigStore::Init(baseDir);
  if (!config) return wrap("初始化数据目录失败", config.error());
  std::unique_ptr<Application> app(new Application(std::move(*dirLock), std::move(*config), flags));
  if (auto r = app->listen(); !r) return r.error();

  // Before the launch line: whoever reads it may interrupt at once.
  app->signals_ = std::make_unique<platform::QuitSignals>([raw = app.get()] { raw->onQuitSignal(); });
  app->server_.serveInBackground([](const std::string& error) { platform::logLine("HTTP 服务退出: " + error); });
  platform::logLine("Kestrelix 已启动: " + app->launchURL());
  return app;
}

Application::~Application() {
  signals_.reset();
  shutdown();
}

Result<void> Application::listen() {
  // LAN access opens the server to the network only behind a password.
  const app::Config cfg = config_->GetConfig();
  std::string host = "127.0.0.1";
  if (cfg.listenLan && !cfg.accessPasswordHash.empty()) {
    platform::logLine("局域网访问已启用（密码保护），手机/其他设备可通过本机 IP 访问");
    host = "0.0.0.0";
  }
  auto bound = server_.bind(host, flags_.port);
  if (!bound) bound = server_.bind(host, 0);
  if (!bound) return wrap("无法监听本地端口", bound.error());
  port_ = services_.port = *bound;
  return Ok();
}

std::string Application::launchURL() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + access_.launchToken();
}

void Application::onQuitSignal() {
  if (!quit_.interrupt()) return;
  platform::logLine("再次收到中断信号，立即退出");
  platform::exitProcess(kInterruptedExitCode);
}

void Application::Run() {
  if (!flags_.nogui) {
    // There is no embedded window on this platform: use the default browser.
    platform::logLine("WebView2 不可用，使用默认浏览器打开界面");
    if (auto r = platform::openWithDesktop(launchURL()); !r) platform::logLine("打开浏览器失败: " + r.error().message);
  }
  quit_.wait();
  platform::logLine("正在停止所有运行中的服务器与隧道...");
  shutdown();
}

void Application::shutdown() {
  server_.stop();      // stop accepting; streams end; open requests finish and their answers go out
  // Servers save their worlds; a second interrupt meanwhile still quits at once.
  instances_.ShutdownAll(kServerStopLimit);
  lifetime_.cancel();  // webhook deliveries give up their waits, the Java scan its remaining probes
  // The remaining services stop and join their workers as they are destroyed.
}

}  // namespace entry
