/*
 * Handlers for the instance routes: each decodes its JSON body into a typed request, keeps choices
 * about files and JVM options to this machine, passes the work to s.instances or s.creator, and
 * turns the Result into an envelope reply. All decoders share one rule: a missing or null key
 * leaves the field at its default, and a key of the wrong type ends decoding with a BadRequest
 * that names the key.
 */
#include "web/api_instances.h"

#include <climits>

#include "web/console_stream.h"
#include "web/envelope.h"

namespace web {
namespace {

// The error every decoder returns for a mistyped key, with the key quoted in the message.
Error wrongType(const std::string& key) { return badRequest("\"" + key + "\" 的类型不正确"); }

// Omitted sizes stay 0 and an omitted encoding stays empty; extraJvm stays nullopt when absent, so
// an explicit empty array remains distinguishable from no value.
struct SettingsChange {
  int xmxMb = 0;
  int xmsMb = 0;
  std::string consoleEncoding;
  std::optional<std::vector<std::string>> extraJvm;
};

Result<SettingsChange> decodeSettingsChange(const Json& body) {
  if (!body.is_object()) return badRequest("请求体必须是 JSON 对象");
  SettingsChange change;
  // One loop serves both sizes; the ternary below picks which field the value lands in.
  for (const char* key : {"xmxMb", "xmsMb"}) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    // The range check runs before get<int>, so a value such as 3000000000 is refused instead of
    // being narrowed.
    if (!it->is_number_integer() || *it > INT_MAX || *it < INT_MIN) return wrongType(key);
    (std::string_view(key) == "xmxMb" ? change.xmxMb : change.xmsMb) = it->get<int>();
  }
  if (const auto it = body.find("consoleEncoding"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return wrongType("consoleEncoding");
    change.consoleEncoding = it->get<std::string>();
  }
  if (const auto it = body.find("extraJvm"); it != body.end() && !it->is_null()) {
    if (!it->is_array()) return wrongType("extraJvm");
    std::vector<std::string> options;
    // One non-string element refuses the whole array; nothing is kept from a partly valid list.
    for (const auto& option : *it) {
      if (!option.is_string()) return wrongType("extraJvm");
      options.push_back(option.get<std::string>());
    }
    change.extraJvm = std::move(options);
  }
  return change;
}

Result<std::vector<inst::KV>> decodePairs(const Json& body) {
  if (!body.is_object()) return badRequest("请求体必须是 JSON 对象");
  std::vector<inst::KV> pairs;
  const auto list = body.find("pairs");
  // A body without "pairs", or with null, yields an empty list rather than an error.
  if (list == body.end() || list->is_null()) return pairs;
  if (!list->is_array()) return wrongType("pairs");
  for (const auto& item : *list) {
    if (!item.is_object()) return wrongType("pairs");
    inst::KV pair;
    // A pair missing its key or value keeps an empty string for it.
    for (auto [key, field] : {std::pair{"key", &pair.key}, std::pair{"value", &pair.value}}) {
      const auto it = item.find(key);
      if (it == item.end() || it->is_null()) continue;
      if (!it->is_string()) return wrongType(key);
      *field = it->get<std::string>();
    }
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

// Every key optional; a key of the wrong type is refused.
Result<inst::CreateReq> decodeCreateReq(const Json& body) {
  if (!body.is_object()) return badRequest("请求体必须是 JSON 对象");
  inst::CreateReq req;
  // Key-to-field table, so one loop decodes every string field.
  const std::pair<const char*, std::string*> texts[] = {
      {"name", &req.name}, {"core", &req.core}, {"mc", &req.mc}, {"build", &req.build},
      {"motd", &req.motd}, {"difficulty", &req.difficulty}, {"gamemode", &req.gamemode}, {"root", &req.root}};
  for (const auto& [key, field] : texts) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) return wrongType(key);
    *field = it->get<std::string>();
  }
  for (const auto& [key, field] : {std::pair{"xmxMb", &req.xmxMb}, std::pair{"port", &req.port}}) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    // A fractional number such as 2.5 is refused, not rounded.
    if (!it->is_number_integer()) return wrongType(key);
    // Out of range of an int is out of range of the field too: its default applies.
    *field = *it > INT_MAX || *it < INT_MIN ? 0 : it->get<int>();
  }
  const std::pair<const char*, bool*> flags[] = {
      {"eula", &req.eula}, {"onlineMode", &req.onlineMode}, {"allowFlight", &req.allowFlight}};
  for (const auto& [key, field] : flags) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    // Only JSON booleans count; 1 or "true" is refused.
    if (!it->is_boolean()) return wrongType(key);
    *field = it->get<bool>();
  }
  return req;
}

}  // namespace

Reply handleInstances(Services& s, const Request&) {
  // The list arrives already encoded and is wrapped without re-parsing; no-store keeps polled
  // lists fresh.
  return noCache(okReplyEncoded(inst::summaryListJSON(s.instances.List())));
}

Reply handleCreateInstance(Services& s, const Request& req) {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto create = decodeCreateReq(*body);
  if (!create) return errorReply(create.error());
  // Only someone at this machine chooses where files go.
  if (!isLoopbackReq(req)) create->root.clear();
  // Creation runs in the background; the reply carries the task id to poll.
  auto taskId = s.creator.CreateAsync(std::move(*create));
  if (!taskId) return errorReply(taskId.error());
  return okReply(Json{{"taskId", *taskId}});
}

Reply handleInstanceSettings(Services& s, const Request& req) {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto change = decodeSettingsChange(*body);
  if (!change) return errorReply(change.error());
  // JVM options decide what the server's Java runs: only someone at this machine changes them.
  if (change->extraJvm && !isLoopbackReq(req)) {
    // Looking the instance up first makes an unknown name report its own error before any
    // permission refusal.
    auto current = s.instances.Get(req.param("name"));
    if (!current) return errorReply(current.error());
    // A remote request that resends the unchanged list still passes; only a real change is
    // refused.
    if (*change->extraJvm != current->settings().extraJvm)
      return errorReply(forbidden("JVM 参数仅支持在本机修改（远程管理时请在主机上操作）"));
  }
  return okOrError(s.instances.UpdateSettings(req.param("name"), change->xmxMb, change->xmsMb,
                                              change->consoleEncoding, change->extraJvm));
}

Reply handleDeleteInstance(Services& s, const Request& req) {
  // Only exactly "1" also removes files; any other value, "true" included, keeps them.
  return okOrError(s.instances.Delete(req.param("name"), req.queryValue("files") == "1"));
}

Reply handleGetProperties(Services& s, const Request& req) {
  auto props = s.instances.Properties(req.param("name"));
  if (!props) return errorReply(props.error());
  OrderedJson pairs = OrderedJson::array();
  for (const auto& [key, value] : props->pairs) pairs.push_back(OrderedJson{{"key", key}, {"value", value}});
  OrderedJson data;
  data["pairs"] = std::move(pairs);
  // Any status other than Stopped counts as running.
  data["running"] = props->status != inst::RunStatus::Stopped;
  return noCache(okReply(data));
}

Reply handlePutProperties(Services& s, const Request& req) {
  // An unknown instance is told before a bad body.
  if (auto known = s.instances.Get(req.param("name")); !known) return errorReply(known.error());
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto pairs = decodePairs(*body);
  if (!pairs) return errorReply(pairs.error());
  return okOrError(s.instances.EditProperties(req.param("name"), *pairs));
}

Reply handleStart(Services& s, const Request& req) { return okOrError(s.instances.Start(req.param("name"))); }

Reply handleStop(Services& s, const Request& req) { return okOrError(s.instances.Stop(req.param("name"))); }

Reply handleKill(Services& s, const Request& req) { return okOrError(s.instances.Kill(req.param("name"))); }

Reply handleCommand(Services& s, const Request& req) {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  std::string command;
  // A missing or null "cmd" sends an empty command; only a non-object body or a non-string "cmd"
  // is refused.
  if (body->is_object() && body->contains("cmd") && !(*body)["cmd"].is_null()) {
    if (!(*body)["cmd"].is_string()) return errorReply(wrongType("cmd"));
    command = (*body)["cmd"].get<std::string>();
  } else if (!body->is_object()) {
    return errorReply(badRequest("请求体必须是 JSON 对象"));
  }
  return okOrError(s.instances.Command(req.param("name"), command));
}

Reply handleOpenDir(Services& s, const Request& req) {
  if (!isLoopbackReq(req)) return errorReply(forbidden("打开目录仅支持在本机操作（远程管理时请在主机上操作）"));
  // The "sub" query value is handed on as given; an absent one arrives as an empty string.
  return okOrError(s.instances.OpenDir(req.param("name"), req.queryValue("sub")));
}

Reply handleConsole(Services& s, const Request& req) {
  auto console = s.instances.Console(req.param("name"));
  if (!console) return errorReply(console.error());
  // The console pointer moves into the stream, which keeps it alive while the client listens.
  return consoleStream(std::move(*console));
}

}  // namespace web
