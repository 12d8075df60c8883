// Tests of the window's key mapping: SDL key-down and text-input sequences become PC key codes, never doubled.
#include "platform/keymap.h"

#include <SDL2/SDL_keycode.h>

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::Key;

// One window event: a key-down (keycode and modifiers) or, when `text` is set, a text input.
struct Event {
  int32_t keycode;
  uint16_t mod;
  // Null marks a key-down; otherwise this is UTF-8 text and the other two fields are unused.
  const char* text;
};
Event down(int32_t keycode, uint16_t mod = KMOD_NONE) { return {keycode, mod, nullptr}; }
Event text(const char* utf8) { return {0, KMOD_NONE, utf8}; }

Key ch(uint8_t c) { return {c, 0}; }
// A character of 0 is what marks a key as extended, so the code alone tells which key it is.
Key ext(uint8_t code) { return {0, code}; }

struct Case {
  const char* name;
  std::vector<Event> events;
  std::vector<Key> keys;   // what the keyboard buffer receives, in order
  int fullscreen_toggles;  // how many times full screen is asked for
};

// Turns keys into text so that a mismatch prints readably: an a followed by an up arrow gives
// "(97,0)(0,72)".
std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) out += "(" + std::to_string(k.ch) + "," + std::to_string(k.code) + ")";
  return out;
}

// A printable key gives nothing on its key-down and is typed by the text that follows, so the
// layout decides: down y with text z types z. Keys mapped on the key-down, such as Alt+G (34) or
// Ctrl+S (19, s being the 19th letter), swallow the text after them. The next key-down ends that,
// even a lone Shift: after F2 and Shift, the text X is typed. Right Alt composes characters, also
// together with Ctrl, and so must not be taken for a command on a letter.
const std::vector<Case> cases = {
    {"letter with its text once", {down('a'), text("a")}, {ch('a')}, 0},
    {"shifted letter from the text", {down('a', KMOD_LSHIFT), text("A")}, {ch('A')}, 0},
    {"layout decides the character", {down('y'), text("z")}, {ch('z')}, 0},
    {"AltGr makes a character", {down('q', KMOD_RALT), text("@")}, {ch('@')}, 0},
    {"Ctrl+right Alt (AltGr) makes a character", {down('e', KMOD_LCTRL | KMOD_RALT), text("e")}, {ch('e')}, 0},
    {"space", {down(SDLK_SPACE), text(" ")}, {ch(32)}, 0},
    {"digit", {down('7'), text("7")}, {ch('7')}, 0},
    {"enter", {down(SDLK_RETURN)}, {ch(13)}, 0},
    {"keypad enter", {down(SDLK_KP_ENTER, KMOD_NUM)}, {ch(13)}, 0},
    {"ctrl+enter", {down(SDLK_RETURN, KMOD_LCTRL)}, {ch(10)}, 0},
    {"backspace", {down(SDLK_BACKSPACE)}, {ch(8)}, 0},
    {"ctrl+backspace", {down(SDLK_BACKSPACE, KMOD_RCTRL)}, {ch(127)}, 0},
    {"tab", {down(SDLK_TAB), text("\t")}, {ch(9)}, 0},
    {"shift+tab", {down(SDLK_TAB, KMOD_LSHIFT)}, {ext(15)}, 0},
    {"esc", {down(SDLK_ESCAPE)}, {ch(27)}, 0},
    {"F1 and F10", {down(SDLK_F1), down(SDLK_F10)}, {ext(59), ext(68)}, 0},
    {"F5", {down(SDLK_F5)}, {ext(63)}, 0},
    {"F11 and F12, the key that saves the screen",
     {down(SDLK_F11), down(SDLK_F12), text("x")},
     {ext(133), ext(134)},
     0},
    {"ctrl+s, the other one", {down('s', KMOD_LCTRL), text("s")}, {ch(19)}, 0},
    {"shift+F1", {down(SDLK_F1, KMOD_LSHIFT)}, {ext(84)}, 0},
    {"arrows",
     {down(SDLK_UP), down(SDLK_DOWN), down(SDLK_LEFT), down(SDLK_RIGHT)},
     {ext(72), ext(80), ext(75), ext(77)},
     0},
    {"home end pgup pgdn",
     {down(SDLK_HOME), down(SDLK_END), down(SDLK_PAGEUP), down(SDLK_PAGEDOWN)},
     {ext(71), ext(79), ext(73), ext(81)},
     0},
    {"ins del", {down(SDLK_INSERT), down(SDLK_DELETE)}, {ext(82), ext(83)}, 0},
    {"ctrl+left ctrl+right", {down(SDLK_LEFT, KMOD_LCTRL), down(SDLK_RIGHT, KMOD_RCTRL)}, {ext(115), ext(116)}, 0},
    {"alt+g swallows its text", {down('g', KMOD_LALT), text("g")}, {ext(34)}, 0},
    {"alt+g held down repeats",
     {down('g', KMOD_LALT), text("g"), down('g', KMOD_LALT), text("g")},
     {ext(34), ext(34)},
     0},
    {"alt+q", {down('q', KMOD_LALT)}, {ext(16)}, 0},
    {"ctrl+a", {down('a', KMOD_LCTRL)}, {ch(1)}, 0},
    {"alt+enter toggles full screen only", {down(SDLK_RETURN, KMOD_LALT)}, {}, 1},
    {"alt+enter twice", {down(SDLK_RETURN, KMOD_RALT), down(SDLK_RETURN, KMOD_LALT)}, {}, 2},
    {"text after a key without text is typed", {down(SDLK_ESCAPE), down('b'), text("b")}, {ch(27), ch('b')}, 0},
    {"text after a lone modifier is typed",
     {down(SDLK_F2), down(SDLK_LSHIFT, KMOD_LSHIFT), text("X")},
     {ext(60), ch('X')},
     0},
    {"text without a key-down (input method)", {text("ab")}, {ch('a'), ch('b')}, 0},
    {"accented letters in code page 437", {text("\xC3\xA4\xC3\x9F\xC3\xA9")}, {ch(0x84), ch(0xE1), ch(0x82)}, 0},
    {"characters outside code page 437 are dropped",
     {text("\xE2\x82\xAC"
           "x")},
     {ch('x')},
     0},
    {"glyphs of control codes are not typed", {text("\xE2\x98\xBA\xE2\x8C\x82")}, {}, 0},
    {"keypad without num lock moves",
     {down(SDLK_KP_8), down(SDLK_KP_1), down(SDLK_KP_PERIOD)},
     {ext(72), ext(79), ext(83)},
     0},
    {"keypad with num lock types digits", {down(SDLK_KP_8, KMOD_NUM), text("8")}, {ch('8')}, 0},
    {"shift alone types nothing", {down(SDLK_LSHIFT, KMOD_LSHIFT)}, {}, 0},
};

TEST(Keymap, SequencesGiveThePcKeysOnce) {
  for (const Case& c : cases) {
    // The state carries what one key-down means for the text after it, so all events of a case
    // share it. A new one per case keeps a swallowed text, as in the F12 row, from affecting the
    // next row.
    platform::KeymapState state;
    std::vector<Key> keys;
    int toggles = 0;
    for (const Event& e : c.events) {
      // The pointer decides the route, not its content. Only key-downs carry modifiers; the text
      // call has to rely on what the state remembers of them.
      const platform::KeyAction action =
          e.text ? platform::map_text_input(state, e.text) : platform::map_key_down(state, e.keycode, e.mod);
      // One event can give several keys or none: the six bytes of the accented letters become
      // three keys, while the key-down of a plain letter adds nothing.
      keys.insert(keys.end(), action.keys.begin(), action.keys.end());
      toggles += action.toggle_fullscreen ? 1 : 0;
    }
    EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
    // Checked apart from the keys because Alt+Enter must do both things: ask for full screen and
    // type no 13. Two presses count as 2, so the request is made per press and is not a state that
    // stays on.
    EXPECT_EQ(toggles, c.fullscreen_toggles) << c.name;
  }
}

}  // namespace
