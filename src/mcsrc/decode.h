#pragma once
// Reads the sources' JSON the way a strict struct decoder would: a key that
// is absent or null gives the zero value, a key of the wrong type is an error
// (the first one met is kept), unknown keys are ignored.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace mcsrc {

class Decoder {
 public:
  // `value` itself must be an object / array (null counts as empty).
  const Json& asObject(const Json& value, const char* what);
  const Json& asArray(const Json& value, const char* what);

  // Members of an object.
  std::string str(const Json& obj, const char* key);
  int64_t integer(const Json& obj, const char* key);
  bool boolean(const Json& obj, const char* key);
  const Json& object(const Json& obj, const char* key);
  const Json& array(const Json& obj, const char* key);
  bool has(const Json& obj, const char* key) const;

  // A string element of an array.
  std::string str(const Json& element);

  bool ok() const { return !error_; }
  const Error& error() const { return *error_; }
  void fail(const std::string& what);

 private:
  const Json* member(const Json& obj, const char* key) const;
  std::optional<Error> error_;
};

}  // namespace mcsrc
