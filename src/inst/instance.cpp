/*
 * Holds one instance's shared state behind separate locks: settings facts and run state under mu_,
 * cached server.properties facts under propsMu_, and online players under onlineMu_. View copies
 * the mu_ state first and then calls Props and OnlineCount after that lock is released, so each
 * lock is taken alone. Props serves cached facts for a second, then rereads the file only when its
 * version has changed.
 */
#include "inst/instance.h"

#include <algorithm>
#include <climits>

#include "inst/props.h"
#include "platform/path.h"

namespace inst {
namespace {

// The leading integer of a value the way the port is read: blanks skipped,
// an optional sign, digits up to the first other character.
std::optional<long> leadingInteger(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  // `at` advances past the sign only when a sign is present.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Stops before value * 10 + 9 could exceed LONG_MAX.
    if (value > (LONG_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  // For example, " -12abc" gives -12, while "abc" and "" give nothing.
  return negative ? -value : value;
}

// The whole value as a decimal integer, or nothing.
std::optional<long> wholeInteger(std::string_view text) {
  // Only an optional sign followed by digits passes: "+20" gives 20, while "20x", "-" and " 20"
  // give nothing.
  const size_t digits = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string_view::npos)
    return std::nullopt;
  return leadingInteger(text);
}

std::shared_ptr<const PropsFacts> factsOf(const Props& props) {
  int port = 25565, maxPlayers = 20;
  const auto portValue = leadingInteger(props.Get("server-port").value_or(""));
  // The port is read leniently: "25565abc" gives 25565, while 0, a negative value or one above
  // INT_MAX keeps 25565.
  if (portValue && *portValue > 0 && *portValue <= INT_MAX) port = static_cast<int>(*portValue);
  const auto players = wholeInteger(props.Get("max-players").value_or(""));
  // max-players must be a whole number from 1 up; "0" or "20x" keeps 20.
  if (players && *players >= 1 && *players <= INT_MAX) maxPlayers = static_cast<int>(*players);
  return makePropsFacts(port, maxPlayers, props.Get("motd").value_or(""));
}

// How long the facts of server.properties are trusted before the file is
// looked at again. The list asks for them every few seconds per client;
// changes made through the program are seen at once.
constexpr std::chrono::seconds kPropsRecheck{1};

}  // namespace

Instance::Instance(Settings settings, std::string dir)
    : name_(settings.name), dir_(dir), facts_(makeSettingsFacts(std::move(settings), std::move(dir))) {}

std::string Instance::PropsPath() const { return platform::joinPath(dir_, "server.properties"); }

InstanceView Instance::View() const {
  InstanceView view;
  std::optional<std::chrono::system_clock::time_point> startedAt;
  {
    std::lock_guard lock(mu_);
    view.facts = facts_;
    view.status = run_.status;
    view.restartAt = run_.restartAt;
    startedAt = run_.startedAt;
  }
  if (view.status == RunStatus::Running && startedAt) {
    const auto up = std::chrono::system_clock::now() - *startedAt;
    // Clamped at 0 in case the system clock has moved back since the start.
    view.uptimeSec = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(up).count());
  }
  // Read after mu_ is released, since each of these takes its own lock.
  view.props = Props();
  view.onlineCount = OnlineCount();
  return view;
}

std::shared_ptr<const SettingsFacts> Instance::Facts() const {
  std::lock_guard lock(mu_);
  return facts_;
}

void Instance::setFacts(std::shared_ptr<const SettingsFacts> facts) {
  std::lock_guard lock(mu_);
  facts_ = std::move(facts);
}

std::shared_ptr<const PropsFacts> Instance::Props() const {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(propsMu_);
  // Within a second of the last check, the cached facts are returned without touching the file.
  if (props_ && now - propsCheckedAt_ < kPropsRecheck) return props_;
  const std::string path = PropsPath();
  const auto version = platform::fileVersion(path);
  propsCheckedAt_ = now;
  // A missing version, such as a deleted file, always forces a reload, which then yields the
  // defaults.
  if (props_ && version && version == propsVersion_) return props_;
  const auto props = LoadProps(path);
  // An unreadable file yields the defaults (port 25565, 20 players) rather than an error.
  props_ = factsOf(props ? *props : inst::Props{});
  propsVersion_ = version;
  return props_;
}

void Instance::forgetProps() {
  std::lock_guard lock(propsMu_);
  // Clearing the cache makes the next Props call reread the file, whatever the time since the last
  // check.
  props_.reset();
}

int Instance::OnlineCount() const {
  std::lock_guard lock(onlineMu_);
  return static_cast<int>(online_.size());
}

std::vector<std::string> Instance::OnlinePlayers() const {
  std::lock_guard lock(onlineMu_);
  // std::set keeps the names in order, which is how the result comes out sorted.
  return {online_.begin(), online_.end()};
}

void Instance::addOnline(const std::string& player) {
  std::lock_guard lock(onlineMu_);
  online_.insert(player);
}

void Instance::removeOnline(const std::string& player) {
  std::lock_guard lock(onlineMu_);
  online_.erase(player);
}

void Instance::clearOnline() {
  std::lock_guard lock(onlineMu_);
  online_.clear();
}

}  // namespace inst
