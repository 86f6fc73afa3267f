/*
 * Checks how server.properties text is decoded, re-encoded, parsed, edited and saved. Cases cover
 * escapes, parsing that keeps comments, blank lines and order while rewriting pairs, the rules Set
 * and editProps apply to values and keys, and loading and saving files. Each case goes through
 * parseProps or unescapeProp, then through Text, escapePropValue or a saved file, and compares the
 * exact resulting text.
 */
#include "inst/props.h"

#include <gtest/gtest.h>

#include "fixtures/sandbox.h"

namespace {

// One escape case: stored is decoded to plain, and plain escaped again must give written.
struct EscapeCase {
  const char* what;
  std::string stored;  // as in the file
  std::string plain;   // as the interface shows it
  std::string written; // as saved again
};

TEST(PropsEscapes, ReadAndWrittenBack) {
  const EscapeCase cases[] = {
      {"escaped Chinese", "\\u4f60\\u597d", "你好", "\\u4f60\\u597d"},
      {"plain UTF-8", "你好", "你好", "\\u4f60\\u597d"},
      {"upper-case hex", "\\u00E9", "é", "\\u00e9"},
      {"\\U is an escaped U", "\\U00e9", "U00e9", "U00e9"},
      {"surrogate pair", "\\ud83d\\ude00", "😀", "\\ud83d\\ude00"},
      {"six characters, even when the hex ends early", "\\u41zz!", "A!", "A!"},
      {"a lone high surrogate", "\\ud83dabc", "\uFFFDabc", "\\ufffdabc"},
      {"a high surrogate before a non-low escape", "\\ud83d\\u0041", "\uFFFDA", "\\ufffdA"},
      {"a negative code", "\\u-041", "\uFFFD", "\\ufffd"},
      {"too short to be an escape", "x\\u41", "x\\u41", "x\\\\u41"},
      {"other escapes", "a\\nb\\:c\\\\d\\t\\r\\f\\q", "a\nb:c\\d\t\r\fq", "a\\nb:c\\\\d\\t\\r\\fq"},
      {"a leading blank", "\\  x ", "  x ", "\\  x "},
      {"control characters", "\\u0001\x7f", "\x01\x7f", "\\u0001\\u007f"},
      {"invalid UTF-8 byte", "a\xff" "b", "a\xff" "b", "a\\ufffdb"},
      {"an overlong encoding", "\xc0\xaf", "\xc0\xaf", "\\ufffd\\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(inst::unescapeProp(c.stored), c.plain);
    EXPECT_EQ(inst::escapePropValue(inst::unescapeProp(c.stored)), c.written);
  }
}

// CRLF becomes LF, and pairs are rewritten as key=value with no blanks, so ':' turns into '='. A
// set value replaces its pair in place, new keys are appended, and trailing blank lines are
// dropped.
TEST(PropsFile, KeepsCommentsAndOrderAndNormalisesPairs) {
  const std::string text =
      "#Minecraft server properties\r\n#Mon Jan 01 00:00:00 CST 2024\r\n! bang comment\r\n"
      "motd = Hello\r\n\r\nkey:value\r\nserver-port=25565\r\n  \r\n\r\n";
  inst::Props props = inst::parseProps(text);
  ASSERT_EQ(props.Pairs().size(), 3u);
  EXPECT_EQ(props.Pairs()[0].key, "motd");
  EXPECT_EQ(props.Pairs()[0].value, "Hello");
  EXPECT_EQ(props.Get("key"), "value") << "':' separates a key as '=' does";
  props.Set("server-port", "25570");
  props.Set("difficulty", "hard");
  EXPECT_EQ(props.Text(),
            "#Minecraft server properties\n#Mon Jan 01 00:00:00 CST 2024\n! bang comment\n"
            "motd=Hello\n\nkey=value\nserver-port=25570\ndifficulty=hard\n");
}

// Line breaks in a value turn into spaces, CRLF into two. Each backslash is doubled, so "C:\path\"
// ends in an even run and cannot join level-name onto motd.
TEST(PropsFile, SetKeepsEveryValueOnItsOwnLine) {
  inst::Props props = inst::parseProps("motd=a\nlevel-name=world\n");
  props.Set("motd", "one\r\ntwo\nthree");
  EXPECT_EQ(props.Text(), "motd=one  two three\nlevel-name=world\n");
  // An unpaired trailing backslash would join the next line to this value.
  props.Set("motd", "C:\\path\\");
  EXPECT_EQ(props.Text(), "motd=C:\\\\path\\\\\nlevel-name=world\n");
  props.Set("motd", "even\\\\");
  EXPECT_EQ(props.Text(), "motd=even\\\\\\\\\nlevel-name=world\n");
  EXPECT_EQ(inst::parseProps(props.Text()).Get("level-name"), "world");
}

// Keys are trimmed. Keys that are empty or hold '=' or a line break are skipped, and a newline in
// a value becomes a space.
TEST(PropsFile, EditSkipsUnsafeKeysAndAppendsNewOnes) {
  testing_support::Sandbox box;
  box.write("server.properties", "# settings\nmotd=old\n");
  const std::string path = box.file("server.properties");
  ASSERT_TRUE(inst::editProps(path, {{" motd ", "new\nline"},
                                     {"a=b", "x"},
                                     {"", "x"},
                                     {"bad\nkey", "x"},
                                     {"pvp", "false"}})
                  .ok());
  EXPECT_EQ(box.read("server.properties"), "# settings\nmotd=new line\npvp=false\n");
}

TEST(PropsFile, MissingFileIsEmptyAndSavingCreatesIt) {
  testing_support::Sandbox box;
  const std::string path = box.file("server.properties");
  auto props = inst::LoadProps(path);
  ASSERT_TRUE(props.ok());
  EXPECT_TRUE(props->Pairs().empty());
  ASSERT_TRUE(inst::editProps(path, {{"motd", "你好"}}).ok());
  EXPECT_EQ(box.read("server.properties"), "motd=\\u4f60\\u597d\n");
}

// Saving to a path beneath a regular file fails, and the old file is left as it was.
TEST(PropsFile, FailedSaveLeavesTheOldFile) {
  testing_support::Sandbox box;
  box.write("server.properties", "motd=old\n");
  inst::Props props = inst::parseProps("motd=new\n");
  EXPECT_FALSE(props.Save(box.file("server.properties/inside")).ok());
  EXPECT_EQ(box.read("server.properties"), "motd=old\n");
}

}  // namespace
