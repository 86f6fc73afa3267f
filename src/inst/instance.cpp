#include "inst/instance.h"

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
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (value > (LONG_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return negative ? -value : value;
}

// The whole value as a decimal integer, or nothing.
std::optional<long> wholeInteger(std::string_view text) {
  const size_t digits = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string_view::npos)
    return std::nullopt;
  return leadingInteger(text);
}

PropsFacts factsOf(const Props& props) {
  PropsFacts facts;
  const auto port = leadingInteger(props.Get("server-port").value_or(""));
  if (port && *port > 0 && *port <= INT_MAX) facts.port = static_cast<int>(*port);
  const auto players = wholeInteger(props.Get("max-players").value_or(""));
  if (players && *players >= 1 && *players <= INT_MAX) facts.maxPlayers = static_cast<int>(*players);
  facts.motd = props.Get("motd").value_or("");
  return facts;
}

}  // namespace

Instance::Instance(Settings settings, std::string dir)
    : name_(settings.name), dir_(std::move(dir)), settings_(std::move(settings)) {}

std::string Instance::PropsPath() const { return joinPath(dir_, "server.properties"); }

Settings Instance::settings() const {
  std::lock_guard lock(procMu_);
  return settings_;
}

std::string statusOf(const RunState& run) { return run.state.empty() ? "stopped" : run.state; }

int64_t uptimeOf(const RunState& run) {
  if (run.state != "running" || !run.startedAt) return 0;
  const auto up = std::chrono::system_clock::now() - *run.startedAt;
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(up).count());
}

std::string Instance::consoleEnc() const {
  std::lock_guard lock(procMu_);
  return settings_.consoleEncoding;
}

MemSnapshot Instance::memSnapshot() const {
  std::lock_guard lock(procMu_);
  return {settings_.xmxMb, settings_.xmsMb, settings_.consoleEncoding};
}

Policies Instance::PoliciesSnapshot() const {
  std::lock_guard lock(procMu_);
  return settings_.policies;
}

std::vector<std::string> Instance::ExtraJVMSnapshot() const {
  std::lock_guard lock(procMu_);
  return settings_.extraJvm;
}


PropsFacts Instance::propsFacts() const {
  const std::string path = PropsPath();
  const auto version = platform::fileVersion(path);
  std::lock_guard lock(propsMu_);
  if (propsRead_ && version && version == propsVersion_) return propsFacts_;
  const auto props = LoadProps(path);
  propsFacts_ = props ? factsOf(*props) : PropsFacts{};
  propsVersion_ = version;
  propsRead_ = true;
  return propsFacts_;
}

int Instance::OnlineCount() const {
  std::lock_guard lock(onlineMu_);
  return static_cast<int>(online_.size());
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
