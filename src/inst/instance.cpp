#include "inst/instance.h"

#include <climits>

#include "inst/props.h"
#include "platform/path.h"

namespace inst {
namespace {

constexpr int kDefaultPort = 25565;

}  // namespace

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

Instance::Instance(Settings settings, std::string dir)
    : name_(settings.name), dir_(std::move(dir)), settings_(std::move(settings)) {}

std::string Instance::PropsPath() const { return joinPath(dir_, "server.properties"); }

Settings Instance::settings() const {
  std::lock_guard lock(procMu_);
  return settings_;
}

std::string Instance::Status() const {
  std::lock_guard lock(procMu_);
  return run_.state.empty() ? "stopped" : run_.state;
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

int64_t Instance::UptimeSec() const {
  std::lock_guard lock(procMu_);
  if (run_.state != "running" || !run_.startedAt) return 0;
  const auto up = std::chrono::system_clock::now() - *run_.startedAt;
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(up).count());
}

int Instance::Port() const {
  const auto props = LoadProps(PropsPath());
  if (!props) return kDefaultPort;
  const auto value = props->Get("server-port");
  const auto port = value ? leadingInteger(*value) : std::nullopt;
  if (!port || *port <= 0 || *port > INT_MAX) return kDefaultPort;
  return static_cast<int>(*port);
}

int Instance::OnlineCount() const {
  std::lock_guard lock(onlineMu_);
  return static_cast<int>(online_.size());
}

}  // namespace inst
