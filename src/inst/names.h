#pragma once
// The rules an instance name follows. A name becomes part of paths (backups,
// the run script's title), so the same rules apply to a name read from disk.
#include <string>
#include <string_view>

#include "base/result.h"

namespace inst {

// On the trimmed name, first failure wins (BadRequest):
//   not UTF-8; empty or over 40 characters; a character of \/:*?"<>|; a
//   control character (C0, DEL, C1), a character that changes the direction
//   of text or has no width (U+061C, U+200B–U+200F, U+202A–U+202E,
//   U+2066–U+2069, U+FEFF) or a line or paragraph separator; ".", ".." or a
//   trailing "." or blank; a name Windows keeps for a device (CON, PRN, AUX,
//   NUL, CONIN$, CONOUT$, COM1–COM9, LPT1–LPT9 and COM/LPT with ¹ ² ³), in
//   any letter case, alone or before a "." and anything after it.
Result<void> validateName(std::string_view name);

// Two names with the same key are one name: they differ only in letter case
// or Unicode normalisation, and on Windows they would be one folder. Tables
// and look-ups of instances go by this key; what is shown and saved stays
// the name as it was given.
std::string nameKey(std::string_view name);

}  // namespace inst
