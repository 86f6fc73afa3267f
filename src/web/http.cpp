/*
 * Implements the lookups on a request and the plain-text reply helper. Headers sit in a multimap
 * ordered by a comparator that lowers ASCII letters only, so names that differ just in case share
 * one key. A missing header, query value or parameter gives an empty string.
 */
#include "web/http.h"

#include <algorithm>

namespace web {
namespace {

// Only A to Z are lowered; other bytes, including non-ASCII ones, compare as they are, with no
// locale involved.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lowerASCII(x) < lowerASCII(y); });
}

std::string Request::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? "" : it->second;
}

std::vector<std::string> Request::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  // A multimap keeps equal keys in the order they were inserted, so the values come back in the
  // order they were added.
  auto [first, last] = headers.equal_range(std::string(name));
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  return values;
}

std::string Request::queryValue(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? "" : it->second;
}

std::string Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? "" : it->second;
}

Reply textReply(int status, std::string text) {
  Reply r;
  r.status = status;
  r.contentType = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

}  // namespace web
