#pragma once
// server.properties as the Minecraft server reads it (java.util.Properties)
// and shown the same way, edited without losing anything else: comments,
// blank lines and the order of the lines stay, and only values change.
//
// Reading follows Properties.load: a line ending in an unpaired backslash
// goes on in the next one; a key ends at the first unescaped "=", ":" or
// blank; escapes \t \n \r \f \uXXXX stand for their characters and any
// other escaped character for itself. Writing escapes what reading would
// change, and text outside ASCII as \uXXXX, so the file is plain ASCII and
// reads back as written. Bytes outside ASCII already in the file are read
// as UTF-8, as recent servers read it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace inst {

struct PropLine {
  std::string raw;  // the lines as read, joined by LF; what is written back when !isKV
  std::string key;  // as the server reads it
  std::string val;  // as the server reads it
  bool isKV = false;
};

struct KV {
  std::string key;
  std::string value;
};

struct Props {
  std::vector<PropLine> lines;

  // The value of `key` as the server sees it: the last line with exactly
  // this key wins.
  std::optional<std::string> Get(std::string_view key) const;
  // Sets the value on every line with this key, or appends key=value. Line
  // breaks in the value become blanks.
  void Set(const std::string& key, std::string value);
  // Every key once, with the value the server sees, in the order the keys
  // first appear.
  std::vector<KV> Pairs() const;
  // The file's text: comments and blank lines as read, each pair as
  // key=value on one line, every line ended by LF.
  std::string Text() const;
  // Replaces the file at `path` atomically (0644).
  Result<void> Save(const std::string& path) const;
};

// Lines end at LF, CR or CRLF; trailing blank lines are dropped.
Props parseProps(std::string_view text);
// A missing file is an empty Props; any other read failure is an error.
Result<Props> LoadProps(const std::string& path);

// The edit of the interface, on the file as it is now: each pair's key
// trimmed and skipped when the server would read it as another key or
// none (empty, holding "=", ":", a blank or a line break, or starting with
// "#" or "!"); line breaks in values become blanks, then Set; then Save.
// Keys not named keep their lines; nothing is removed.
Result<void> editProps(const std::string& path, const std::vector<KV>& pairs);

// A key or value as written in the file: \\, \t, \n, \r, \f, other control
// characters and everything outside ASCII as \uXXXX (lower-case hex,
// surrogate pairs above U+FFFF, bytes that are not UTF-8 as \ufffd), a
// leading blank as "\ ". Keys also escape every blank and = : # !.
std::string escapePropKey(std::string_view key);
std::string escapePropValue(std::string_view value);
// A key or value as the server reads it (see above). A \u escape the server
// would refuse (it then reads no setting of the file) is read the way it
// was most likely meant: its six characters as the number the four after
// "\u" begin with, or, without a hex digit there, as they stand. An escape
// of a lone surrogate reads as U+FFFD.
std::string unescapeProp(std::string_view text);

}  // namespace inst
