/*
 * Converts an instance's Settings to and from JSON. Encoding writes keys in a fixed order through
 * OrderedJson and leaves out empty optional fields (extraJvm, consoleEncoding, schedules, a
 * schedule's args). Decoding reads an absent or null key as its default, so those omitted fields
 * read back unchanged. Every field passes through readKey, which refuses a value whose JSON type
 * does not match the field, and decoding reports the first refused key as a bad request.
 */
#include "inst/settings.h"

#include <algorithm>
#include <climits>
#include <type_traits>

namespace inst {
namespace {

Error wrongType(const std::string& key) { return badRequest("\"" + key + "\" 的类型不正确"); }

// Reads `key` of `json` into `out` when present; the type must match.
template <class T>
Result<void> readKey(const Json& json, const std::string& key, T& out) {
  const auto it = json.find(key);
  // Absent and null both leave `out` as it was, and the callers set it to the field's default
  // first.
  if (it == json.end() || it->is_null()) return Ok();
  // For int the value must be an integer number inside int's range: unsigned 3000000000 and signed
  // -3000000000 both fail, and 2.5 fails as not integral. The last branch serves string lists and
  // needs every element to be a string, so an empty array passes.
  bool fits = false;
  if constexpr (std::is_same_v<T, bool>) fits = it->is_boolean();
  else if constexpr (std::is_same_v<T, int>)
    fits = it->is_number_integer() && (it->is_number_unsigned() ? it->get<uint64_t>() <= INT_MAX
                                                                 : it->get<int64_t>() >= INT_MIN &&
                                                                       it->get<int64_t>() <= INT_MAX);
  else if constexpr (std::is_same_v<T, std::string>) fits = it->is_string();
  else fits = it->is_array() && std::all_of(it->begin(), it->end(), [](const Json& j) { return j.is_string(); });
  if (!fits) return wrongType(key);
  // The value is assigned only after the check, so get<T> is never asked for a conversion the
  // value cannot make.
  out = it->get<T>();
  return Ok();
}

// The first failure among reads already made.
Result<void> firstFailure(std::initializer_list<Result<void>> reads) {
  // Every read in the list has already run before this call, so all keys are read even after a
  // failure. Braced elements are evaluated left to right, so the error returned is the earliest
  // one in listing order.
  for (const auto& read : reads)
    if (!read) return read.error();
  return Ok();
}

Result<Schedule> decodeSchedule(const Json& json) {
  // An entry that is not an object is reported under the "schedules" key, because entries have no
  // names of their own.
  if (!json.is_object()) return wrongType("schedules");
  Schedule s;
  auto read = firstFailure({readKey(json, "type", s.type), readKey(json, "at", s.at), readKey(json, "args", s.args)});
  if (!read) return read.error();
  return s;
}

}  // namespace

OrderedJson toJson(const Policies& policies) {
  OrderedJson out;
  out["crashRestart"] = policies.crashRestart;
  // An empty list writes no key at all, and decodePolicies reads a missing key back as an empty
  // list.
  if (!policies.schedules.empty()) {
    OrderedJson list = OrderedJson::array();
    for (const auto& s : policies.schedules) {
      OrderedJson item;
      item["type"] = s.type;
      item["at"] = s.at;
      if (!s.args.empty()) item["args"] = s.args;
      list.push_back(std::move(item));
    }
    out["schedules"] = std::move(list);
  }
  return out;
}

OrderedJson toJson(const Settings& s) {
  OrderedJson out;
  out["name"] = s.name;
  out["core"] = s.core;
  out["mc"] = s.mc;
  out["build"] = s.build;
  out["javaMajor"] = s.javaMajor;
  out["javaPath"] = s.javaPath;
  out["xmxMb"] = s.xmxMb;
  out["xmsMb"] = s.xmsMb;
  out["launchTarget"] = s.launchTarget;
  if (!s.extraJvm.empty()) out["extraJvm"] = s.extraJvm;
  if (!s.consoleEncoding.empty()) out["consoleEncoding"] = s.consoleEncoding;
  out["policies"] = toJson(s.policies);
  out["createdAt"] = formatRFC3339(s.createdAt);
  return out;
}

Result<Policies> decodePolicies(const Json& json) {
  if (!json.is_object()) return wrongType("policies");
  Policies p;
  if (auto read = readKey(json, "crashRestart", p.crashRestart); !read) return read.error();
  const auto list = json.find("schedules");
  // A missing or null list means no schedules; any other value that is not an array is refused.
  if (list == json.end() || list->is_null()) return p;
  if (!list->is_array()) return wrongType("schedules");
  for (const auto& item : *list) {
    auto schedule = decodeSchedule(item);
    // One bad entry fails the whole policies object, and the entries decoded before it are dropped
    // along with p.
    if (!schedule) return schedule.error();
    p.schedules.push_back(std::move(*schedule));
  }
  return p;
}

Result<Settings> decodeSettings(const Json& json) {
  if (!json.is_object()) return badRequest("instance.json 不是 JSON 对象");
  Settings s;
  auto read = firstFailure({readKey(json, "name", s.name), readKey(json, "core", s.core), readKey(json, "mc", s.mc),
                            readKey(json, "build", s.build), readKey(json, "javaMajor", s.javaMajor),
                            readKey(json, "javaPath", s.javaPath), readKey(json, "xmxMb", s.xmxMb),
                            readKey(json, "xmsMb", s.xmsMb), readKey(json, "launchTarget", s.launchTarget),
                            readKey(json, "extraJvm", s.extraJvm),
                            readKey(json, "consoleEncoding", s.consoleEncoding)});
  if (!read) return read.error();
  // Policies are decoded after the plain fields, so a plain field's error is the one reported even
  // when policies are also wrong.
  if (const auto policies = json.find("policies"); policies != json.end() && !policies->is_null()) {
    auto decoded = decodePolicies(*policies);
    if (!decoded) return decoded.error();
    s.policies = std::move(*decoded);
  }
  if (const auto created = json.find("createdAt"); created != json.end() && !created->is_null()) {
    // A value that is not a string and text that parseRFC3339 rejects both lead to the same type
    // error.
    const auto parsed = created->is_string() ? parseRFC3339(created->get<std::string>()) : std::nullopt;
    if (!parsed) return wrongType("createdAt");
    s.createdAt = *parsed;
  }
  return s;
}

// The indent of 2 gives the two-space layout of the file.
std::string encodeInstanceFile(const Settings& settings) { return encodeJSON(toJson(settings), 2); }

}  // namespace inst
