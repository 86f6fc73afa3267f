#include "inst/props.h"

#include <algorithm>
#include <cstdio>

#include "base/strings.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"

namespace inst {
namespace {

bool isHighSurrogate(long code) { return code >= 0xD800 && code <= 0xDBFF; }
bool isLowSurrogate(long code) { return code >= 0xDC00 && code <= 0xDFFF; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendEscape(std::string& out, unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", code);
  out += buf;
}

// A value whose last backslash is unpaired would make the server join the
// next line into it; doubling it keeps the next key where it is.
std::string guardTrailingBackslash(std::string escaped) {
  const size_t last = escaped.find_last_not_of('\\');
  const size_t run = escaped.size() - (last == std::string::npos ? 0 : last + 1);
  if (run % 2 == 1) escaped += '\\';
  return escaped;
}

}  // namespace

std::optional<UEscape> parseUEscape(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || (text[pos + 1] != 'u' && text[pos + 1] != 'U'))
    return std::nullopt;
  const std::string_view digits = text.substr(pos + 2, 4);
  size_t at = 0;
  while (at < digits.size() && (digits[at] == ' ' || digits[at] == '\t')) ++at;
  bool negative = false;
  if (at < digits.size() && (digits[at] == '+' || digits[at] == '-')) negative = digits[at++] == '-';
  if (at >= digits.size() || hexValue(digits[at]) < 0) return std::nullopt;
  long code = 0;
  for (; at < digits.size() && hexValue(digits[at]) >= 0; ++at) code = code * 16 + hexValue(digits[at]);
  return UEscape{negative ? -code : code};
}

std::string unescapeUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto escape = parseUEscape(text, at);
    if (!escape) {
      out += text[at++];
      continue;
    }
    at += escape->length;
    if (isHighSurrogate(escape->code)) {
      if (const auto low = parseUEscape(text, at); low && isLowSurrogate(low->code)) {
        appendUTF8(out, static_cast<char32_t>(0x10000 + ((escape->code - 0xD800) << 10) + (low->code - 0xDC00)));
        at += low->length;
        continue;
      }
    }
    const bool usable = escape->code >= 0 && !isHighSurrogate(escape->code) && !isLowSurrogate(escape->code);
    appendUTF8(out, usable ? static_cast<char32_t>(escape->code) : kReplacementCharacter);
  }
  return out;
}

std::string escapeUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto [code, length] = decodeUTF8At(text, at);
    at += length;
    if (code < 0x80) {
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

Props parseProps(std::string_view text) {
  Props props;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (end < text.size() && piece.ends_with('\r')) piece.remove_suffix(1);
    start = end + 1;

    PropLine line;
    line.raw = std::string(piece);
    const std::string trimmed = trimSpace(piece);
    const size_t eq = piece.find('=');
    if (!trimmed.empty() && trimmed[0] != '#' && trimmed[0] != '!' && eq != std::string_view::npos) {
      line.isKV = true;
      line.key = trimSpace(piece.substr(0, eq));
      line.val = unescapeUnicode(trimSpace(piece.substr(eq + 1)));
    }
    props.lines.push_back(std::move(line));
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
  for (const auto& line : lines)
    if (line.isKV && line.key == key) return line.val;
  return std::nullopt;
}

void Props::Set(const std::string& key, std::string value) {
  std::replace(value.begin(), value.end(), '\r', ' ');
  std::replace(value.begin(), value.end(), '\n', ' ');
  for (auto& line : lines) {
    if (line.isKV && line.key == key) {
      line.val = std::move(value);
      return;
    }
  }
  PropLine line;
  line.key = key;
  line.val = std::move(value);
  line.isKV = true;
  lines.push_back(std::move(line));
}

std::vector<KV> Props::Pairs() const {
  std::vector<KV> pairs;
  for (const auto& line : lines)
    if (line.isKV) pairs.push_back({line.key, line.val});
  return pairs;
}

std::string Props::Text() const {
  std::string text;
  for (const auto& line : lines) {
    text += line.isKV ? line.key + "=" + guardTrailingBackslash(escapeUnicode(line.val)) : line.raw;
    text += '\n';
  }
  return text;
}

Result<void> editProps(const std::string& path, const std::vector<KV>& pairs) {
  auto props = LoadProps(path);
  if (!props) return props.error();
  for (const auto& pair : pairs) {
    const std::string key = trimSpace(pair.key);
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos) continue;
    props->Set(key, pair.value);
  }
  return props->Save(path);
}

Result<void> Props::Save(const std::string& path) const { return platform::writeFileAtomic(path, Text(), 0644); }

}  // namespace inst
