#include "inst/props.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/strings.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"

namespace inst {
namespace {

// The blanks of Properties.load: around keys, separators and at the start
// of a line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}

bool isComment(std::string_view text) { return !text.empty() && (text.front() == '#' || text.front() == '!'); }

bool endsWithUnpairedBackslash(std::string_view text) {
  const size_t last = text.find_last_not_of('\\');
  const size_t run = text.size() - (last == std::string_view::npos ? 0 : last + 1);
  return run % 2 == 1;
}

// Lines as Java splits them: at LF, CR or CRLF.
std::vector<std::string_view> physicalLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool isHighSurrogate(long code) { return code >= 0xD800 && code <= 0xDBFF; }
bool isLowSurrogate(long code) { return code >= 0xDC00 && code <= 0xDFFF; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The \u escape at `pos`: a backslash, u and four characters. The server
// takes exactly four hex digits; what it refuses is read here as the number
// the four begin with (after blanks and a sign), which needs one hex digit.
// The escape spans six bytes either way.
std::optional<long> parseUEscape(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  const std::string_view digits = text.substr(pos + 2, 4);
  size_t at = 0;
  while (at < digits.size() && (digits[at] == ' ' || digits[at] == '\t')) ++at;
  bool negative = false;
  if (at < digits.size() && (digits[at] == '+' || digits[at] == '-')) negative = digits[at++] == '-';
  if (at >= digits.size() || hexValue(digits[at]) < 0) return std::nullopt;
  long code = 0;
  for (; at < digits.size() && hexValue(digits[at]) >= 0; ++at) code = code * 16 + hexValue(digits[at]);
  return negative ? -code : code;
}
constexpr size_t kUEscapeLength = 6;

void appendEscape(std::string& out, unsigned code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04x", code);
  out += buf;
}

std::string escapeProp(std::string_view text, bool isKey) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const bool first = at == 0;
    const auto [code, length] = decodeUTF8At(text, at);
    at += length;
    switch (code) {
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\f': out += "\\f"; continue;
      case ' ':
        // A value's leading blanks would be skipped; a key's blank ends it.
        out += isKey || first ? "\\ " : " ";
        continue;
      case '=': case ':': case '#': case '!':
        if (isKey) out += '\\';
        out += static_cast<char>(code);
        continue;
      default: break;
    }
    if (code < 0x20 || code == 0x7F) {
      appendEscape(out, code);
    } else if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code <= 0xFFFF) {
      appendEscape(out, code);
    } else {
      appendEscape(out, 0xD800 + ((code - 0x10000) >> 10));
      appendEscape(out, 0xDC00 + (code & 0x3FF));
    }
  }
  return out;
}

// Properties.load's split of a logical line: the key runs to the first
// unescaped "=", ":" or blank; blanks and one "=" or ":" after it are
// skipped; the value is the rest, trailing blanks included.
PropLine entryOf(std::string_view line) {
  size_t keyEnd = 0;
  size_t valueStart = line.size();
  bool separated = false;
  bool escaped = false;
  for (; keyEnd < line.size(); ++keyEnd) {
    const char c = line[keyEnd];
    if (!escaped && (c == '=' || c == ':' || isBlank(c))) {
      separated = !isBlank(c);
      valueStart = keyEnd + 1;
      break;
    }
    escaped = c == '\\' && !escaped;
  }
  for (; valueStart < line.size(); ++valueStart) {
    const char c = line[valueStart];
    if (isBlank(c)) continue;
    if (separated || (c != '=' && c != ':')) break;
    separated = true;
  }
  PropLine entry;
  entry.key = unescapeProp(line.substr(0, keyEnd));
  entry.val = unescapeProp(line.substr(valueStart));
  entry.isKV = true;
  return entry;
}

std::string joinLines(const std::vector<std::string_view>& lines, size_t from, size_t to) {
  std::string joined;
  for (size_t i = from; i < to; ++i) {
    if (i > from) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

}  // namespace

std::string escapePropKey(std::string_view key) { return escapeProp(key, true); }
std::string escapePropValue(std::string_view value) { return escapeProp(value, false); }

std::string unescapeProp(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '\\') {
      out += text[at++];
      continue;
    }
    if (at + 1 == text.size()) break;  // a lone backslash at the end escapes nothing
    if (text[at + 1] != 'u') {
      const char escaped = text[at + 1];
      out += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 'f' ? '\f' : escaped;
      at += 2;
      continue;
    }
    const auto code = parseUEscape(text, at);
    if (!code) {  // the server refuses the file; the text stands as it is
      out += text.substr(at, 2);
      at += 2;
      continue;
    }
    at += kUEscapeLength;
    if (isHighSurrogate(*code)) {
      if (const auto low = parseUEscape(text, at); low && isLowSurrogate(*low)) {
        appendUTF8(out, static_cast<char32_t>(0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00)));
        at += kUEscapeLength;
        continue;
      }
    }
    const bool usable = *code >= 0 && !isHighSurrogate(*code) && !isLowSurrogate(*code);
    appendUTF8(out, usable ? static_cast<char32_t>(*code) : kReplacementCharacter);
  }
  return out;
}

Props parseProps(std::string_view text) {
  Props props;
  const auto lines = physicalLines(text);
  auto keepAsRead = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      PropLine line;
      line.raw = std::string(lines[i]);
      props.lines.push_back(std::move(line));
    }
  };
  for (size_t next = 0; next < lines.size();) {
    const size_t first = next;
    const std::string_view start = skipBlanks(lines[next++]);
    if (start.empty() || isComment(start)) {
      keepAsRead(first, next);
      continue;
    }
    // An unpaired backslash at the end continues the line in the next one,
    // after that one's leading blanks; a blank line ends it, and so does the
    // end of the file. A line that was only the backslash has not begun:
    // a comment after it is still a comment.
    std::string logical(start);
    bool begun = true;
    while (endsWithUnpairedBackslash(logical)) {
      logical.pop_back();
      if (next == lines.size()) break;
      const std::string_view more = skipBlanks(lines[next]);
      if (more.empty() || (logical.empty() && isComment(more))) {
        begun = !logical.empty();
        break;
      }
      logical += more;
      ++next;
    }
    if (!begun) {
      keepAsRead(first, next);
      continue;
    }
    PropLine entry = entryOf(logical);
    entry.raw = joinLines(lines, first, next);
    props.lines.push_back(std::move(entry));
  }
  while (!props.lines.empty() && !props.lines.back().isKV && trimSpace(props.lines.back().raw).empty())
    props.lines.pop_back();
  return props;
}

Result<Props> LoadProps(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text) {
    if (text.error().kind == ErrorKind::NotFound) return Props{};
    return text.error();
  }
  return parseProps(*text);
}

std::optional<std::string> Props::Get(std::string_view key) const {
  const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                 [&](const PropLine& line) { return line.isKV && line.key == key; });
  if (last == lines.rend()) return std::nullopt;
  return last->val;
}

void Props::Set(const std::string& key, std::string value) {
  std::replace(value.begin(), value.end(), '\r', ' ');
  std::replace(value.begin(), value.end(), '\n', ' ');
  bool found = false;
  for (auto& line : lines) {
    if (line.isKV && line.key == key) {
      line.val = value;
      found = true;
    }
  }
  if (found) return;
  PropLine line;
  line.key = key;
  line.val = std::move(value);
  line.isKV = true;
  lines.push_back(std::move(line));
}

std::vector<KV> Props::Pairs() const {
  std::vector<KV> pairs;
  std::set<std::string_view> listed;
  for (const auto& line : lines)
    if (line.isKV && listed.insert(line.key).second) pairs.push_back({line.key, *Get(line.key)});
  return pairs;
}

std::string Props::Text() const {
  std::string text;
  for (const auto& line : lines) {
    text += line.isKV ? escapePropKey(line.key) + "=" + escapePropValue(line.val) : line.raw;
    text += '\n';
  }
  return text;
}

Result<void> editProps(const std::string& path, const std::vector<KV>& pairs) {
  auto props = LoadProps(path);
  if (!props) return props.error();
  for (const auto& pair : pairs) {
    const std::string key = trimSpace(pair.key);
    if (key.empty() || key.find_first_of("=: \t\f\v\r\n") != std::string::npos || isComment(key)) continue;
    props->Set(key, pair.value);
  }
  return props->Save(path);
}

Result<void> Props::Save(const std::string& path) const { return platform::writeFileAtomic(path, Text(), 0644); }

}  // namespace inst
