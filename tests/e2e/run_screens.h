// Helpers of the run screen's end-to-end tests: key scripts to a run, glyph and label checks on snapshots, the run
// recomputed.
#pragma once

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts.h"
#include "tests/support/headless_run.h"

namespace run_e2e {

using testsupport::Picture;

// What a run is started with through the dialogs; empty texts leave a field as it is.
struct RunSetup {
  char method_key;  // hot key in the method list: J, E, S, N, T
  std::string P;    // method 3 only
  std::string Omega, h, Tmax;
  bool pixels = false;  // answer "Piksle" to the drawing question (else "Kreska")
};

// A field of the values form: left as it is, or emptied and typed anew; then Enter to the next field.
inline std::string field(const std::string& text, bool last) {
  std::string keys = text.empty() ? "" : "Ctrl+Backspace \"" + text + "\" ";
  return keys + (last ? "Esc " : "Enter ");
}

// From the title screen through the method list, the values form and the drawing question to the menu,
// then "Start". The keys that follow act in the run.
inline std::string script_to_run(const RunSetup& s) {
  std::string keys = "Enter Down Enter ";
  keys += s.method_key;
  keys += ' ';
  if (s.method_key == 'S') keys += field(s.P, true);  // the form for P; Esc accepts it
  keys += "Down Enter ";                              // the menu stands on "wybor Metody": the values form
  keys += field(s.Omega, false) + field(s.h, false) + field(s.Tmax, true);
  keys += s.pixels ? "Down Enter " : "Enter ";
  keys += "Down Enter ";  // the menu stands on "wybor wartosci Parametrow": "Start"
  return keys;
}

// Runs the program unpaced, with more arguments.
inline testsupport::Run run_program(const std::string& script, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"--pace", "0"});
  return testsupport::run_kolventa(script, args);
}

inline Picture picture(const testsupport::Run& run, const std::string& name) {
  Picture p;
  EXPECT_TRUE(testsupport::read_png_snap(run, name, p)) << name << ": " << testsupport::last_read_error();
  if (p.width != 640 || p.height != 350) {
    ADD_FAILURE() << name << " is " << p.width << "x" << p.height << ", not the 640x350 run screen";
    p.width = 640;
    p.height = 350;
    p.pixels.assign(640 * 350, 255);
  }
  return p;
}

// The text's 8x8 glyphs with their top left corner at (left, top): every glyph pixel in `ink`, every other
// pixel of the character cells in `paper` (paper < 0: not looked at).
inline ::testing::AssertionResult shows_text(const Picture& p, int left, int top, std::string_view text, int ink,
                                             int paper) {
  for (size_t i = 0; i < text.size(); ++i)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const int x = left + static_cast<int>(i) * 8 + c, y = top + r;
        const bool set = platform::font8x8[static_cast<uint8_t>(text[i])][r] & (0x80 >> c);
        if (!set && paper < 0) continue;
        const int want = set ? ink : paper;
        if (x < 0 || y < 0 || x >= p.width || y >= p.height || p.at(x, y) != want)
          return ::testing::AssertionFailure()
                 << "\"" << text << "\" at (" << left << "," << top << "): character " << i << " pixel (" << x << ","
                 << y << ") is " << (x < 0 || y < 0 || x >= p.width || y >= p.height ? -1 : p.at(x, y)) << ", expected "
                 << want;
      }
  return ::testing::AssertionSuccess();
}

// A framed label of the run screen centred on (cx, cy): the box one "0" wider than the text and 16 pixels
// high, its edge in `frame` (in `fill` when frame is 0), inside it the fill and the centred text in `ink`.
inline ::testing::AssertionResult shows_label(const Picture& p, int cx, int cy, std::string_view text, int ink,
                                              int fill, int frame) {
  const int n = static_cast<int>(text.size());
  const int hw = 4 + 4 * n, x1 = cx - hw, x2 = cx + hw, y1 = cy - 8, y2 = cy + 8;
  const int edge = frame > 0 ? frame : fill;
  for (int x = x1; x <= x2; ++x)
    for (int y : {y1, y2})
      if (p.at(x, y) != edge)
        return ::testing::AssertionFailure() << "label \"" << text << "\": edge pixel (" << x << "," << y << ") is "
                                             << int(p.at(x, y)) << ", expected " << edge;
  for (int y = y1; y <= y2; ++y)
    for (int x : {x1, x2})
      if (p.at(x, y) != edge)
        return ::testing::AssertionFailure() << "label \"" << text << "\": edge pixel (" << x << "," << y << ") is "
                                             << int(p.at(x, y)) << ", expected " << edge;
  const int left = cx - 4 * n, top = cy - 4;
  for (int y = y1 + 1; y < y2; ++y)
    for (int x = x1 + 1; x < x2; ++x) {
      const bool inside_text = x >= left && x < left + 8 * n && y >= top && y < top + 8;
      const bool set = inside_text && (platform::font8x8[static_cast<uint8_t>(text[(x - left) / 8])][y - top] &
                                       (0x80 >> ((x - left) % 8)));
      const int want = set ? ink : fill;
      if (p.at(x, y) != want)
        return ::testing::AssertionFailure() << "label \"" << text << "\": pixel (" << x << "," << y << ") is "
                                             << int(p.at(x, y)) << ", expected " << want;
    }
  return ::testing::AssertionSuccess();
}

// Whether the text stands anywhere on the picture with its glyph pixels in `ink` and no other pixel of its
// character cells in `ink`.
inline bool find_text(const Picture& p, std::string_view text, int ink) {
  const int w = 8 * static_cast<int>(text.size());
  for (int top = 0; top + 8 <= p.height; ++top)
    for (int left = 0; left + w <= p.width; ++left) {
      bool match = true;
      for (int r = 0; r < 8 && match; ++r)
        for (int c = 0; c < w && match; ++c) {
          const bool set = platform::font8x8[static_cast<uint8_t>(text[c / 8])][r] & (0x80 >> (c % 8));
          match = set == (p.at(left + c, top + r) == ink);
        }
      if (match) return true;
    }
  return false;
}

// The panel's text of a value, written here independently with the C library: the fixed form with five
// decimals in ten characters in the range of the panels, otherwise " d.dE+eeee" in ten characters.
inline std::string panel_text(long double v) {
  if (v == 0) v = 0;  // -0 is written like 0
  char buffer[64];
  if (v >= -999.99999L && v <= 9999.99999L && (v == 0 || std::fabs(v) >= 0.0001L)) {
    std::snprintf(buffer, sizeof buffer, "%10.5Lf", v);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%.1Le", v);  // d.de+x or -d.de-xx
  const std::string s = buffer;
  const size_t e = s.find('e');
  const std::string mantissa = s.substr(0, e);
  const int exponent = std::stoi(s.substr(e + 1));
  char out[32];
  std::snprintf(out, sizeof out, "%s%sE%c%04d", v < 0 ? "" : " ", mantissa.c_str(), exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  return out;
}

// The run recomputed from the equations of the methods, in 80-bit reals, step by step as the program must:
// t accumulated, the step on (u = Omega*x, y), x = u / Omega, the loop's three tests before every step.
struct RunResult {
  long double t = 0, x = 1, y = 0;
  long steps = 0;
};
inline RunResult recompute_run(int method, long double Omega, long double h, long double P, long double Tmax) {
  const long double q = Omega * h;
  const long double c1 = (Omega * Omega) * h;
  long double c2 = 1 - ((c1 * P) * h), d = 1 + q * q;
  if (method == 5) {
    c2 = 1 - 0.25L * (q * q);
    d = 1 + 0.25L * (q * q);
  }
  RunResult r;
  long double u = Omega * r.x;
  while (std::fabs(r.t) < std::fabs(Tmax) && std::fabs(r.x) < 2.5L && std::fabs(r.y) < 2.5L) {
    r.t = r.t + h;
    long double nu = 0, ny = 0;
    switch (method) {
      case 1:
        ny = h * u + r.y;
        nu = u - c1 * r.y;
        break;
      case 2:
      case 3:
        ny = c2 * r.y + h * u;
        nu = c2 * u - c1 * r.y;
        break;
      case 4:
        ny = (h * u + r.y) / d;
        nu = (u - c1 * r.y) / d;
        break;
      default:
        ny = (c2 * r.y + h * u) / d;
        nu = (c2 * u - c1 * r.y) / d;
        break;
    }
    u = nu;
    r.y = ny;
    r.x = u / Omega;
    ++r.steps;
  }
  return r;
}

// The five texts of the current-point panel for a point.
inline std::vector<std::string> point_texts(const RunResult& r, long double Omega) {
  const long double a = r.x - std::cos(Omega * r.t), b = r.y - std::sin(Omega * r.t);
  return {panel_text(r.t), panel_text(r.x), panel_text(r.y), panel_text(std::sqrt(r.x * r.x + r.y * r.y)),
          panel_text(std::sqrt(a * a + b * b))};
}

// The printer file of ESC/P prints in mode 0 decoded into pictures of 640x350 dots (1 = dot): each line is
// 12 blanks, ESC * 0 nL nH, 350 bytes, 16 zero bytes, CR LF; line k holds screen columns 639-8k down to
// 632-8k, the byte of row y bit 0x80 for the first of them. Lines start after ESC 3 24.
inline std::vector<std::vector<uint8_t>> decode_prints(const std::string& data, std::string& error) {
  std::vector<std::vector<uint8_t>> prints;
  size_t at = 0;
  const std::string start = "\x1b\x33\x18";
  const std::string line_head = std::string(12, ' ') + "\x1b\x2a" + std::string(1, '\0') + "\x5e\x01";
  while (at < data.size()) {
    if (data.compare(at, 3, start) != 0) {
      error = "no ESC 3 24 at byte " + std::to_string(at);
      return prints;
    }
    at += 3;
    std::vector<uint8_t> dots(640 * 350, 0);
    for (int k = 0; k < 80; ++k) {
      if (data.compare(at, line_head.size(), line_head) != 0) {
        error = "line " + std::to_string(k) + " does not start as expected at byte " + std::to_string(at);
        return prints;
      }
      at += line_head.size();
      if (at + 350 + 18 > data.size()) {
        error = "line " + std::to_string(k) + " is cut short";
        return prints;
      }
      for (int y = 0; y < 350; ++y) {
        const uint8_t byte = static_cast<uint8_t>(data[at + y]);
        for (int j = 0; j < 8; ++j)
          if (byte & (0x80 >> j)) dots[static_cast<size_t>(y) * 640 + (639 - 8 * k - j)] = 1;
      }
      at += 350;
      if (data.compare(at, 18, std::string(16, '\0') + "\r\n") != 0) {
        error = "line " + std::to_string(k) + " does not end with 16 zero bytes and CR LF";
        return prints;
      }
      at += 18;
    }
    prints.push_back(dots);
  }
  return prints;
}

}  // namespace run_e2e
