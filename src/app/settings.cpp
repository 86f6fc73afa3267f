#include "app/settings.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

#include "base/strings.h"
#include "base/utf8.h"
#include "crypto/password.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace app {
namespace {

template <class T>
Result<void> readField(const Json& body, const char* key, std::optional<T>& field) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return Ok();
  try {
    field = it->get<T>();
  } catch (const Json::exception&) {
    return badRequest(std::string("\"") + key + "\" 的类型不正确");
  }
  return Ok();
}

Result<void> createDirectory(const std::string& dir) {
  const std::filesystem::path path = platform::pathFromUtf8(dir);
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Error{ec.message()};
  if (!std::filesystem::is_directory(path, ec)) return Error{"不是目录"};
  return Ok();
}

// Blanks removed; when a directory is named, it must exist or be creatable.
Result<std::optional<std::string>> prepareDirectory(const std::optional<std::string>& value, const char* failure) {
  if (!value) return std::optional<std::string>();
  std::string dir = trimSpace(*value);
  if (!dir.empty())
    if (auto r = createDirectory(dir); !r) return badRequest(wrap(failure, r.error()).message);
  return std::optional<std::string>(dir);
}

bool isControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7f; }

// These settings become paths, addresses and repository names: a line break
// or NUL there would split a request or a log line, or cut a path short.
Result<void> refuseControlCharacters(const ConfigPatch& p) {
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"serversDir", &p.serversDir}, {"backupsDir", &p.backupsDir},
      {"webhookUrl", &p.webhookUrl}, {"updateRepo", &p.updateRepo}, {"cfApiKey", &p.cfApiKey}};
  for (const auto& [key, value] : fields)
    if (*value && std::any_of((*value)->begin(), (*value)->end(), isControlCharacter))
      return badRequest(std::string("\"") + key + "\" 不能包含控制字符");
  return Ok();
}

// The access password is all that stands between the LAN and the program.
// The login throttle lets the whole network try at most 30 a minute (about
// 43,000 a day), so a new password needs at least this many characters;
// passwords stored before are not affected.
constexpr size_t kShortestPassword = 6;

size_t characters(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += decodeUTF8At(text, at).second) ++count;
  return count;
}

bool isRepoNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// One half of "owner/name": it becomes a path segment of the update check's
// address, so "." and ".." are refused as well.
bool isRepoSegment(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != ".." &&
         std::all_of(segment.begin(), segment.end(), isRepoNameCharacter);
}

// Empty is allowed: it stands for the default repository.
Result<void> checkUpdateRepo(const std::optional<std::string>& value) {
  if (!value) return Ok();
  const std::string repo = trimSpace(*value);
  if (repo.empty()) return Ok();
  const size_t slash = repo.find('/');
  if (slash == std::string::npos || !isRepoSegment(std::string_view(repo).substr(0, slash)) ||
      !isRepoSegment(std::string_view(repo).substr(slash + 1)))
    return badRequest("更新仓库需为 owner/name 形式");
  return Ok();
}

}  // namespace

Result<ConfigPatch> DecodeConfigPatch(const Json& body) {
  if (!body.is_object()) return badRequest("请求体必须是 JSON 对象");
  ConfigPatch p;
  for (auto r : {readField(body, "source", p.source), readField(body, "cfApiKey", p.cfApiKey),
                 readField(body, "webhookUrl", p.webhookUrl), readField(body, "updateRepo", p.updateRepo),
                 readField(body, "checkUpdateOnStart", p.checkUpdateOnStart),
                 readField(body, "serversDir", p.serversDir), readField(body, "backupsDir", p.backupsDir),
                 readField(body, "onboarded", p.onboarded), readField(body, "tosAccepted", p.tosAccepted),
                 readField(body, "minimizeToTray", p.minimizeToTray), readField(body, "autoStart", p.autoStart),
                 readField(body, "listenLan", p.listenLan), readField(body, "lanPassword", p.lanPassword)})
    if (!r) return r.error();
  if (auto it = body.find("backupKeep"); it != body.end() && !it->is_null()) {
    if (!it->is_number_integer()) return badRequest("\"backupKeep\" 的类型不正确");
    p.backupKeep = it->is_number_unsigned() && it->get<unsigned long long>() > 1000 ? 1000 : it->get<long long>();
  }
  return p;
}

namespace {

// A patch's values once checked, ready to be stored.
struct Prepared {
  std::optional<std::string> webhook, serversDir, backupsDir, newHash;
};

// Every check that needs no lock; creates the chosen directories.
Result<Prepared> prepare(const ConfigPatch& p) {
  // Before anything else: a refused value must not even create a directory.
  if (auto r = refuseControlCharacters(p); !r) return r.error();
  if (auto r = checkUpdateRepo(p.updateRepo); !r) return r.error();
  Prepared out;
  if (p.webhookUrl) {
    out.webhook = trimSpace(*p.webhookUrl);
    if (!out.webhook->empty() && !out.webhook->starts_with("http://") && !out.webhook->starts_with("https://"))
      return badRequest("Webhook 地址需以 http(s):// 开头");
  }
  auto serversDir = prepareDirectory(p.serversDir, "存放目录不可用");
  if (!serversDir) return serversDir.error();
  out.serversDir = *serversDir;
  auto backupsDir = prepareDirectory(p.backupsDir, "备份目录不可用");
  if (!backupsDir) return backupsDir.error();
  out.backupsDir = *backupsDir;
  if (p.lanPassword && !p.lanPassword->empty()) {
    if (characters(*p.lanPassword) < kShortestPassword)
      return badRequest("访问密码至少需要 " + std::to_string(kShortestPassword) + " 个字符");
    auto hash = crypto::bcryptHash(*p.lanPassword);
    if (!hash) return badRequest(wrap("密码不可用（最长 72 字节）", hash.error()).message);
    out.newHash = *hash;
  }
  return out;
}

// One update; refused (and nothing stored) when LAN access would be switched
// on without a password.
Result<Config> store(ConfigStore& config, const ConfigPatch& p, const Prepared& v) {
  return config.UpdateConfig([&](Config& c) -> Result<void> {
    if (p.source) c.source = *p.source;
    if (p.cfApiKey) c.cfApiKey = trimSpace(*p.cfApiKey);
    if (v.webhook) c.webhookUrl = *v.webhook;
    if (p.updateRepo) c.updateRepo = trimSpace(*p.updateRepo);
    if (p.checkUpdateOnStart) c.checkUpdateOnStart = *p.checkUpdateOnStart;
    if (v.serversDir) c.serversDir = *v.serversDir;
    if (v.backupsDir) c.backupsDir = *v.backupsDir;
    if (p.backupKeep) c.backupKeep = std::clamp<int64_t>(*p.backupKeep, 1, 1000);
    if (p.onboarded) c.onboarded = *p.onboarded;
    if (p.tosAccepted) c.tosAccepted = *p.tosAccepted;
    if (p.minimizeToTray) c.minimizeToTray = *p.minimizeToTray;
    if (v.newHash) c.accessPasswordHash = *v.newHash;
    if (p.listenLan) {
      if (*p.listenLan && c.accessPasswordHash.empty()) return badRequest("开启局域网访问前请先设置访问密码");
      c.listenLan = *p.listenLan;
    }
    return Ok();
  });
}

}  // namespace

Result<Config> ApplyConfigPatch(ConfigStore& config, const ConfigPatch& p, const AutostartSwitch& autostart) {
  auto prepared = prepare(p);
  if (!prepared) return prepared.error();
  if (!p.autoStart) return store(config, p, *prepared);

  const bool wasOn = autostart.enabled();
  // Also when unchanged: switching on registers the executable where it is now.
  if (auto r = autostart.set(*p.autoStart); !r) return wrap("设置开机自启失败", r.error());
  auto stored = store(config, p, *prepared);
  if (!stored) (void)autostart.set(wasOn);
  return stored;
}

bool ChangesLocalOnlySettings(const Config& current, const ConfigPatch& p) {
  const auto sameFolder = [](const std::optional<std::string>& wanted, const std::string& now) {
    const std::string dir = trimSpace(*wanted);
    return dir.empty() || now.empty() ? dir == now : platform::cleanPath(dir) == platform::cleanPath(now);
  };
  if (p.serversDir && !sameFolder(p.serversDir, current.serversDir)) return true;
  if (p.backupsDir && !sameFolder(p.backupsDir, current.backupsDir)) return true;
  return p.updateRepo && trimSpace(*p.updateRepo) != current.updateRepo;
}

OrderedJson PublicConfigJSON(Config cfg) {
  cfg.accessPasswordHash.clear();
  return ConfigToJSON(cfg);
}

}  // namespace app
