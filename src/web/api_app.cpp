#include "web/api_app.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/config.h"
#include "app/settings.h"
#include "app/version.h"
#include "autostart/autostart.h"
#include "base/atomic_file.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/desktop.h"
#include "platform/net.h"
#include "web/access.h"
#include "web/envelope.h"
#include "web/http_date.h"

namespace web {
namespace {

namespace fs = std::filesystem;

constexpr auto kQuitDelay = std::chrono::milliseconds(300);

std::string bgDir() { return joinPath(app::BaseDir(), "bg"); }

std::string lowerASCII(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The last element of a path written with either separator.
std::string_view lastElement(std::string_view name) {
  const size_t sep = name.find_last_of("/\\");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

// The stored configuration as the interface sees it.
OrderedJson publicConfig() { return app::PublicConfigJSON(app::GetConfig()); }

void notFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

// A plain file directly inside the bg folder, never a way out of it.
std::optional<fs::path> resolvePicture(const std::string& element) {
  if (element.empty() || element == "." || element == "..") return std::nullopt;
  std::error_code ec;
  const fs::path dir = fs::canonical(bgDir(), ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::canonical(dir / element, ec);
  if (ec || file.parent_path() != dir || !fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::chrono::sys_seconds modifiedAt(const fs::path& file) {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return {};
  return std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
}

}  // namespace

std::string pictureType(std::string_view name) {
  const std::string_view element = lastElement(name);
  const size_t dot = element.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string ext = lowerASCII(std::string(element.substr(dot)));
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"},
      {".gif", "image/gif"},   {".avif", "image/avif"}, {".bmp", "image/bmp"}};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "";
}

void handleApp(Services& s, const httplib::Request&, httplib::Response& res) {
  const app::Config cfg = app::GetConfig();
  const std::vector<std::string> ips = platform::localIPv4Addresses();
  OrderedJson data;  // keys in alphabetical order, as the interface reads them
  data["autoStart"] = autostart::Enabled();
  data["availRamMb"] = app::AvailRAMMB();
  data["backupsRoot"] = app::BackupsRoot();
  data["base"] = app::BaseDir();
  data["config"] = app::PublicConfigJSON(cfg);
  data["ips"] = ips.empty() ? OrderedJson(nullptr) : OrderedJson(ips);
  data["lanSet"] = !cfg.accessPasswordHash.empty();
  data["port"] = s.port;
  data["ramMb"] = app::TotalRAMMB();
  data["serversRoot"] = app::ServersRoot();
  data["version"] = app::kVersion;
  writeOrderedJSON(res, data);
}

void handleSetConfig(Services&, const httplib::Request& req, httplib::Response& res) {
  auto body = readJSON(req);
  if (!body) return writeErr(res, 400, body.error().message);
  auto patch = app::DecodeConfigPatch(*body);
  if (!patch) return writeErr(res, 400, patch.error().message);
  if (auto applied = app::ApplyConfigPatch(*patch); !applied) return writeErr(res, 400, applied.error().message);
  if (patch->autoStart) {
    if (auto r = autostart::Set(*patch->autoStart); !r)
      return writeErr(res, 500, wrap("设置开机自启失败", r.error()).message);
  }
  writeOrderedJSON(res, publicConfig());
}

void handleShutdown(Services& s, const httplib::Request&, httplib::Response& res) {
  writeJSON(res, "ok");
  if (!s.quit) return;
  // Late enough for the answer to reach the browser first.
  std::thread([quit = s.quit] {
    std::this_thread::sleep_for(kQuitDelay);
    quit();
  }).detach();
}

void handlePickDir(Services&, const httplib::Request& req, httplib::Response& res) {
  if (!isLoopbackReq(req)) return writeErr(res, 403, "文件夹选择仅支持在本机操作（远程管理时请手动填写路径）");
  auto picked = platform::pickFolder();
  if (!picked) return writeErr(res, 500, wrap("打开文件夹对话框失败", picked.error()).message);
  writeJSON(res, Json{{"path", trimSpace(*picked)}});
}

void handleOpenPath(Services&, const httplib::Request& req, httplib::Response& res) {
  if (!isLoopbackReq(req)) return writeErr(res, 403, "打开目录仅支持在本机操作");
  auto body = readJSON(req);
  if (!body) return writeErr(res, 400, body.error().message);
  std::string path;
  if (body->is_object() && body->contains("path") && (*body)["path"].is_string()) path = (*body)["path"];
  path = trimSpace(path);
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path = cleanPath(path), ec)) return writeErr(res, 400, "目录不存在");
  if (auto r = platform::openWithDesktop(path); !r) return writeErr(res, 500, r.error().message);
  writeJSON(res, "ok");
}

void handleBGList(Services&, const httplib::Request&, httplib::Response& res) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(bgDir(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeErr;
    if (it->is_directory(typeErr)) continue;
    std::string name = it->path().filename().string();
    if (!pictureType(name).empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  writeJSON(res, Json{{"images", names}});
}

void handleBGImage(const httplib::Request& req, httplib::Response& res, const PathParams& params) {
  const std::string element(lastElement(params.get("name")));
  const std::string type = pictureType(element);
  if (type.empty()) return notFound(res);
  auto file = resolvePicture(element);
  if (!file) return notFound(res);
  const auto modified = modifiedAt(*file);
  res.set_header("Cache-Control", "max-age=3600");
  res.set_header("Last-Modified", formatHTTPDate(modified));
  if (auto since = parseHTTPDate(req.get_header_value("If-Modified-Since")); since && modified <= *since) {
    res.status = 304;
    return;
  }
  auto bytes = readFile(file->string());
  if (!bytes) return notFound(res);
  res.set_content(std::move(*bytes), type.c_str());
}

}  // namespace web
