#pragma once
// server.properties as the Minecraft server writes it, edited without losing
// anything else: comments, blank lines and the order of the lines stay, and
// only values change. Text outside ASCII is stored as \uXXXX escapes and
// read back as plain UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace inst {

struct PropLine {
  std::string raw;  // the line as read; what is written back when !isKV
  std::string key;  // trimmed
  std::string val;  // trimmed and unescaped
  bool isKV = false;
};

struct KV {
  std::string key;
  std::string value;
};

struct Props {
  std::vector<PropLine> lines;

  // The first key-value line with exactly this key.
  std::optional<std::string> Get(std::string_view key) const;
  // Replaces the first such line's value, or appends key=value. Line breaks
  // in the value become blanks, so a value can never start a second key.
  void Set(const std::string& key, std::string value);
  // Every key-value pair in file order.
  std::vector<KV> Pairs() const;
  // The file's text: one line each, ended by LF.
  std::string Text() const;
  // Replaces the file at `path` atomically (0644).
  Result<void> Save(const std::string& path) const;
};

// Lines split at LF (a CR before it dropped); trailing blank lines dropped.
Props parseProps(std::string_view text);
// A missing file is an empty Props; any other read failure is an error.
Result<Props> LoadProps(const std::string& path);

// The edit of the interface, on the file as it is now: each pair's key
// trimmed (pairs with an empty key, or one holding "=" or a line break, are
// skipped), line breaks in values become blanks, then Set; then Save. Keys
// not named keep their lines; nothing is removed.
Result<void> editProps(const std::string& path, const std::vector<KV>& pairs);

// Non-ASCII as \uXXXX (lower-case hex, surrogate pairs above U+FFFF);
// bytes that are not UTF-8 as \ufffd.
std::string escapeUnicode(std::string_view text);
// \uXXXX and \UXXXX escapes back to UTF-8; every other byte as it is.
std::string unescapeUnicode(std::string_view text);

struct UEscape {
  long code = 0;
  size_t length = 6;  // an escape always spans six bytes
};
// The escape starting at `pos`: a backslash, u or U, and four characters
// that begin (after blanks and a sign) with at least one hex digit.
std::optional<UEscape> parseUEscape(std::string_view text, size_t pos);

}  // namespace inst
