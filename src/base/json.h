#pragma once
// JSON text as this program writes it everywhere (files and HTTP answers):
// UTF-8 kept as is, and the characters < > & plus U+2028/U+2029 escaped as
// \u003c \u003e \u0026 \u2028 \u2029 so the text is safe inside HTML.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

using Json = nlohmann::json;               // keys sorted alphabetically
using OrderedJson = nlohmann::ordered_json;  // keys in insertion order

// indent < 0: compact. Invalid UTF-8 in strings is replaced, never thrown.
std::string encodeJSON(const Json& value, int indent = -1);
std::string encodeJSON(const OrderedJson& value, int indent = -1);

// `text` as a JSON string literal, exactly as encodeJSON writes it,
// appended to `out` without building a JSON value (the console's hot path).
void appendJSONString(std::string& out, std::string_view text);

// Parses one JSON document; the error text names what went wrong.
Result<Json> parseJSON(std::string_view text);
