/*
 * Tests instance-name validation and the key used to compare names. validateName refuses bad
 * UTF-8, control, invisible and direction characters, names ending in a dot or blank, and Windows
 * device names with any extension, each as BadRequest. nameKey folds case and canonical
 * composition, so names that differ only in those collide. Compatibility forms and bytes that are
 * not UTF-8 stay distinct.
 */
#include "inst/names.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace {

// Returns ok or the refusal text, and checks that each refusal is BadRequest.
std::string refusal(std::string_view name) {
  const auto valid = inst::validateName(name);
  if (valid) return "ok";
  EXPECT_EQ(valid.error().kind, ErrorKind::BadRequest) << name;
  return valid.error().message;
}

// Puts one code point between a and b, so it is never at either end of the name.
std::string withCharacter(char32_t code) {
  std::string name = "a";
  appendUTF8(name, code);
  return name + "b";
}

// Device names match on the part before the first dot, in any case, even with a blank before the
// dot (CON .txt). COM and LPT also match with superscript digits. CON. and NUL  get the general
// refusal instead, because they end in a dot or blank.
TEST(InstanceNames, AcceptedAndRefused) {
  const std::string invalid = "实例名不合法";
  const std::string device = "实例名不能是 Windows 保留的设备名（如 CON、NUL、COM1、LPT1）";
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"My Server", "ok"},
      {"我的服务器", "ok"},
      {"café", "ok"},
      {"a\u00A0b", "ok"},  // a no-break space shows as a blank
      {"console", "ok"},
      {"CONSOLE", "ok"},
      {"nul-1", "ok"},
      {"COM10", "ok"},
      {"LPT", "ok"},
      {"com1x", "ok"},
      {"a.con", "ok"},
      {"CON-backup.old", "ok"},
      {"ＣＯＮ", "ok"},  // full-width letters are other characters to Windows
      {"CON", device},
      {"con", device},
      {"Con", device},
      {"PRN", device},
      {"aux", device},
      {"NuL", device},
      {"nul.txt", device},
      {"NUL.anything", device},
      {"con.tar.gz", device},
      {"CON .txt", device},
      {"COM1", device},
      {"com9", device},
      {"LPT1", device},
      {"lpt9.log", device},
      {"COM\u00B9", device},
      {"lpt\u00B3", device},
      {"CONIN$", device},
      {"conout$.x", device},
      {"CON.", invalid},
      {"NUL ", invalid},
      {"a\tb", invalid},
      {"a\x7f" "b", invalid},
      {"a\u0085b", invalid},  // a C1 control: next line
      {"a\xff" "b", "实例名不是有效的文本"},
      {"\xc0\xaf", "实例名不是有效的文本"},
      {"a\xe4\xbd", "实例名不是有效的文本"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.name), c.expected) << c.name;
}

// Every code point in each listed range is refused.
TEST(InstanceNames, DirectionAndInvisibleCharactersAreRefused) {
  const std::pair<char32_t, char32_t> refused[] = {
      {0x061C, 0x061C}, {0x200B, 0x200F}, {0x2028, 0x2029}, {0x202A, 0x202E}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF},
  };
  for (const auto& [first, last] : refused)
    for (char32_t code = first; code <= last; ++code)
      EXPECT_EQ(refusal(withCharacter(code)), "实例名不合法") << std::hex << static_cast<unsigned>(code);
  // Their neighbours are ordinary characters.
  for (char32_t code : {0x061B, 0x200A, 0x2010, 0x2027, 0x202F, 0x2065, 0x206A, 0xFEFE, 0xFF01})
    EXPECT_EQ(refusal(withCharacter(code)), "ok") << std::hex << static_cast<unsigned>(code);
}

// Each group must share one key: upper and lower case, composed and decomposed accents, the
// Ångström sign and Å, Greek and Cyrillic case pairs, and full-width letters in both cases.
TEST(InstanceNames, KeyJoinsCaseAndNormalisation) {
  const std::vector<std::vector<std::string>> same = {
      {"Survival", "survival", "SURVIVAL", "sUrViVaL"},
      {"caf\u00e9", "cafe\u0301", "CAF\u00c9", "CAFE\u0301"},  // composed and decomposed
      {"\u00c5ngstr\u00f6m", "\u212bngstro\u0308m", "A\u030aNGSTR\u00d6M"},  // the Ångström sign is Å
      {"\u03a3\u039f\u03a6\u0399\u0391", "\u03c3\u03bf\u03c6\u03b9\u03b1"},  // Greek
      {"\u0421\u0435\u0440\u0432\u0435\u0440", "\u0441\u0435\u0440\u0432\u0435\u0440", "\u0421\u0415\u0420\u0412\u0415\u0420"},
      {"\uff21\uff22\uff23", "\uff41\uff42\uff43"},  // full-width letters
      {"我的服务器 1", "我的服务器 1"},
  };
  for (const auto& group : same)
    for (const auto& name : group) EXPECT_EQ(inst::nameKey(name), inst::nameKey(group[0])) << name << " ~ " << group[0];

  // These pairs must differ: a dropped accent, a variant Han character, full-width against ASCII,
  // an added blank, a different digit, and two different invalid bytes.
  const std::pair<std::string, std::string> different[] = {
      {"café", "cafe"},
      {"我的服务器", "我的服務器"},
      {"\uff41", "a"},  // no compatibility folding: Windows keeps these apart
      {"a b", "ab"},
      {"server1", "server2"},
      {"a\xff", "a\xfe"},
  };
  for (const auto& [a, b] : different) EXPECT_NE(inst::nameKey(a), inst::nameKey(b)) << a << " / " << b;
  EXPECT_EQ(inst::nameKey("a\xff"), "a\xff") << "text that is not UTF-8 is its own key";
  EXPECT_EQ(inst::nameKey(""), "");
}

}  // namespace
