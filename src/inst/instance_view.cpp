/*
 * Builds the instance list's JSON from pieces. The settings facts and the server.properties facts
 * each encode their own keys once, when they are made. appendSummaryJSON then splices the values
 * that change often (port, status, motd, online count, uptime, max players) between those stored
 * pieces. Each stored piece ends on an open key, so the next value is appended right after it.
 */
#include "inst/instance_view.h"

#include "base/json.h"
#include "mcsrc/registry.h"

namespace inst {
namespace {

// ,"key":   (every key but an object's first)
void appendKey(std::string& out, std::string_view key) {
  // Always writes a leading comma, so it serves only keys after an object's first; the first key
  // of the head is written literally for that reason.
  out += ",\"";
  out += key;
  out += "\":";
}

void appendText(std::string& out, std::string_view key, std::string_view value) {
  appendKey(out, key);
  appendJSONString(out, value);
}

void appendNumber(std::string& out, std::string_view key, int64_t value) {
  appendKey(out, key);
  out += std::to_string(value);
}

}  // namespace

std::string_view wireName(RunStatus status) {
  switch (status) {
    case RunStatus::Starting:
      return "starting";
    case RunStatus::Running:
      return "running";
    case RunStatus::Stopping:
      return "stopping";
    case RunStatus::Stopped:
      break;
  }
  return "stopped";
}

std::shared_ptr<const SettingsFacts> makeSettingsFacts(Settings settings, std::string dir) {
  auto facts = std::make_shared<SettingsFacts>();
  facts->kind = mcsrc::KindOf(settings.core);
  const Settings& s = settings;

  std::string& head = facts->jsonHead;
  // The head opens the object itself, and its first key takes no comma, so it cannot go through
  // appendKey.
  head = "{\"name\":";
  appendJSONString(head, s.name);
  appendText(head, "core", s.core);
  appendText(head, "kind", mcsrc::wireName(facts->kind));
  appendText(head, "mc", s.mc);
  appendText(head, "build", s.build);
  appendNumber(head, "javaMajor", s.javaMajor);
  appendNumber(head, "xmxMb", s.xmxMb);
  appendNumber(head, "xmsMb", s.xmsMb);
  // Ends on an open key: appendSummaryJSON writes the port number straight after it, then status
  // and motd.
  appendKey(head, "port");

  std::string& middle = facts->jsonMiddle;
  appendText(middle, "dir", dir);
  appendText(middle, "createdAt", formatWallMinute(s.createdAt));
  // An empty encoding is shown as "auto" in the list, while the stored settings keep it empty.
  appendText(middle, "consoleEncoding", s.consoleEncoding.empty() ? "auto" : s.consoleEncoding);
  appendKey(middle, "onlineCount");

  std::string& tail = facts->jsonTail;
  appendKey(tail, "extraJvm");
  tail += encodeJSON(Json(s.extraJvm));
  tail += '}';

  // Moved only after all three pieces are built, because `s` refers to `settings` and every piece
  // reads from it.
  facts->settings = std::move(settings);
  facts->dir = std::move(dir);
  return facts;
}

std::shared_ptr<const PropsFacts> makePropsFacts(int port, int maxPlayers, std::string motd) {
  auto facts = std::make_shared<PropsFacts>();
  facts->port = port;
  facts->maxPlayers = maxPlayers;
  appendJSONString(facts->motdJSON, motd);
  facts->motd = std::move(motd);
  return facts;
}

void appendSummaryJSON(std::string& out, const InstanceView& view) {
  // The pieces must be joined in this order, because each ends on an open key: the head on "port",
  // jsonMiddle on "onlineCount", and jsonTail closes the object. For example, port 25565 and
  // Running give …"port":25565,"status":"running","motd":… in the output.
  out += view.facts->jsonHead;
  out += std::to_string(view.props->port);
  out += ",\"status\":\"";
  out += wireName(view.status);
  out += "\",\"motd\":";
  out += view.props->motdJSON;
  out += view.facts->jsonMiddle;
  out += std::to_string(view.onlineCount);
  out += ",\"uptimeSec\":";
  out += std::to_string(view.uptimeSec);
  out += ",\"maxPlayers\":";
  out += std::to_string(view.props->maxPlayers);
  out += view.facts->jsonTail;
}

}  // namespace inst
