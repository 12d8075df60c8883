// Tests of the terminal key decoder: sequences of the common terminals as PC keys, incomplete input, replies to
// queries.
#include "platform/termkeys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Key;
using platform::TermInput;
using platform::TermKeyOptions;

// A key is a pair of character and scan code. A plain key carries its character and a zero code,
// so 'a' is {97, 0}.
Key ch(uint8_t c) { return {c, 0}; }
// An extended key is marked by a zero character, and the code tells which one it is: {0, 72} is
// the up arrow.
Key ext(uint8_t code) { return {0, code}; }

// The tests compare key lists through this text, so a failure prints both lists in readable form.
// Members come out as numbers, which keeps control characters visible: Enter followed by the up
// arrow gives "(13,0)(0,72)".
std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) out += "(" + std::to_string(k.ch) + "," + std::to_string(k.code) + ")";
  // An empty list gets a word of its own, so a case that expects no key still shows something in a
  // failure message.
  return out.empty() ? "nothing" : out;
}

// Decodes all of `input` as it stands, the way the display does once the Esc wait has passed.
std::vector<Key> decode_all(const std::string& input, uint8_t erase = 127) {
  std::vector<Key> keys;
  // A view is enough because `input` outlives the loop; taking bytes off the front then copies
  // nothing.
  std::string_view rest = input;
  TermKeyOptions options;
  options.erase = erase;
  while (!rest.empty()) {
    // The `true` says that no more bytes will come, so a lone ESC or a cut-off sequence is
    // resolved now instead of being waited for.
    const TermInput in = platform::decode_term_input(rest, true, options);
    // Using no bytes would repeat this loop forever, and using more than are left would break the
    // precondition of remove_prefix. Either one fails the test and ends the decoding.
    if (in.used == 0 || in.used > rest.size()) {
      ADD_FAILURE() << "decoding took " << in.used << " of " << rest.size() << " bytes";
      break;
    }
    // Bytes can be used up without giving a key, as with paste marks or a character that code page
    // 437 lacks, so `used` alone does not mean a key was pressed.
    if (in.has_key) keys.push_back(in.key);
    rest.remove_prefix(in.used);
  }
  return keys;
}

// One input and the keys it must give, in order. The input is a std::string so that it can hold a
// zero byte, which the ctrl+space case needs.
struct KeyCase {
  const char* name;
  std::string input;
  std::vector<Key> keys;
};

// Some literals are split in two because a hex escape takes every hex digit that follows: "\x1ba"
// would be read as a single escape, not as ESC and 'a'. In the sequences with a modifier
// parameter, 2 is Shift, 3 is Alt and 5 is Ctrl, so "\x1b[1;5C" is Ctrl+Right (116), while
// "\x1b[C" is plain Right (77).
const std::vector<KeyCase> key_cases = {
    {"printable characters", "aZ7 ", {ch('a'), ch('Z'), ch('7'), ch(' ')}},
    {"enter is CR, ctrl+enter as LF", "\r\n", {ch(13), ch(10)}},
    {"tab and shift+tab", "\t\x1b[Z", {ch(9), ext(15)}},
    {"ctrl+c is a key", "\x03", {ch(3)}},
    {"DEL is backspace, BS ctrl+backspace", "\x7f\x08", {ch(8), ch(127)}},
    {"esc alone", "\x1b", {ch(27)}},
    {"esc esc", "\x1b\x1b", {ch(27), ch(27)}},
    {"alt+g as ESC g, and ESC G", "\x1bg\x1bG", {ext(34), ext(34)}},
    {"alt+a and alt+z",
     "\x1b"
     "a\x1bz",
     {ext(30), ext(44)}},
    {"arrows, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
    {"arrows, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext(72), ext(80), ext(77), ext(75)}},
    {"ctrl+arrows, xterm", "\x1b[1;5C\x1b[1;5D", {ext(116), ext(115)}},
    {"ctrl+arrows, rxvt", "\x1bOc\x1bOd", {ext(116), ext(115)}},
    {"ctrl+arrows, old xterm", "\x1b[5C\x1b[5D", {ext(77), ext(75)}},  // no modifier parameter: plain
    {"shift+arrows, rxvt", "\x1b[a\x1b[d", {ext(72), ext(75)}},
    {"home end, xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {ext(71), ext(79), ext(71), ext(79)}},
    {"home end, VT220 and Linux", "\x1b[1~\x1b[4~", {ext(71), ext(79)}},
    {"home end, rxvt", "\x1b[7~\x1b[8~", {ext(71), ext(79)}},
    {"ctrl+home ctrl+end", "\x1b[1;5H\x1b[1;5F\x1b[7^", {ext(119), ext(117), ext(119)}},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(82), ext(83), ext(73), ext(81)}},
    {"ctrl+pgup ctrl+pgdn", "\x1b[5;5~\x1b[6;5~", {ext(132), ext(118)}},
    {"F1..F4, xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
    {"F1..F5, VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {ext(59), ext(60), ext(61), ext(62), ext(63)}},
    {"F1..F5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {ext(59), ext(60), ext(61), ext(62), ext(63)}},
    {"F6..F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {ext(64), ext(65), ext(66), ext(67), ext(68)}},
    {"F11 F12", "\x1b[23~\x1b[24~", {ext(133), ext(134)}},
    {"the keys that save the screen: F12 of rxvt and the kitty protocol, Ctrl+S plain and as kitty sends it",
     "\x1b[24^\x1b[24;1~\x13\x1b[115;5u",
     {ext(134), ext(134), ch(19), ch(19)}},
    {"shift, ctrl and alt with F-keys",
     "\x1b[1;2P\x1b[15;5~\x1b[21;3~\x1b[1;5R",
     {ext(84), ext(98), ext(113), ext(96)}},
    {"modifyOtherKeys: ctrl+enter, ctrl+backspace", "\x1b[27;5;13~\x1b[27;5;127~", {ch(10), ch(127)}},
    {"CSI u: ctrl+enter, enter, ctrl+backspace, esc",
     "\x1b[13;5u\x1b[13u\x1b[127;5u\x1b[27u",
     {ch(10), ch(13), ch(127), ch(27)}},
    {"CSI u: ctrl+c, alt+g", "\x1b[99;5u\x1b[103;3u", {ch(3), ext(34)}},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {ch(13), ch('0'), ch('9'), ch('+')}},
    {"UTF-8 box drawing and blocks as code page 437",
     "\xe2\x94\x80\xe2\x96\x92\xc3\xa9",
     {ch(0xC4), ch(0xB1), ch(0x82)}},
    {"UTF-8 without a code page 437 character is dropped", "a\xe2\x82\xacz", {ch('a'), ch('z')}},
    {"broken UTF-8 is dropped, the next byte kept",
     "\xe2\x94q\xff"
     "b",
     {ch('q'), ch('b')}},
    {"unknown sequences and paste marks give nothing", "\x1b[200~x\x1b[201~\x1b[I\x1b[?1;2$y", {ch('x')}},
    {"a control byte breaks a sequence off", "\x1b[1\r", {ch(13)}},
    {"endless parameters are dropped as noise", "\x1b[" + std::string(62, '1') + "A", {ch('A')}},
    {"ctrl+space gives nothing", std::string(1, '\0'), {}},
    {"esc and an unfinished sequence at the end", "\x1b[1;", {ch(27), ch('['), ch('1'), ch(';')}},
};

TEST(TermKeys, SequencesOfTheCommonTerminalsBecomePcKeys) {
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the case's name
  // tells which one failed.
  for (const KeyCase& c : key_cases) {
    const std::vector<Key> got = decode_all(c.input);
    EXPECT_EQ(describe(got), describe(c.keys)) << c.name;
  }
}

// A terminal whose Backspace sends BS (its erase character is 8) has DEL for Ctrl+Backspace.
TEST(TermKeys, TheEraseCharacterDecidesWhichByteIsBackspace) {
  // The program sees 8 for Backspace and 127 for Ctrl+Backspace whichever byte the terminal sends.
  // With erase 8 both bytes pass through unchanged; with the default of 127 they are swapped.
  EXPECT_EQ(describe(decode_all("\x08\x7f", 8)), describe({ch(8), ch(127)}));
  // Here the sequence names the erase character itself with Ctrl held (modifier 5), so the result
  // is 127 for either setting of `erase`.
  EXPECT_EQ(describe(decode_all("\x1b[27;5;8~", 8)), describe({ch(127)}));
  EXPECT_EQ(describe(decode_all("\x1b[27;5;127~", 127)), describe({ch(127)}));
}

// While more bytes may come, every front of a sequence waits; the whole sequence then gives one key.
TEST(TermKeys, TheFrontOfASequenceWaitsForTheRest) {
  // Besides keys, the list holds a three-byte UTF-8 character and a reply to a query, since these
  // can arrive in pieces too.
  const std::vector<std::string> sequences = {"\x1b[1;5C",     "\x1bOP",       "\x1b[21~",   "\x1b[[A",
                                              "\x1b[27;5;13~", "\xe2\x96\x92", "\x1b[?62;4c"};
  for (const std::string& s : sequences) {
    // Cuts after 1 to size - 1 bytes: the six bytes of "\x1b[1;5C" give five fronts. Some fronts,
    // such as "\x1bO", could also be read as Alt and a letter, so taking them early would leave
    // the 'P' of F1 behind as a typed character.
    for (size_t n = 1; n < s.size(); ++n) {
      // With `false` more input may follow, and a `used` of 0 is the decoder's way of asking for
      // it.
      const TermInput in = platform::decode_term_input(std::string_view(s).substr(0, n), false, {});
      EXPECT_EQ(in.used, 0u) << describe(decode_all(s)) << " cut after " << n << " bytes";
    }
    // A complete sequence is taken at once even though more bytes may come, because its last byte
    // shows that it has ended.
    const TermInput whole = platform::decode_term_input(s, false, {});
    EXPECT_EQ(whole.used, s.size()) << describe(decode_all(s));
  }
  // A lone ESC is Esc only once the wait has passed; ESC and a letter is Alt at once.
  EXPECT_EQ(platform::decode_term_input("\x1b", false, {}).used, 0u);
  // Only ESC and 'g' are taken, as Alt+G (code 34); the 'x' stays for the next call.
  const TermInput alt = platform::decode_term_input("\x1bgx", false, {});
  EXPECT_EQ(alt.used, 2u);
  EXPECT_TRUE(alt.has_key && alt.key.ch == 0 && alt.key.code == 34);
}

// A reply and what must be read from it. Sizes are listed width first, and a size that the reply
// does not carry is expected as 0.
struct ReplyCase {
  const char* name;
  std::string input;
  bool attributes, sixel;
  int area_w, area_h, cell_w, cell_h;
};

TEST(TermKeys, RepliesToQueriesAreReadNotTyped) {
  // The size replies give height before width, so "4;400;720t" is an area 720 wide and 400 high.
  // Sixel support is attribute 4 as a whole parameter, not a digit 4 found inside another number.
  const std::vector<ReplyCase> cases = {
      {"VT340-like with sixel", "\x1b[?63;1;2;4;6;9;15;22c", true, true, 0, 0, 0, 0},
      {"xterm without sixel", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false, 0, 0, 0, 0},
      {"attribute 14 is not 4", "\x1b[?1;14c", true, false, 0, 0, 0, 0},
      {"text area in pixels", "\x1b[4;400;720t", false, false, 720, 400, 0, 0},
      {"cell in pixels", "\x1b[6;16;9t", false, false, 0, 0, 9, 16},
      {"window in cells is no size of ours", "\x1b[8;25;80t", false, false, 0, 0, 0, 0},
  };
  for (const ReplyCase& c : cases) {
    const TermInput in = platform::decode_term_input(c.input, false, {});
    // The whole reply must be used up, including one that tells nothing of interest; bytes left
    // over would be decoded next as if they had been typed.
    EXPECT_EQ(in.used, c.input.size()) << c.name;
    EXPECT_FALSE(in.has_key) << c.name;
    EXPECT_EQ(in.attributes, c.attributes) << c.name;
    EXPECT_EQ(in.sixel, c.sixel) << c.name;
    // The area and the cell are checked in every case, so a number stored in the wrong pair shows
    // up as a value where 0 is expected.
    EXPECT_EQ(in.area_width, c.area_w) << c.name;
    EXPECT_EQ(in.area_height, c.area_h) << c.name;
    EXPECT_EQ(in.cell_width, c.cell_w) << c.name;
    EXPECT_EQ(in.cell_height, c.cell_h) << c.name;
  }
}

}  // namespace
