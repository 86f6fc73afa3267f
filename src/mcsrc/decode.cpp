/*
 * Reads JSON leniently on absence but strictly on type: a missing key, a null value, or looking up
 * a key in something that is not an object counts as absent and gives a zero value, while a
 * present value of the wrong type records an error and also gives a zero value. The empty object
 * and array returned for absent values are shared statics, so callers can chain object(...) calls
 * and loop over results without null checks. The returned references stay valid. Callers read
 * everything first and then check ok() once.
 */
#include "mcsrc/decode.h"

namespace mcsrc {
namespace {

const Json& emptyObject() {
  static const Json value = Json::object();
  return value;
}

const Json& emptyArray() {
  static const Json value = Json::array();
  return value;
}

}  // namespace

void Decoder::fail(const std::string& what) {
  // Only the first failure is kept, so the error names the first wrong key or label, after a fixed
  // prefix.
  if (!error_) error_ = Error{"数据格式错误: " + what};
}

const Json* Decoder::member(const Json& obj, const char* key) const {
  // A non-object container is treated as absent here without an error; errors for a wrong
  // container come from asObject when the container itself was read.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

bool Decoder::has(const Json& obj, const char* key) const { return member(obj, key) != nullptr; }

const Json& Decoder::asObject(const Json& value, const char* what) {
  if (value.is_object()) return value;
  // Null counts as empty and is not an error; any other type fails under the `what` label.
  if (!value.is_null()) fail(what);
  return emptyObject();
}

const Json& Decoder::asArray(const Json& value, const char* what) {
  if (value.is_array()) return value;
  if (!value.is_null()) fail(what);
  return emptyArray();
}

std::string Decoder::str(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return {};
  if (!v->is_string()) {
    fail(key);
    return {};
  }
  return v->get<std::string>();
}

int64_t Decoder::integer(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return 0;
  // A number with a fraction such as 3.5 fails here, since only integer JSON numbers pass.
  if (!v->is_number_integer()) {
    fail(key);
    return 0;
  }
  return v->get<int64_t>();
}

bool Decoder::boolean(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return false;
  if (!v->is_boolean()) {
    fail(key);
    return false;
  }
  return v->get<bool>();
}

const Json& Decoder::object(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return emptyObject();
  return asObject(*v, key);
}

const Json& Decoder::array(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return emptyArray();
  return asArray(*v, key);
}

// For array elements: null gives "" without an error, and any other non-string fails under the
// label "string".
std::string Decoder::str(const Json& element) {
  if (element.is_null()) return {};
  if (!element.is_string()) {
    fail("string");
    return {};
  }
  return element.get<std::string>();
}

}  // namespace mcsrc
