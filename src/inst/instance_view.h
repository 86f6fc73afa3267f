#pragma once
// An instance as everyone outside the manager sees it: a value, copied at
// one moment under the instance's locks. Holding one keeps nothing locked
// and reaches nothing live; ask the manager again for news.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "inst/settings.h"
#include "mcsrc/types.h"

namespace inst {

// What the process of an instance is doing.
enum class RunStatus { Stopped, Starting, Running, Stopping };
// "stopped", "starting", "running", "stopping": the words the interface,
// the instance list and the messages use.
std::string_view wireName(RunStatus status);

// What the instance list shows from server.properties, and that part of
// the list's JSON encoded once.
struct PropsFacts {
  int port = 25565;     // the first server-port above 0
  int maxPlayers = 20;  // the first max-players, a whole number from 1
  std::string motd;     // the first motd, unescaped
  std::string motdJSON;  // `motd` as a JSON string
};

// What changes only when the settings are saved: the settings themselves,
// the instance folder, the core's kind, and the list JSON around the parts
// that change more often.
struct SettingsFacts {
  Settings settings;
  std::string dir;
  mcsrc::CoreKind kind = mcsrc::CoreKind::Game;
  // {"name":…,"xmsMb":N,"port":   the port
  std::string jsonHead;
  // ,"dir":…,"consoleEncoding":"…","onlineCount":   the online count
  std::string jsonMiddle;
  // ,"extraJvm":[…]}
  std::string jsonTail;
};

// Builds the facts with their JSON parts.
std::shared_ptr<const SettingsFacts> makeSettingsFacts(Settings settings, std::string dir);
std::shared_ptr<const PropsFacts> makePropsFacts(int port, int maxPlayers, std::string motd);

struct InstanceView {
  std::shared_ptr<const SettingsFacts> facts;  // never null
  std::shared_ptr<const PropsFacts> props;     // never null
  RunStatus status = RunStatus::Stopped;
  int onlineCount = 0;
  int64_t uptimeSec = 0;  // whole seconds since the start while running, else 0
  // When the automatic restart after a crash is due; empty when none is pending.
  std::optional<std::chrono::system_clock::time_point> restartAt;

  const std::string& name() const { return facts->settings.name; }
  const Settings& settings() const { return facts->settings; }
  const std::string& dir() const { return facts->dir; }
  mcsrc::CoreKind kind() const { return facts->kind; }
  int port() const { return props->port; }
};

// The instance list's object for one instance, keys in their fixed order:
// name, core, kind, mc, build, javaMajor, xmxMb, xmsMb, port, status, motd,
// dir, createdAt, consoleEncoding, onlineCount, uptimeSec, maxPlayers,
// extraJvm. Appended to `out` as JSON text.
void appendSummaryJSON(std::string& out, const InstanceView& view);

}  // namespace inst
