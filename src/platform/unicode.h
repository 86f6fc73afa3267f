#pragma once
// Comparing text the way a case-insensitive file system compares names.
#include <string>
#include <string_view>

namespace platform {

// A key for `utf8` under which texts that differ only in letter case or in
// Unicode normalisation (é as one code point or as e and a combining accent)
// are equal: the text decomposed, case-mapped and composed again (NFC).
// Windows maps case by the file system's own table, as NTFS does; other
// systems use Unicode's full case folding. The key is for comparing only,
// never for showing or storing. Text that is not UTF-8 is its own key.
std::string caselessKey(std::string_view utf8);

}  // namespace platform
