// server.properties reads in the JDK's Properties exactly as the program
// shows it, whatever the keys and values hold; the JDK is the judge.
#include <gtest/gtest.h>

#include <map>

#include "fixtures/build_paths.h"
#include "fixtures/sandbox.h"
#include "inst/props.h"
#include "platform/process.h"

namespace {

using Entries = std::map<std::string, std::string>;

// Encodes each byte as two lower-case hex digits, so any key or value passes through a command
// line and a text line unharmed; "A:" gives "413a". The empty text becomes "-", so it is never an
// empty argument or field.
std::string hex(const std::string& text) {
  if (text.empty()) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reverses hex: "-" gives the empty text and each pair of digits gives one byte, so "413a" gives
// "A:". The bound at + 1 < size drops an odd trailing digit.
std::string unhex(std::string_view text) {
  if (text == "-") return "";
  std::string out;
  for (size_t at = 0; at + 1 < text.size(); at += 2) out += static_cast<char>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16));
  return out;
}

// Runs the JDK's tool; a missing or failing JDK fails the test.
std::string propsTool(const std::vector<std::string>& args) {
  platform::SpawnSpec spec;
  spec.program = testing_support::kJavaProgram;
  // Runs the PropsTool class from its compiled folder, with the caller's arguments following the
  // tool's name.
  spec.args = {"-cp", testing_support::kPropsToolClasses, "PropsTool"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  // The 60 second limit keeps a JVM that hangs from stalling the suite.
  spec.timeLimit = std::chrono::seconds(60);
  spec.discardErrors = true;
  auto ran = platform::run(spec);
  EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error().message);
  // On a failed launch the output is empty, which javaRead then sees as no files and reports as a
  // count mismatch.
  if (!ran.ok()) return "";
  EXPECT_TRUE(ran->status.success()) << ran->status.text() << "\n" << ran->output;
  return ran->output;
}

// What the JDK reads from each file.
std::vector<Entries> javaRead(const std::vector<std::string>& files) {
  std::vector<std::string> args{"read"};
  args.insert(args.end(), files.begin(), files.end());
  const std::string output = propsTool(args);
  // The tool prints one line per entry, a hex key and a hex value split by a space, with an empty
  // line closing each file. read starts with one map for the first file, and each empty line opens
  // the next.
  std::vector<Entries> read(1);
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(output.data() + start, end - start);
    if (line.empty()) {
      read.emplace_back();
      continue;
    }
    // Hex digits never include a space, so the first space is the split, and an empty key or value
    // arrives as "-".
    const size_t blank = line.find(' ');
    read.back()[unhex(line.substr(0, blank))] = unhex(line.substr(blank + 1));
  }
  read.pop_back();  // after the last file's empty line
  // On a mismatch the check fails, but resize still leaves one map per file so callers can index
  // it by case.
  EXPECT_EQ(read.size(), files.size()) << output;
  read.resize(files.size());
  return read;
}

// What the program shows.
Entries shown(const inst::Props& props) {
  // Builds a map from Pairs(), failing on any key listed twice. It then checks that Get returns
  // the same value for every key, so both views of Props agree.
  Entries entries;
  for (const auto& [key, value] : props.Pairs()) {
    EXPECT_FALSE(entries.contains(key)) << "each key is shown once: " << key;
    entries[key] = value;
  }
  for (const auto& [key, value] : entries) EXPECT_EQ(props.Get(key), value) << key;
  return entries;
}

// True when every byte is below 0x80, meaning the text holds only ASCII.
bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// All cases go to files read by a single JVM run. Each case is then parsed here and compared with
// the JDK's result, and parsed again from Text(), so writing the file out keeps what was read.
TEST(PropsAgainstJava, FilesReadAsTheJDKReadsThem) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a colon ends the key", "server-port:25999=x\n"},
      {"blanks end the key", "motd Hello world\nlevel-name\tworld\ndifficulty\fhard\n"},
      {"blanks around the separator; trailing ones stay", "  motd   =   Hello  \n"},
      {"a second separator is the value's", "motd = = x\nlevel-name :=y\nseed ::z\n"},
      {"escaped separators in keys", "a\\:b=1\nc\\=d=2\ne\\ f=3\n\\#g=4\n\\!h=5\n"},
      {"comments", "#motd=hidden\n   !pvp=false\n# trailing backslash \\\nmotd=shown\n"},
      {"a URL the server wrote", "resource-pack=https\\://example.com/pack.zip?a\\=1\n"},
      {"backslashes of a Windows path", "a=C:\\temp\\new\nb=C:\\\\temp\\\\new\nc=\\q\\\\\n"},
      {"escapes", "motd=a\\tb\\nc\\rd\\fe\\u00e9\\u4f60\\ud83d\\ude00\n"},
      {"escaped leading blanks", "motd=\\ \\ two\n"},
      {"a continued value", "motd=one \\\n    two \\\n\tthree\n"},
      {"an even run of backslashes ends the line", "motd=a\\\\\nlevel-name=b\n"},
      {"a blank line ends a continuation", "motd=a\\\n\nlevel-name=b\n"},
      {"a continuation is no comment", "motd=a\\\n#b\n"},
      {"a line of one backslash, then a comment", "\\\n#motd=x\npvp=true\n"},
      {"a line of one backslash, then a pair", "\\\n  motd=x\n"},
      {"a continued key", "mo\\\n   td=x\n"},
      {"a backslash at the end of the file", "motd=x\\"},
      {"a lone backslash at the end of the file", "pvp=true\n\\"},
      {"CR, CRLF and LF", "a=1\r\nb=2\rc=3\nd=4"},
      {"a key alone", "hardcore\n   spawn-npcs   \n"},
      {"empty keys", "=x\n:y\n"},
      {"the last of a repeated key wins", "server-port=25565\nmotd=a\nserver-port=25999\n"},
      {"only blanks and comments", "  \n\t\f\n#x\n"},
      {"escaped characters that need none", "\\m\\o\\t\\d=\\v\\a\\l\n"},
  };
  testing_support::Sandbox box;
  std::vector<std::string> files;
  // Case i is written to file "case<i>", so java[i] lines up with cases[i].
  for (size_t i = 0; i < std::size(cases); ++i) {
    box.write("case" + std::to_string(i), cases[i].text);
    files.push_back(box.file("case" + std::to_string(i)));
  }
  const auto java = javaRead(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const inst::Props props = inst::parseProps(cases[i].text);
    EXPECT_EQ(shown(props), java[i]);
    EXPECT_EQ(shown(inst::parseProps(props.Text())), java[i]) << "written again:\n" << props.Text();
  }
}

// The JDK stores the pairs passed to it as hex arguments. Parsing that file here must give the
// same pairs, including an empty key, an empty value, control and non-ASCII characters, and
// separators inside keys.
TEST(PropsAgainstJava, WhatTheJDKStoresReadsTheSame) {
  const Entries pairs = {
      {"resource-pack", "https://example.com/pack.zip?a=1&b=2"},
      {"motd", "  \u00a7a你好 #1! \\o/ 😀\t\u0001"},
      {"level-name", "C:\\temp\\new\\"},
      {"a key: with = and # and !", "value: with = and # and !"},
      {"", "empty key"},
      {"empty", ""},
  };
  testing_support::Sandbox box;
  std::vector<std::string> args{"store", box.file("server.properties")};
  for (const auto& [key, value] : pairs) {
    args.push_back(hex(key));
    args.push_back(hex(value));
  }
  // Its output is not needed; propsTool itself fails the test if the run fails.
  propsTool(args);
  EXPECT_EQ(shown(inst::parseProps(box.read("server.properties"))), pairs) << box.read("server.properties");
}

// Sets each pair on a loaded file and saves it. The saved text must be pure ASCII and read back as
// exactly these pairs both in the JDK and here, so the old motd=old is replaced and the comment
// line adds no pair.
TEST(PropsAgainstJava, WrittenValuesReadBackInTheJDK) {
  const Entries pairs = {
      {"motd", "C:\\temp\\new"},
      {"level-name", "trailing\\"},
      {"level-seed", "\\\\"},
      {"resource-pack", "https://example.com/?a=1"},
      {"leading", "  two blanks"},
      {"trailing", "two blanks  "},
      {"tabs", "\ta\tb\f"},
      {"separators", "=:#! = : # !"},
      {"hash", "#not a comment"},
      {"bang", "!not a comment"},
      {"control", "a\x01" "b\x1f" "c\x7f"},
      {"unicode", "你好, café, 😀"},
      {"escapes as text", "\\u0041\\n\\t"},
      {"empty", ""},
      {"a b", "keys with blanks"},
      {"a:b", "keys with a colon"},
      {"a=b", "keys with an equals sign"},
      {"#hash", "a key like a comment"},
      {"!bang", "another"},
      {"\\", "a key of a backslash"},
      {"键", "a key outside ASCII"},
      {"", "an empty key"},
  };
  testing_support::Sandbox box;
  box.write("server.properties", "#Minecraft server properties\nmotd=old\n");
  auto props = inst::LoadProps(box.file("server.properties"));
  ASSERT_TRUE(props.ok());
  for (const auto& [key, value] : pairs) props->Set(key, value);
  ASSERT_TRUE(props->Save(box.file("server.properties")).ok());
  const std::string text = box.read("server.properties");
  EXPECT_TRUE(isASCII(text)) << text;
  EXPECT_EQ(javaRead({box.file("server.properties")})[0], pairs) << text;
  EXPECT_EQ(shown(inst::parseProps(text)), pairs) << text;
}

// Keys whose text the JDK would split at ':', a blank, a tab or '=', or read as a comment, are
// skipped by editProps. For example, "server-port:25999" would otherwise reset server-port, which
// must stay 25565.
TEST(PropsAgainstJava, TheEditSkipsKeysTheJDKWouldReadOtherwise) {
  testing_support::Sandbox box;
  box.write("server.properties", "#Minecraft server properties\nserver-port=25565\nresource-pack=https\\://a.example/\n");
  const std::string path = box.file("server.properties");
  ASSERT_TRUE(inst::editProps(path, {{"server-port:25999", "x"},
                                     {"server-port 25999", "x"},
                                     {"server-port\t25999", "x"},
                                     {"server-port=25999", "x"},
                                     {"#server-port", "x"},
                                     {"!server-port", "x"},
                                     {" motd ", "C:\\temp\\new"},
                                     {"level-name", " world\\"}})
                  .ok());
  // " motd " is saved as the trimmed key motd. The leading blank and trailing backslash of
  // level-name's value survive, and the escaped colon of resource-pack reads as a plain one.
  const Entries expected = {{"server-port", "25565"},
                            {"resource-pack", "https://a.example/"},
                            {"motd", "C:\\temp\\new"},
                            {"level-name", " world\\"}};
  EXPECT_EQ(javaRead({path})[0], expected) << box.read("server.properties");
  auto props = inst::LoadProps(path);
  ASSERT_TRUE(props.ok());
  EXPECT_EQ(shown(*props), expected);
}

}  // namespace
