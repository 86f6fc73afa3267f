/*
 * Serializes found Javas and the program's own runtimes to ordered JSON, so each object keeps its
 * keys in the order written here: path, major, version for a scanned Java, and major, path for a
 * runtime.
 */
#include "java/types.h"

namespace java {

OrderedJson toJSON(const ScannedJava& java) {
  return {{"path", java.path}, {"major", java.major}, {"version", java.version}};
}

OrderedJson toJSON(const std::vector<ScannedJava>& list) {
  OrderedJson out = OrderedJson::array();
  for (const auto& java : list) out.push_back(toJSON(java));
  return out;
}

OrderedJson toJSON(const std::vector<Info>& list) {
  OrderedJson out = OrderedJson::array();
  for (const auto& runtime : list) out.push_back({{"major", runtime.major}, {"path", runtime.path}});
  return out;
}

}  // namespace java
