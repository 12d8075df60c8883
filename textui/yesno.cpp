// The yes/no question: one line with the buttons "Tak" and "Nie", chosen by arrows or initials.
#include "textui/yesno.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "textui/box.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace textui {

// No module state: the question lives in ask_yes_no's frame and leaves nothing behind.

int16_t ask_yes_no(std::string_view question, int16_t row, bool enter_only) {
  question = question.substr(0, std::min<size_t>(question.size(), 80));
  const uint8_t bar = mono_display() ? yes_no_bar_mono : yes_no_bar_colour;
  const uint8_t key_letter = mono_display() ? yes_no_key_mono : yes_no_key_colour;
  const uint8_t plain = mono_display() ? yes_no_plain_mono : yes_no_plain_colour;

  // Saved before the box is drawn, so the pop_screen at the single exit of the key loop brings
  // back cells, cursor, window and attribute.
  push_screen();
  const int length = static_cast<int>(question.size());
  // The box spans length + 19 columns: a 20-character question gives x1 = 21 and x2 = 59, and 60
  // characters give 1 and 79.
  const int x1 = (62 - length) / 2;
  const int x2 = x1 + length + 18;
  draw_box({.title = "",
            .subtitle = "",
            .colors = alert_colors(),
            .x1 = static_cast<int16_t>(x1),
            .x2 = static_cast<int16_t>(x2),
            .y1 = row,
            .y2 = static_cast<int16_t>(row + 2)});
  const int16_t r = static_cast<int16_t>(row + 1);
  put_text(static_cast<int16_t>(x1 + 2), r, std::string(question) + "    Tak    Nie  ");
  // With length 20 and x1 = 21, p is 44: "Tak" stands at 47..49 inside the button 46..50, and
  // "Nie" at 54..56 inside 53..57.
  const int p = x1 + length + 3;
  const auto tak = static_cast<int16_t>(p + 2);
  const auto nie = static_cast<int16_t>(p + 9);
  fill_attr(nie, r, 5, bar);
  fill_attr(static_cast<int16_t>(p + 3), r, 1, key_letter);
  fill_attr(static_cast<int16_t>(p + 4), r, 2, plain);
  platform::goto_xy(nie, r);

  // Must agree with the button painted as the bar above, since Enter returns this value as the
  // answer.
  int16_t selection = 2;
  // Drops keys typed before the question appeared, so they cannot answer it.
  platform::flush_keys();
  for (;;) {
    uint8_t ch = platform::read_key();
    // An extended key arrives as 0 followed by its code, so the second read must happen even for
    // codes ignored below.
    uint8_t code = ch == 0 ? platform::read_key() : 0;
    int16_t answer = 0;
    bool closing = false;
    if (ch == 0) {
      if (code == ext_right && selection == 1) {
        selection = 2;
        fill_attr(tak, r, 5, plain);
        // Painted after the five plain cells, which would otherwise cover the initial's colour.
        fill_attr(static_cast<int16_t>(p + 3), r, 1, key_letter);
        fill_attr(nie, r, 5, bar);
        platform::goto_xy(nie, r);
      } else if (code == ext_left && selection == 2) {
        selection = 1;
        fill_attr(tak, r, 5, bar);
        platform::goto_xy(tak, r);
        fill_attr(nie, r, 5, plain);
        fill_attr(static_cast<int16_t>(p + 10), r, 1, key_letter);
      }
    } else if (ch == key_enter) {
      answer = selection;
      closing = true;
    } else if (ch == 'T' || ch == 't') {
      answer = 1;
      closing = true;
    } else if ((ch == key_esc && !enter_only) || ch == 'N' || ch == 'n') {
      answer = 2;
      closing = true;
    }
    if (closing) {
      pop_screen();
      return answer;
    }
  }
}

}  // namespace textui
