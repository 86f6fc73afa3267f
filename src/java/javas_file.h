#pragma once
// javas.json in the cache folder: the last scan's list, so the interface
// and instance creation have it at once after a restart.
#include <string>
#include <vector>

#include "java/types.h"

namespace java {

inline constexpr const char* kJavasFile = "javas.json";

// A JSON array with two-space indentation; the literal null for no Javas.
std::string EncodeJavasFile(const std::vector<ScannedJava>& list);
// A missing, null or broken file is an empty list.
std::vector<ScannedJava> DecodeJavasFile(const std::string& text);

// Higher major first; equal majors by path, in byte order.
void sortScanned(std::vector<ScannedJava>& list);

}  // namespace java
