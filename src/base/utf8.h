#pragma once
// UTF-8 read strictly: overlong forms, surrogates, code points beyond
// U+10FFFF and cut-off sequences are not UTF-8.
#include <string>
#include <string_view>
#include <utility>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character starting at `at` and its length in bytes; a byte that does
// not start a well-formed character reads as U+FFFD of length 1.
std::pair<char32_t, size_t> decodeUTF8At(std::string_view text, size_t at);
bool isValidUTF8(std::string_view text);
// How many UTF-16 code units the text takes (what Java counts as its length).
size_t utf16Length(std::string_view text);
void appendUTF8(std::string& out, char32_t code);
