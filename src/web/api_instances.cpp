#include "web/api_instances.h"

#include <climits>

#include "inst/props.h"
#include "web/console_stream.h"
#include "web/envelope.h"

namespace web {
namespace {

// These routes answer every failure of the operation with 400, an unknown
// instance included.
Error refusal(const Error& err) { return badRequest(err.message); }

Error wrongType(const std::string& key) { return badRequest("\"" + key + "\" 的类型不正确"); }

struct SettingsChange {
  int xmxMb = 0;
  int xmsMb = 0;
  std::string consoleEncoding;
  std::optional<std::vector<std::string>> extraJvm;
};

Result<SettingsChange> decodeSettingsChange(const Json& body) {
  if (!body.is_object()) return badRequest("请求体必须是 JSON 对象");
  SettingsChange change;
  for (const char* key : {"xmxMb", "xmsMb"}) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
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
  if (list == body.end() || list->is_null()) return pairs;
  if (!list->is_array()) return wrongType("pairs");
  for (const auto& item : *list) {
    if (!item.is_object()) return wrongType("pairs");
    inst::KV pair;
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
    if (!it->is_number_integer()) return wrongType(key);
    // Out of range of an int is out of range of the field too: its default applies.
    *field = *it > INT_MAX || *it < INT_MIN ? 0 : it->get<int>();
  }
  const std::pair<const char*, bool*> flags[] = {
      {"eula", &req.eula}, {"onlineMode", &req.onlineMode}, {"allowFlight", &req.allowFlight}};
  for (const auto& [key, field] : flags) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_boolean()) return wrongType(key);
    *field = it->get<bool>();
  }
  return req;
}

// "ok", or the operation's refusal with 400.
Reply okOrRefusal(const Result<void>& r) { return r ? okReply(Json("ok")) : errorReply(refusal(r.error())); }

}  // namespace

Reply handleInstances(Services& s, const Request&) {
  OrderedJson list = OrderedJson::array();
  for (const auto& instance : s.instances.List()) list.push_back(inst::summarize(*instance));
  return noCache(okReply(list));
}

Reply handleCreateInstance(Services& s, const Request& req) {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto create = decodeCreateReq(*body);
  if (!create) return errorReply(create.error());
  // Only someone at this machine chooses where files go.
  if (!isLoopbackReq(req)) create->root.clear();
  auto taskId = s.creator.CreateAsync(std::move(*create));
  if (!taskId) return errorReply(refusal(taskId.error()));
  return okReply(Json{{"taskId", *taskId}});
}

Reply handleInstanceSettings(Services& s, const Request& req) {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto change = decodeSettingsChange(*body);
  if (!change) return errorReply(change.error());
  return okOrRefusal(s.instances.UpdateSettings(req.param("name"), change->xmxMb, change->xmsMb,
                                                change->consoleEncoding, change->extraJvm));
}

Reply handleDeleteInstance(Services& s, const Request& req) {
  return okOrRefusal(s.instances.Delete(req.param("name"), req.queryValue("files") == "1"));
}

Reply handleGetProperties(Services& s, const Request& req) {
  auto instance = s.instances.Get(req.param("name"));
  if (!instance) return errorReply(instance.error());
  auto props = inst::LoadProps((*instance)->PropsPath());
  if (!props) return errorReply(props.error());
  OrderedJson pairs = OrderedJson::array();
  for (const auto& [key, value] : props->Pairs()) pairs.push_back(OrderedJson{{"key", key}, {"value", value}});
  OrderedJson data;
  data["pairs"] = std::move(pairs);
  data["running"] = (*instance)->Status() != "stopped";
  return noCache(okReply(data));
}

Reply handlePutProperties(Services& s, const Request& req) {
  auto instance = s.instances.Get(req.param("name"));
  if (!instance) return errorReply(instance.error());
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  auto pairs = decodePairs(*body);
  if (!pairs) return errorReply(pairs.error());
  return okOrError(inst::editProps((*instance)->PropsPath(), *pairs));
}

Reply handleStart(Services& s, const Request& req) { return okOrRefusal(s.instances.Start(req.param("name"))); }

Reply handleStop(Services& s, const Request& req) { return okOrRefusal(s.instances.Stop(req.param("name"))); }

Reply handleKill(Services& s, const Request& req) { return okOrRefusal(s.instances.Kill(req.param("name"))); }

Reply handleCommand(Services& s, const Request& req) {
  auto body = readJSON(req);
  if (!body) return errorReply(body.error());
  std::string command;
  if (body->is_object() && body->contains("cmd") && !(*body)["cmd"].is_null()) {
    if (!(*body)["cmd"].is_string()) return errorReply(wrongType("cmd"));
    command = (*body)["cmd"].get<std::string>();
  } else if (!body->is_object()) {
    return errorReply(badRequest("请求体必须是 JSON 对象"));
  }
  return okOrRefusal(s.instances.Command(req.param("name"), command));
}

Reply handleOpenDir(Services& s, const Request& req) {
  if (!isLoopbackReq(req)) return errorReply(forbidden("打开目录仅支持在本机操作（远程管理时请在主机上操作）"));
  return okOrRefusal(s.instances.OpenDir(req.param("name"), req.queryValue("sub")));
}

Reply handleConsole(Services& s, const Request& req) {
  auto instance = s.instances.Get(req.param("name"));
  if (!instance) return errorReply(instance.error());
  return consoleStream(*instance, (*instance)->console());
}

}  // namespace web
