// Random-key soak of the whole program on the headless display: numbered series of random key scripts through every
// screen, a snapshot before every key checked against the invariants below, a failing script shrunk to a short case.
//
// Scripts alternate between paced and unpaced runs and between the colour and the monochrome scheme.
// SOAK_KEYS sets how many keys the program must have read in all (default 5000); SOAK_FIRST the first
// series (default 1). A failure prints the shrunk script, which runs again with
//   kolventa --headless --keys FILE --snap-dir DIR
//
// Invariants, checked on the snapshot taken as each key is typed (the state the previous key left):
//  I1  The program ends with status 0 (Koniec, Esc at the title, or the exit handler after its key) or
//      with status 3 and "key script ended"; it writes nothing else on standard error (no sanitizer,
//      assert or leak report), and it is never killed by a signal or the processor-time limit.
//  I2  Snapshots are taken in script order: once one is missing (the program ended) no later one exists;
//      with status 3 every one exists. The clock never goes back from one snapshot to the next.
//  I3  The cursor stands inside the screen; a text screen has its .txt/.attr, a graphics screen is a
//      640x350 picture.
//  I4  No screen ever shows "Blad fatalny!" (a crash inside the program) or "Brak pamieci."; when any
//      exit-handler box stands, the program reads only the one key that ends it.
//  I5  Whenever the program menu stands with its own key line on row 25, every cell around the menu box
//      on rows 1..24 is the shaded desktop (0xB1 in 0x70) and the cursor is hidden: no dialog has left
//      its screen behind or popped the desktop, so the screen stack is at its menu depth.
//  I6  Once the desktop has stood, the title screen never comes back (the base screen stays saved).
//  I7  Once a run has started (a graphics screen), " NIE NADALES WARTOSCI PARAMETROM OBLICZEN " is never
//      shown again (values_missing is cleared once and stays cleared), and a program that ends with
//      status 0 does not end on a run screen (a run leaves only to the menu or the dialogs).
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

// One key of a soak script, with the wait before it (0: none).
struct Item {
  std::string key;
  int wait_ms = 0;
};

struct Weighted {
  const char* key;
  int weight;
};

// Weighted towards the keys the screens react to: the list and form keys, the hot keys of the menu,
// the method list and the questions (J E S N T K P D I M), the run keys, digits and number characters.
const Weighted key_table[] = {
    {"Enter", 40},
    {"Esc", 18},
    {"Up", 14},
    {"Down", 18},
    {"Left", 4},
    {"Right", 4},
    {"Home", 2},
    {"End", 2},
    {"PgUp", 5},
    {"PgDn", 5},
    {"F1", 7},
    {"Space", 8},
    {"Backspace", 4},
    {"Del", 2},
    {"Ins", 2},
    {"Tab", 1},
    {"Ctrl+Left", 1},
    {"Ctrl+Right", 1},
    {"Ctrl+Backspace", 1},
    {"F2", 1},
    {"J", 4},
    {"E", 4},
    {"S", 6},
    {"N", 6},
    {"T", 6},
    {"K", 3},
    {"P", 4},
    {"D", 5},
    {"I", 2},
    {"M", 3},
    {"j", 1},
    {"s", 2},
    {"n", 2},
    {"t", 2},
    {"d", 2},
    {"0", 4},
    {"1", 4},
    {"2", 3},
    {"3", 2},
    {"4", 2},
    {"5", 3},
    {"6", 1},
    {"7", 1},
    {"8", 1},
    {"9", 3},
    {".", 4},
    {"-", 3},
    {"e", 2},
    {"+", 1},
    {"x", 1},
    {"Z", 1},
    {"~", 1},
    {",", 1},
};

class ScriptMaker {
 public:
  explicit ScriptMaker(uint64_t series) : rng_(series) {
    int total = 0;
    for (const Weighted& w : key_table) total += w.weight;
    pick_ = std::uniform_int_distribution<int>(0, total - 1);
  }

  // Most scripts pass the title screen at once, some start with random keys there too; half of them
  // first choose a method, open the values form and start a run, which random keys seldom reach alone.
  std::vector<Item> make(int keys) {
    std::vector<Item> items;
    const int start = std::uniform_int_distribution<int>(0, 9)(rng_);
    if (start != 0) items.push_back({"Enter", 0});
    if (start >= 5) {
      const char* methods[] = {"J", "E", "N", "T"};
      const char* method = methods[std::uniform_int_distribution<int>(0, 3)(rng_)];
      for (const char* key : {"Down", "Enter", method, "Down", "Enter", "Esc", "Enter", "Down", "Enter"})
        items.push_back({key, 0});
    }
    while (static_cast<int>(items.size()) < keys) items.push_back(next());
    return items;
  }

 private:
  Item next() {
    Item item;
    int r = pick_(rng_);
    for (const Weighted& w : key_table) {
      if (r < w.weight) {
        item.key = w.key;
        break;
      }
      r -= w.weight;
    }
    // A few keys come after a pause: runs then step meanwhile, pauses and tones elapse.
    const int chance = std::uniform_int_distribution<int>(0, 99)(rng_);
    if (chance < 4) item.wait_ms = std::uniform_int_distribution<int>(1, 3000)(rng_);
    if (chance == 4) item.wait_ms = std::uniform_int_distribution<int>(5000, 60000)(rng_);
    return item;
  }

  std::mt19937_64 rng_;
  std::uniform_int_distribution<int> pick_;
};

std::string snap_name(size_t i) { return "k" + std::to_string(i); }

std::string script_text(const std::vector<Item>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    text += "snap:" + snap_name(i) + " ";
    if (items[i].wait_ms > 0) text += "wait:" + std::to_string(items[i].wait_ms) + " ";
    text += items[i].key;
    text += (i % 16 == 15) ? "\n" : " ";
  }
  text += "\nsnap:end\n";
  return text;
}

// The same keys without snapshots, for a failure message.
std::string plain_script(const std::vector<Item>& items) {
  std::string text;
  for (const Item& item : items) {
    if (item.wait_ms > 0) text += "wait:" + std::to_string(item.wait_ms) + " ";
    text += item.key + " ";
  }
  return text;
}

// The 25 rows of a screen, read once per snapshot (row 1 at index 0).
struct Rows {
  std::vector<std::string> text;
  explicit Rows(const testsupport::Screen& s) {
    for (int row = 1; row <= 25; ++row) text.push_back(testsupport::screen_row(s, row));
  }
  bool has(int row, std::string_view what) const {
    return text[static_cast<size_t>(row - 1)].find(what) != std::string::npos;
  }
  bool anywhere(std::string_view what) const {
    for (const std::string& t : text)
      if (t.find(what) != std::string::npos) return true;
    return false;
  }
};

// The program menu: its box in columns 20..59 of rows 5..13 under the title "Oferta programu KOLVENTA",
// the menu's key line on row 25 (a message box over the menu has a key line of its own).
bool menu_stands(const testsupport::Screen& s, const Rows& rows) {
  return rows.has(6, "Oferta programu KOLVENTA") && testsupport::cell_char(s, 20, 5) != 0xB1 &&
         rows.has(25, "Esc - powrot     Enter - wybor     F1 - informacja") && rows.has(12, "    Koniec   ");
}

bool desktop_cell(const testsupport::Screen& s, int column, int row) {
  return testsupport::cell_char(s, column, row) == 0xB1 && testsupport::cell_attr(s, column, row) == 0x70;
}

std::string menu_desktop_fault(const testsupport::Screen& s) {
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) {
      const bool in_box = column >= 20 && column <= 59 && row >= 5 && row <= 13;
      if (!in_box && !desktop_cell(s, column, row))
        return "I5: beside the menu, cell (" + std::to_string(column) + "," + std::to_string(row) +
               ") is not the desktop";
    }
  return "";
}

bool error_box_stands(const Rows& rows) {
  return rows.has(4, "Poinformuj o tym bledzie autorow systemu.") ||
         rows.has(22, "Bezwarunkowe przerwanie pracy programu");
}

// The size in a PNG file's header (its IHDR chunk comes first), without decoding the picture: the soak
// takes thousands of them.
bool png_size(const std::string& path, int& width, int& height) {
  const std::string bytes = testsupport::read_file(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return false;
  auto be32 = [&](size_t at) {
    int v = 0;
    for (size_t k = 0; k < 4; ++k) v = v * 256 + static_cast<uint8_t>(bytes[at + k]);
    return v;
  };
  width = be32(16);
  height = be32(20);
  return true;
}

struct Outcome {
  std::string fault;       // empty when every invariant held
  size_t keys_read = 0;    // snapshots found: keys the program has read
  size_t run_screens = 0;  // of them, graphics screens
  size_t menus = 0;        // of them, the program menu
};

Outcome check_run(const std::vector<Item>& items, const testsupport::Run& run) {
  Outcome out;
  auto fail = [&](const std::string& what, size_t at) {
    if (out.fault.empty()) out.fault = what + (at < items.size() ? " (before key " + std::to_string(at) + ")" : "");
  };

  // I1
  std::string rest = run.stderr_text;
  const std::string ended = "kolventa: key script ended\n";
  const size_t at = rest.find(ended);
  if (at != std::string::npos) rest.erase(at, ended.size());
  if (run.signal != 0) fail("I1: killed by signal " + std::to_string(run.signal), items.size());
  else if (run.status != 0 && run.status != 3) fail("I1: status " + std::to_string(run.status), items.size());
  else if (run.status == 3 && at == std::string::npos) fail("I1: status 3 without the script's end", items.size());
  else if (!rest.empty()) fail("I1: standard error: " + rest.substr(0, 400), items.size());

  bool seen_desktop = false, seen_run = false, box_before = false, last_graphics = false, missing = false;
  int64_t clock = -1;
  for (size_t i = 0; i <= items.size(); ++i) {
    const std::string name = i < items.size() ? snap_name(i) : "end";
    testsupport::SnapInfo info;
    if (!testsupport::read_snap_info(run, name, info)) {
      missing = true;
      if (run.status == 3) fail("I2: snapshot " + name + " missing after the script's end", i);
      continue;
    }
    if (missing) fail("I2: snapshot " + name + " after a missing one", i);
    ++out.keys_read;
    if (box_before) fail("I4: a key read after the exit handler's key", i);
    // I2, I3
    if (info.clock < clock) fail("I2: the clock went back", i);
    clock = info.clock;
    if (info.column < 1 || info.column > 80 || info.row < 1 || info.row > 25) fail("I3: cursor off the screen", i);
    last_graphics = info.mode == "graphics";
    if (last_graphics) {
      seen_run = true;
      ++out.run_screens;
      int width = 0, height = 0;
      if (!png_size(run.snap_dir + "/" + name + ".png", width, height)) fail("I3: " + name + ".png unreadable", i);
      else if (width != 640 || height != 350) fail("I3: a graphics screen not 640x350", i);
      continue;
    }
    if (info.mode != "text") {
      fail("I3: mode " + info.mode, i);
      continue;
    }
    testsupport::Screen s;
    if (!testsupport::read_text_snap(run, name, s)) {
      fail("I3: " + testsupport::last_read_error(), i);
      continue;
    }
    const Rows rows(s);
    // I4
    if (rows.anywhere("Blad fatalny!")) fail("I4: \"Blad fatalny!\" on the screen", i);
    if (rows.anywhere("Brak pamieci.")) fail("I4: \"Brak pamieci.\" on the screen", i);
    if (error_box_stands(rows)) {
      if (i < items.size()) box_before = true;
      fail("I4: the exit handler's box: " + rows.text[2].substr(4, 70) + rows.text[21].substr(10, 60), i);
    }
    // I5
    if (menu_stands(s, rows)) {
      seen_desktop = true;
      ++out.menus;
      const std::string fault = menu_desktop_fault(s);
      if (!fault.empty()) fail(fault, i);
      if (info.visible) fail("I5: the cursor is shown in the menu", i);
    } else if (desktop_cell(s, 1, 1) && desktop_cell(s, 80, 24)) {
      seen_desktop = true;
    }
    // I6
    if (seen_desktop && rows.has(17, "ROZWIAZYWANIE")) fail("I6: the title screen came back", i);
    // I7
    if (seen_run && rows.anywhere(" NIE NADALES WARTOSCI PARAMETROM OBLICZEN "))
      fail("I7: values missing again after a run", i);
  }
  if (run.status == 0 && last_graphics) fail("I7: the program ended on a run screen", items.size());
  return out;
}

// The kind of a fault (its invariant), so that shrinking keeps the same fault.
std::string fault_kind(const std::string& fault) { return fault.substr(0, fault.find(':')); }

// How a soak script runs: runs step as fast as they can or at the program's own pace on the virtual
// clock; the colour or the monochrome scheme.
struct Setting {
  bool unpaced = false;
  bool mono = false;
};

std::string describe(const Setting& setting) {
  return std::string(setting.unpaced ? " --pace 0" : "") + (setting.mono ? " -m" : "");
}

Outcome run_items(const std::vector<Item>& items, const Setting& setting) {
  testsupport::RunOptions options;
  // The monochrome switch counts only as the first argument, so the whole command line is given.
  options.standard_args = false;
  options.args = {"--headless", "--keys", "-", "--snap-dir", "snaps"};
  if (setting.mono) options.args.insert(options.args.begin(), "-m");
  if (setting.unpaced) options.args.insert(options.args.end(), {"--pace", "0"});
  options.stdin_text = script_text(items);
  const testsupport::Run run = testsupport::run_kolventa("", options);
  return check_run(items, run);
}

// Removes ever smaller chunks of keys, then the waits, while `fails` still holds; at most `budget` tries.
std::vector<Item> shrink(std::vector<Item> items, const std::function<bool(const std::vector<Item>&)>& fails,
                         int budget) {
  for (size_t chunk = items.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
    for (size_t start = 0; start < items.size() && budget > 0;) {
      std::vector<Item> fewer(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(start));
      const size_t end = std::min(items.size(), start + chunk);
      fewer.insert(fewer.end(), items.begin() + static_cast<std::ptrdiff_t>(end), items.end());
      --budget;
      if (fails(fewer)) items = std::move(fewer);
      else start += chunk;
    }
    if (chunk == 1) break;
  }
  for (size_t i = 0; i < items.size() && budget > 0; ++i) {
    if (items[i].wait_ms == 0) continue;
    std::vector<Item> copy = items;
    copy[i].wait_ms = 0;
    --budget;
    if (fails(copy)) items = std::move(copy);
  }
  return items;
}

// The same kind of fault (the same invariant) in the same setting.
std::vector<Item> shrink_run(const std::vector<Item>& items, const Setting& setting, const std::string& kind) {
  return shrink(
      items,
      [&](const std::vector<Item>& fewer) {
        const Outcome o = run_items(fewer, setting);
        return !o.fault.empty() && fault_kind(o.fault) == kind;
      },
      300);
}

int64_t env_number(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoll(text, nullptr, 10);
}

TEST(Soak, RandomKeysKeepEveryInvariant) {
  const int64_t target = env_number("SOAK_KEYS", 5000);
  const uint64_t first_series = static_cast<uint64_t>(env_number("SOAK_FIRST", 1));
  int64_t read = 0, run_screens = 0, menus = 0;
  int scripts = 0, ended = 0;
  int failures = 0;
  for (uint64_t series = first_series; read < target && failures < 3; ++series) {
    ScriptMaker maker(series);
    const int length = 40 + static_cast<int>(series * 7919 % 360);
    const std::vector<Item> items = maker.make(length);
    const Setting setting{series % 2 == 1, series % 4 >= 2};
    const Outcome o = run_items(items, setting);
    read += static_cast<int64_t>(o.keys_read);
    run_screens += static_cast<int64_t>(o.run_screens);
    menus += static_cast<int64_t>(o.menus);
    ended += o.keys_read <= items.size();
    ++scripts;
    if (o.fault.empty()) continue;
    ++failures;
    const std::vector<Item> small = shrink_run(items, setting, fault_kind(o.fault));
    const Outcome again = run_items(small, setting);
    ADD_FAILURE() << "series " << series << describe(setting) << ": " << o.fault << "\n  shrunk to " << small.size()
                  << " keys (" << (again.fault.empty() ? "no longer fails alone" : again.fault) << "):\n  "
                  << plain_script(small);
  }
  EXPECT_GE(read, target) << "keys read in " << scripts << " scripts";
  std::printf("soak: %lld keys read in %d scripts (%d ended by the program), %lld on run screens, %lld in the menu\n",
              static_cast<long long>(read), scripts, ended, static_cast<long long>(run_screens),
              static_cast<long long>(menus));
}

// The checks themselves must see a fault when there is one: a run killed by a signal, an error box,
// a screen left behind beside the menu.
TEST(Soak, TheChecksSeeAFault) {
  {
    const std::vector<Item> items = {{"Enter", 0}, {"Esc", 0}};
    testsupport::Run run = testsupport::run_kolventa(script_text(items), std::vector<std::string>{});
    ASSERT_EQ(check_run(items, run).fault, "") << run.stderr_text;
    run.status = 134;
    run.signal = 6;
    EXPECT_EQ(fault_kind(check_run(items, run).fault), "I1");
    run.signal = 0;
    run.status = 0;
    run.stderr_text = "==1==ERROR: AddressSanitizer: heap-buffer-overflow\n";
    EXPECT_EQ(fault_kind(check_run(items, run).fault), "I1");
  }
  testsupport::Screen menu;
  {
    const std::vector<Item> items = {{"Enter", 0}};
    const testsupport::Run run = testsupport::run_kolventa(script_text(items), std::vector<std::string>{});
    ASSERT_TRUE(testsupport::read_text_snap(run, "end", menu)) << testsupport::last_read_error();
  }
  ASSERT_TRUE(menu_stands(menu, Rows(menu)));
  EXPECT_EQ(menu_desktop_fault(menu), "");
  testsupport::Screen left_behind = menu;
  left_behind.cells[2 * (80 * 15 + 4)] = 0xC9;  // a frame corner at column 5, row 16
  EXPECT_NE(menu_desktop_fault(left_behind), "");
  testsupport::Screen box = menu;
  const std::string second = "Poinformuj o tym bledzie autorow systemu.";
  for (size_t i = 0; i < second.size(); ++i) box.cells[2 * (80 * 3 + 10 + i)] = static_cast<uint8_t>(second[i]);
  EXPECT_TRUE(error_box_stands(Rows(box)));
  EXPECT_FALSE(error_box_stands(Rows(menu)));
}

// The shrinker keeps what the fault needs and drops the rest: here the fault is "Esc somewhere after
// a D that came after a wait" (a pure stand-in for a run of the program).
TEST(Soak, TheShrinkerKeepsOnlyWhatTheFaultNeeds) {
  ScriptMaker maker(77);
  std::vector<Item> items = maker.make(200);
  items.insert(items.begin() + 50, Item{"D", 700});
  items.push_back({"Esc", 0});
  int tries = 0;
  const auto fails = [&](const std::vector<Item>& keys) {
    ++tries;
    bool d_after_wait = false;
    for (const Item& item : keys) {
      if (item.key == "D" && item.wait_ms > 0) d_after_wait = true;
      if (item.key == "Esc" && d_after_wait) return true;
    }
    return false;
  };
  ASSERT_TRUE(fails(items));
  tries = 0;
  const std::vector<Item> small = shrink(items, fails, 1000);
  ASSERT_EQ(small.size(), 2u) << plain_script(small);
  EXPECT_EQ(small[0].key, "D");
  EXPECT_GT(small[0].wait_ms, 0) << "the wait it needs stays";
  EXPECT_EQ(small[1].key, "Esc");
  EXPECT_EQ(small[1].wait_ms, 0);
  EXPECT_LE(tries, 1000) << "the budget bounds the tries";
}

}  // namespace
