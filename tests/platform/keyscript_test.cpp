// Tests of the key script parser: what each token types, how directives attach to keys, and errors.
#include "platform/keyscript.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/headless_run.h"

namespace {

// The parsed script in a compact form: each key as its character code or "0:code" for an extended key,
// preceded by its directives and '>' ("+MS" when timed, "@name" for each snapshot); then "| end" with
// the directives after the last key.
std::string describe(const platform::KeyScript& script) {
  std::string out;
  // Shared by the keys and the end of the script. The wait is always printed before the snapshots,
  // so the form does not show which was written first: "snap:A-b_c.9 wait:10 Enter" gives
  // "+10@A-b_c.9>13".
  auto directives = [&](bool timed, int64_t ms, const std::vector<std::string>& snaps) {
    // Depends on the flag and not on the number, because wait:0 also makes a key timed and has to
    // show as "+0".
    if (timed) out += "+" + std::to_string(ms);
    for (const auto& s : snaps) out += "@" + s;
  };
  for (const auto& k : script.keys) {
    if (!out.empty()) out += " ";
    if (k.timed || !k.snaps.empty()) {
      directives(k.timed, k.wait_ms, k.snaps);
      out += ">";
    }
    out += k.key.ch ? std::to_string(k.key.ch) : "0:" + std::to_string(k.key.code);
  }
  // Directives with no key after them would otherwise be lost from the comparison. A script
  // without keys starts with the blank of this marker, as in " | end@only".
  if (script.end_timed || !script.end_snaps.empty()) {
    out += " | end";
    directives(script.end_timed, script.end_wait_ms, script.end_snaps);
  }
  return out;
}

struct ParseCase {
  const char* script;
  const char* keys;
};

class ParseOk : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOk, TypesTheKeys) {
  platform::KeyScript script;
  std::string error;
  ASSERT_TRUE(platform::parse_key_script(GetParam().script, script, error)) << error;
  EXPECT_EQ(describe(script), GetParam().keys) << "script: " << GetParam().script;
}

// Several rows fix rules that are easy to break. Waits before the same key add up, 30 and 40
// giving 70. Directives before quoted text belong to its first key only, so "xy" after wait:5 is
// "+5>120 121". A # starts a comment even right after a token, but not inside quotes, and a lone
// quotation mark is the character 34. Names of keys ignore case, while single letters keep theirs:
// Z is 90.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ParseOk,
    ::testing::Values(
        ParseCase{"Enter Esc Space Tab Backspace Ctrl+Backspace Ctrl+Enter", "13 27 32 9 8 127 10"},
        ParseCase{"F1 F2 F9 F10 Alt+G", "0:59 0:60 0:67 0:68 0:34"}, ParseCase{"Ctrl+S F12 ctrl+s", "19 0:134 19"},
        ParseCase{"Home Up PgUp Left Right End Down PgDn Ins Del Ctrl+Left Ctrl+Right",
                  "0:71 0:72 0:73 0:75 0:77 0:79 0:80 0:81 0:82 0:83 0:115 0:116"},
        ParseCase{"enter ESC f1 ctrl+left", "13 27 0:59 0:115"}, ParseCase{"a Z 5 ~ ! \\", "97 90 53 126 33 92"},
        ParseCase{"\"ab c\" d", "97 98 32 99 100"}, ParseCase{"\"\" x", "120"}, ParseCase{"\" Enter", "34 13"},
        ParseCase{"\"a#b\" # a comment with Esc\nTab", "97 35 98 9"}, ParseCase{"Enter# Esc\n  \t Tab  # F1", "13 9"},
        ParseCase{"\xC3\xB3 \xE2\x96\x92", "162 177"},  // ó and ▒ in UTF-8
        ParseCase{"wait:100 a b", "+100>97 98"}, ParseCase{"wait:30 wait:40 a", "+70>97"},
        ParseCase{"wait:0 a", "+0>97"}, ParseCase{"wait:5 \"xy\"", "+5>120 121"},
        ParseCase{"snap:one snap:two x snap:three y", "@one@two>120 @three>121"},
        ParseCase{"snap:A-b_c.9 wait:10 Enter", "+10@A-b_c.9>13"},
        ParseCase{"x wait:20 snap:end snap:end2", "120 | end+20@end@end2"}, ParseCase{"snap:only", " | end@only"},
        ParseCase{"", ""}, ParseCase{"# nothing but a comment", ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
      // GoogleTest accepts only unique names of letters, digits and underscores, which the raw
      // scripts are not.
      return testsupport::case_name(info.index, info.param.script);
    });

struct ErrorCase {
  const char* script;
  const char* line;   // "line N:" expected at the start
  const char* token;  // the token named in quotes
};

class ParseError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseError, NamesTheTokenAndItsLine) {
  platform::KeyScript script;
  std::string error;
  ASSERT_FALSE(platform::parse_key_script(GetParam().script, script, error)) << "script: " << GetParam().script;
  // A search that may only match at position 0 is a test of how the message starts.
  EXPECT_EQ(error.rfind(GetParam().line, 0), 0u) << error;
  // The token appears inside added quotes, so one that begins with a quotation mark itself shows
  // two in a row.
  EXPECT_NE(error.find(std::string("\"") + GetParam().token + "\""), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ParseError,
    ::testing::Values(
        ErrorCase{"Enter\nEntr", "line 2:", "Entr"}, ErrorCase{"ab", "line 1:", "ab"},
        ErrorCase{"F11", "line 1:", "F11"}, ErrorCase{"# c\n\n  Ctrl+X", "line 3:", "Ctrl+X"},
        ErrorCase{"wait:", "line 1:", "wait:"}, ErrorCase{"wait:-5 x", "line 1:", "wait:-5"},
        ErrorCase{"wait:1x", "line 1:", "wait:1x"}, ErrorCase{"wait:99999999999 x", "line 1:", "wait:99999999999"},
        ErrorCase{"wait:600000000 wait:600000000 x", "line 1:", "wait:600000000"},
        ErrorCase{"snap:", "line 1:", "snap:"}, ErrorCase{"x\nsnap:../escape", "line 2:", "snap:../escape"},
        ErrorCase{"snap:a/b", "line 1:", "snap:a/b"}, ErrorCase{"snap:/etc/passwd", "line 1:", "snap:/etc/passwd"},
        ErrorCase{"snap:.hidden", "line 1:", "snap:.hidden"}, ErrorCase{"snap:a*b", "line 1:", "snap:a*b"},
        ErrorCase{"snap:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                  "line 1:", "snap:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        ErrorCase{"\"abc\nx\"", "line 1:", "\"abc"}, ErrorCase{"\"ab\"c", "line 1:", "\"ab\"c"},
        ErrorCase{"\"tab\there\"", "line 1:", "\"tab\\x09here\""}, ErrorCase{"\x01", "line 1:", "\\x01"},
        ErrorCase{"\xC3", "line 1:", "\\xc3"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
      return testsupport::case_name(info.index, info.param.script);
    });

struct HostileCase {
  // A std::string rather than a char pointer, since one of the scripts contains a zero byte.
  std::string script;
  std::string error;  // the whole message
};

// A token that would harm the terminal it is reported on, or fill it, comes back as a short excerpt with
// its control bytes escaped, and its line and column (characters, not bytes).
TEST(KeyScriptErrors, ShowAShortEscapedExcerptWithLineAndColumn) {
  // Far longer than the 80 characters an excerpt may show before its "...".
  const std::string long_token(1'000'000, 'x');
  // Columns count characters: in the third row the first é takes two bytes, yet the bad token is
  // at column 3. Valid letters such as é are shown as they are, but C2 9B, a control character in
  // UTF-8, is escaped byte by byte. A backslash is doubled so that it can't be mistaken for an
  // escape. In the last row the opening quote uses one of the 80 places, leaving 79 for x.
  const std::vector<HostileCase> cases = {
      {"Enter \x1b[2J\x1b]0;owned\x07", "line 1: unknown token \"\\x1b[2J\\x1b]0;owned\\x07\" at column 7"},
      {std::string("Esc\nab\0cd", 9), "line 2: unknown token \"ab\\x00cd\" at column 1"},
      {"\xC3\xA9 \xC3\xA9\xC3\xA9", "line 1: unknown token \"\xC3\xA9\xC3\xA9\" at column 3"},
      {"Up\r\nUp \x7f", "line 2: unknown token \"\\x7f\" at column 4"},
      {"a\\b", "line 1: unknown token \"a\\\\b\" at column 1"},
      {"\xC2\x9B"
       "2J",
       "line 1: unknown token \"\\xc2\\x9b2J\" at column 1"},
      {"Enter\n  " + long_token, "line 2: unknown token \"" + std::string(80, 'x') + "...\" at column 3"},
      {"\"" + long_token,
       "line 1: quoted text without its closing quote \"\"" + std::string(79, 'x') + "...\" at column 1"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.error);
    platform::KeyScript script;
    std::string error;
    ASSERT_FALSE(platform::parse_key_script(c.script, script, error));
    EXPECT_EQ(error, c.error);
  }
}

// The most keys a script may type: exactly that many are taken, one more is refused at the key that
// is one too many.
TEST(KeyScriptErrors, AScriptTypesAtMostTheMostKeys) {
  platform::KeyScript script;
  std::string error;
  // One less than the limit, because Enter in front of the quoted text is a key too.
  const std::string most(platform::max_script_keys - 1, 'a');
  ASSERT_TRUE(platform::parse_key_script("Enter \"" + most + "\"", script, error)) << error.substr(0, 200);
  EXPECT_EQ(script.keys.size(), platform::max_script_keys);
  ASSERT_FALSE(platform::parse_key_script("Enter \"" + most + "b\"", script, error));
  // The opening quote is at column 7 and the text starts at 8, so its 99999 letters end at column
  // 100006 and b is at 100007.
  EXPECT_EQ(error,
            "line 1: more than 100000 keys from \"b\" at column " + std::to_string(7 + platform::max_script_keys));
  // The limit spans lines: the quoted text types 99999 keys, Esc is number 100000 and F1 is the
  // one refused.
  ASSERT_FALSE(platform::parse_key_script("\"" + most + "\"\nEsc F1", script, error));
  EXPECT_EQ(error, "line 2: more than 100000 keys from \"F1\" at column 5");
}

TEST(SnapName, LongestNameIsTaken) {
  // 64 characters is the longest name allowed, so this sits exactly on the limit.
  const std::string name(64, 'n');
  platform::KeyScript script;
  std::string error;
  ASSERT_TRUE(platform::parse_key_script("snap:" + name + " x", script, error)) << error;
  ASSERT_EQ(script.keys.size(), 1u);
  EXPECT_EQ(script.keys[0].snaps, std::vector<std::string>{name});
}

TEST(KeyScriptLines, KeysRememberTheirLine) {
  platform::KeyScript script;
  std::string error;
  ASSERT_TRUE(platform::parse_key_script("a\n\n\"bc\" # x\nEnter", script, error)) << error;
  ASSERT_EQ(script.keys.size(), 4u);
  EXPECT_EQ(script.keys[0].line, 1);
  EXPECT_EQ(script.keys[1].line, 3);
  EXPECT_EQ(script.keys[2].line, 3);
  EXPECT_EQ(script.keys[3].line, 4);
}

}  // namespace

namespace {

// Scripts of random bytes and random pieces of tokens: the parser either takes them or names a line
// that exists, and never reads outside its text (the sanitizers watch).
TEST(KeyScriptRandom, AnswersEveryTextSoundly) {
  // Mixes whole tokens with bare prefixes and single UTF-8 bytes, so that joining them makes both
  // valid and broken input: C3 followed by B3 is ó, either one alone is not a character.
  const char* pieces[] = {"Enter", " ",    "\n",   "\"", "#", "wait:", "snap:", "12",           "x", "\t",
                          "F1",    "\xC3", "\xB3", "..", "/", "Ctrl+", "\r\n",  "\xE2\x96\x92", "0", "a-b"};
  // A fixed start value makes every run try the same texts, so a failure can be repeated.
  uint32_t state = 12345;
  // Unsigned arithmetic wraps around at 32 bits, which the generator relies on.
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int parts = static_cast<int>(next() % 12);
    for (int i = 0; i < parts; ++i) {
      // A raw byte can be zero, a control byte or part of no valid character, which the pieces
      // alone would not cover.
      if (next() % 4 == 0) text += static_cast<char>(next() >> 24);
      else text += pieces[(next() >> 16) % (sizeof pieces / sizeof *pieces)];
    }
    platform::KeyScript script;
    std::string error;
    // A text without a line break still has one line, hence the 1; this is the highest line number
    // a key or a message may give.
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (platform::parse_key_script(text, script, error)) {
      for (const auto& k : script.keys) {
        // A character of 0 announces an extended key, so a key with both fields 0 would mean
        // nothing to its reader.
        EXPECT_TRUE(k.key.ch != 0 || k.key.code != 0) << text;
        EXPECT_LE(k.line, lines) << text;
        // Holds for the sum of the waits before a key, not just for each wait.
        EXPECT_LE(k.wait_ms, platform::max_script_wait_ms) << text;
        for (const auto& name : k.snaps) EXPECT_TRUE(platform::valid_snap_name(name)) << text;
      }
    } else {
      // The text may be any garbage, but the message about it has to stay short and printable.
      EXPECT_LE(error.size(), 512u) << error;
      // The cast matters where char is signed: bytes of UTF-8 letters would be negative and fail
      // the comparison with 0x20.
      for (char c : error)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << "a control byte in: " << error;
      int line = 0;
      // A result of 1 means the number was read; without it the range checks below would test the
      // initial 0.
      ASSERT_EQ(std::sscanf(error.c_str(), "line %d:", &line), 1) << error;
      EXPECT_GE(line, 1) << text;
      EXPECT_LE(line, lines) << text;
    }
  }
}

// The mark is three bytes, EF BB BF. The literal is split after it because the E of Enter is a hex
// digit and would be read as part of the last escape.
TEST(KeyScriptRandom, ByteOrderMarkIsSkipped) {
  platform::KeyScript script;
  std::string error;
  ASSERT_TRUE(
      platform::parse_key_script("\xEF\xBB\xBF"
                                 "Enter",
                                 script, error))
      << error;
  EXPECT_EQ(describe(script), "13");
}

}  // namespace
