// Tests of printing the screen: ESC/P and PCL streams decoded back into pictures, margins, cancel by Esc, output
// failures.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "graphics/vports.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

using gtest_graphics::GraphicsTest;

// What the printer receives, and what the test does to it on the way.
struct Sink {
  std::string bytes;
  int calls = 0;
  int fail_from_call = 0;  // from this write call on (1-based) every write fails; 0 never
  // The tests expect this same number back from print_result().
  int fail_code = 160;
  size_t type_at = 0;  // when the bytes received pass this count, type `keys` (0: never)
  std::vector<platform::Key> keys;
};

// A refused write is counted but its bytes are dropped, so `bytes` holds just what was accepted.
// Keys are typed after the append, while the print is still running, so the program finds them at
// its next look at the keyboard.
int sink_write(void* context, const uint8_t* data, size_t size) {
  Sink& s = *static_cast<Sink*>(context);
  ++s.calls;
  if (s.fail_from_call && s.calls >= s.fail_from_call) return s.fail_code;
  const size_t before = s.bytes.size();
  s.bytes.append(reinterpret_cast<const char*>(data), size);
  // Only the write that crosses type_at satisfies both comparisons, so the keys are typed once:
  // with type_at 1690, a write taking the size from 1634 to 1762 types them and the next does not.
  if (s.type_at && before < s.type_at && s.bytes.size() >= s.type_at)
    for (platform::Key k : s.keys) platform::type_key(k);
  return 0;
}

// A bit picture: rows of columns, true where a dot prints.
struct Dots {
  int width = 0, height = 0;
  std::vector<bool> bits;
  // Neither at() nor set() checks its range; callers keep x and y inside the picture.
  bool at(int x, int y) const { return bits[static_cast<size_t>(y) * width + x]; }
  void set(int x, int y) { bits[static_cast<size_t>(y) * width + x] = true; }
};

Dots make_dots(int width, int height) {
  Dots d;
  d.width = width;
  d.height = height;
  d.bits.assign(static_cast<size_t>(width) * height, false);
  return d;
}

// The screen as it should print: a dot for every colour but 0, turned a quarter turn anticlockwise
// when `turned` (the right edge becomes the top, the top edge the left side).
Dots expected_dots(bool turned) {
  // The picture is taken from the framebuffer at the moment of the call, so the screen must still
  // show what was printed.
  const gtest_graphics::Picture p = gtest_graphics::framebuffer_picture();
  if (!turned) {
    Dots d = make_dots(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.at(x, y)) d.set(x, y);
    return d;
  }
  Dots d = make_dots(p.height, p.width);
  // Paper row y is screen column 639 - y and paper column x is screen row x: paper (0,0) is pixel
  // (639,0), and paper (349,639) is pixel (0,349).
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (p.at(p.width - 1 - y, x)) d.set(x, y);
  return d;
}

::testing::AssertionResult same_dots(const Dots& expected, const Dots& actual) {
  // The sizes must agree before the loops, since both pictures are indexed with the expected width
  // and height.
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << "printed " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      if (expected.at(x, y) != actual.at(x, y))
        return ::testing::AssertionFailure() << "first difference at paper (" << x << "," << y << ")";
  return ::testing::AssertionSuccess();
}

// A reader of the received bytes that records the first thing that is not as a printer expects.
struct Reader {
  // This is a reference, so the string being read must outlive the reader.
  const std::string& s;
  size_t pos = 0;
  std::string error;
  bool ok() const { return error.empty(); }
  bool at_end() const { return pos >= s.size(); }
  // Past the end this records an error and gives 0, so decoders can go on calling it without a
  // bounds check and look at ok() afterwards.
  uint8_t byte() {
    if (pos >= s.size()) {
      if (ok()) error = "stream ends early";
      return 0;
    }
    return static_cast<uint8_t>(s[pos++]);
  }
  // Each character consumes a byte even after a mismatch. An expected zero byte cannot pass
  // unnoticed past the end, because byte() records the error itself.
  void expect(std::string_view text) {
    for (char ch : text) {
      const size_t at = pos;
      if (byte() != static_cast<uint8_t>(ch) && ok()) error = "unexpected byte at offset " + std::to_string(at);
    }
  }
  // This only looks ahead and moves nothing. Near the end a shorter remainder simply compares
  // unequal; pos never exceeds the size, which compare() would answer with an exception.
  bool next_is(std::string_view text) const { return s.compare(pos, text.size(), text) == 0; }
  // Reading stops at the first character that is no digit and leaves it for the caller: "44W"
  // gives 44 with W still to come. Without any digit the result is 0 and an error is recorded.
  int number() {
    int n = 0;
    bool any = false;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      n = n * 10 + (s[pos++] - '0');
      any = true;
    }
    if (!any && ok()) error = "number expected at offset " + std::to_string(pos);
    return n;
  }
};

// An ESC/P stream as the printer takes it: line spacing, then lines of ESC * m nL nH and column bytes
// (each twice in mode 3), 16 zero bytes and CR LF. The needles of line i print paper rows 8i..8i+7.
struct EscpPrint {
  std::vector<std::vector<uint8_t>> lines;  // the column bytes of each line
  int announced = 0;                        // n of the first line
  int blanks = -1;                          // margin blanks of every line (-1: they differ)
  bool cancelled = false;
  std::string error;
  int count() const { return static_cast<int>(lines.size()); }
};

// The caller names the mode it printed with, because every line header must repeat it and mode 3
// changes how the columns are read. Decoding stops at the first error, keeping the complete lines
// before it.
EscpPrint decode_escp(const std::string& stream, uint8_t mode) {
  EscpPrint out;
  Reader r{stream, 0, ""};
  r.expect("\x1B\x33\x18");
  while (r.ok() && !r.at_end()) {
    // The cancel text can only stand where a line would begin, and nothing may follow it.
    if (r.next_is("*** Operation cancelled ***\r\n")) {
      r.expect("*** Operation cancelled ***\r\n");
      out.cancelled = true;
      if (!r.at_end()) r.error = "bytes after the cancel line";
      break;
    }
    int blanks = 0;
    while (r.next_is(" ")) {
      r.byte();
      ++blanks;
    }
    // The first line sets the count and a differing one turns it into -1. That value then sticks,
    // as no later count of blanks can equal it.
    out.blanks = out.lines.empty() || out.blanks == blanks ? blanks : -1;
    // The mode is appended as a char to a std::string so that mode 0 stays in the expected text as
    // a real zero byte.
    r.expect(std::string("\x1B*") + static_cast<char>(mode));
    const int n = r.byte() + 256 * r.byte();
    if (out.lines.empty()) out.announced = n;
    std::vector<uint8_t> columns;
    // Mode 3 announces bytes, not picture columns: 1280 announced bytes become 640 stored columns,
    // each pair checked to be equal.
    if (mode == 3) {
      if (n % 2) r.error = "odd column count in mode 3";
      for (int i = 0; i < n / 2 && r.ok(); ++i) {
        const uint8_t a = r.byte(), b = r.byte();
        if (a != b && r.ok()) r.error = "a byte of mode 3 not sent twice";
        columns.push_back(a);
      }
    } else {
      for (int i = 0; i < n && r.ok(); ++i) columns.push_back(r.byte());
    }
    // The zeros are checked here but not stored, so they never count towards the width of the
    // line.
    r.expect(std::string(16, '\0') + "\r\n");
    if (r.ok()) out.lines.push_back(columns);
  }
  out.error = r.error;
  return out;
}

// The paper of an ESC/P print, `height` rows of it; rows the needles reach past it must stay blank.
::testing::AssertionResult escp_paper(const EscpPrint& print, int height, Dots& paper) {
  // A decoding error or an empty print fails before `paper` is touched. On a later failure `paper`
  // is only partly filled, so callers should use it only after success.
  if (!print.error.empty()) return ::testing::AssertionFailure() << print.error;
  if (print.lines.empty()) return ::testing::AssertionFailure() << "no lines";
  paper = make_dots(static_cast<int>(print.lines[0].size()), height);
  for (int i = 0; i < print.count(); ++i) {
    // The paper is as wide as the first line; a longer line would write outside it.
    if (print.lines[i].size() != print.lines[0].size())
      return ::testing::AssertionFailure() << "line " << i << " differs in length";
    for (size_t x = 0; x < print.lines[i].size(); ++x)
      for (int b = 0; b < 8; ++b) {
        if (!(print.lines[i][x] & (0x80 >> b))) continue;
        const int y = 8 * i + b;
        // A dot below the picture is a failure instead of being clipped, which also keeps set() in
        // range.
        if (y >= height) return ::testing::AssertionFailure() << "a dot below the picture in line " << i;
        paper.set(static_cast<int>(x), y);
      }
  }
  return ::testing::AssertionSuccess();
}

// A PCL stream: resolution, an optional margin, raster start, rows of ESC * b n W and n bytes, raster end.
struct PclPrint {
  std::string resolution;
  int margin = -1;  // -1: no margin sequence
  // The first row sets this length, and every later row must have the same.
  int row_bytes = -1;
  std::vector<std::vector<uint8_t>> rows;
  bool ended = false;
  bool cancelled = false;
  std::string error;
};

// The parts are read in the one order accepted: resolution, margin, raster start, rows, raster
// end, cancel line. A missing end or cancel line is no decoding error; `ended` and `cancelled`
// leave that to the tests.
PclPrint decode_pcl(const std::string& stream) {
  PclPrint out;
  Reader r{stream, 0, ""};
  r.expect("\x1B*t");
  while (!r.at_end() && r.s[r.pos] != 'R') out.resolution += static_cast<char>(r.byte());
  r.expect("R");
  // The margin sequence is optional because a margin of 0 sends none, and `margin` then stays -1.
  if (r.next_is("\x1B&a")) {
    r.expect("\x1B&a");
    out.margin = r.number();
    r.expect("C");
  }
  r.expect("\x1B*r1A");
  while (r.ok() && r.next_is("\x1B*b")) {
    r.expect("\x1B*b");
    const int n = r.number();
    r.expect("W");
    if (out.row_bytes < 0) out.row_bytes = n;
    if (n != out.row_bytes && r.ok()) r.error = "rows of different lengths";
    std::vector<uint8_t> row;
    for (int i = 0; i < n && r.ok(); ++i) row.push_back(r.byte());
    if (r.ok()) out.rows.push_back(row);
  }
  if (r.ok() && r.next_is("\x1B*rB")) {
    r.expect("\x1B*rB");
    out.ended = true;
  }
  // This is looked for only after the raster end. If the cancel line came first, the raster end
  // would be left over and reported as unexpected bytes below.
  if (r.ok() && r.next_is("*** Operation cancelled ***\r\n")) {
    r.expect("*** Operation cancelled ***\r\n");
    out.cancelled = true;
  }
  if (r.ok() && !r.at_end()) r.error = "unexpected bytes at offset " + std::to_string(r.pos);
  out.error = r.error;
  return out;
}

::testing::AssertionResult pcl_paper(const PclPrint& print, int width, Dots& paper) {
  // The width comes from the caller because rows are padded to whole bytes: 350 dots take 44
  // bytes, which hold 352, and the last two bits must be clear.
  if (!print.error.empty()) return ::testing::AssertionFailure() << print.error;
  paper = make_dots(width, static_cast<int>(print.rows.size()));
  for (size_t y = 0; y < print.rows.size(); ++y)
    for (size_t i = 0; i < print.rows[y].size(); ++i)
      for (int b = 0; b < 8; ++b) {
        // Bit 0x80 is the leftmost dot of its byte, so byte 1 with 0x80 set prints at column 8.
        if (!(print.rows[y][i] & (0x80 >> b))) continue;
        const int x = static_cast<int>(8 * i) + b;
        if (x >= width) return ::testing::AssertionFailure() << "a dot past the row's end in row " << y;
        paper.set(x, static_cast<int>(y));
      }
  return ::testing::AssertionSuccess();
}

// Each test gets a fresh fixture and so an empty sink. Tests that print several times must reset
// the sink themselves, or the streams would run together.
class HardcopyTest : public GraphicsTest {
 protected:
  // VPorts with its full-screen viewport, and a picture on the screen.
  void begin_screen(std::string_view script = "") {
    begin_vports(script);
    graphics::ViewportRec* vp = nullptr;
    graphics::open_full_viewport(vp, 0, "", "");
    // The noise has to follow the opening of the viewport, which clears the screen.
    gtest_graphics::draw_noise();
    // Lone dots at the corners and an empty row and column beside them show any shift.
    for (int x = 0; x <= 639; ++x) platform::put_pixel(x, 1, 0);
    for (int y = 0; y <= 349; ++y) platform::put_pixel(638, y, 0);
    // Two opposite corners print and the other two stay blank, so a picture mirrored left to right
    // or top to bottom cannot match.
    platform::put_pixel(0, 0, 9);
    platform::put_pixel(639, 349, 9);
    platform::put_pixel(639, 0, 0);
    platform::put_pixel(0, 349, 0);
    graphics::activate_top();
  }
  // The file keeps the address of the member, so assigning a new Sink to it empties the sink
  // without invalidating a file made earlier.
  graphics::TextFile file() { return graphics::make_text_file(sink_write, &sink); }
  Sink sink;
};

TEST_F(HardcopyTest, EscpModesPrintTheScreenUprightOrTurned) {
  struct Case {
    uint8_t mode;
    int lines, announced;
    bool turned;
  };
  // A line holds eight needles, so 640 turned rows make 80 lines, and 350 upright rows need 44,
  // the last only partly used. Mode 3 announces 1280 because each of the 640 columns goes out
  // twice.
  const std::vector<Case> cases{{0, 80, 350, true},  {1, 44, 640, false}, {2, 44, 640, false}, {3, 44, 1280, false},
                                {4, 44, 640, false}, {5, 44, 640, false}, {6, 44, 640, false}};
  for (const Case& c : cases) {
    // The cast makes the trace show a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(int(c.mode));
    begin_screen();
    sink = Sink{};
    graphics::TextFile f = file();
    graphics::hardcopy(f, c.mode);
    const EscpPrint print = decode_escp(sink.bytes, c.mode);
    EXPECT_EQ(print.error, "");
    EXPECT_EQ(print.count(), c.lines);
    EXPECT_EQ(print.announced, c.announced);
    EXPECT_EQ(print.blanks, 12);
    EXPECT_FALSE(print.cancelled);
    const Dots expected = expected_dots(c.turned);
    Dots paper;
    // This must stop the test on failure, since `paper` would not be complete enough to compare.
    ASSERT_TRUE(escp_paper(print, expected.height, paper));
    EXPECT_TRUE(same_dots(expected, paper));
    EXPECT_EQ(graphics::print_result(), 0);
    graphics::close_VPorts();
  }
}

TEST_F(HardcopyTest, Mode0LineIsTwelveBlanksTheHeader350BytesSixteenZerosCrLf) {
  begin_screen();
  graphics::TextFile f = file();
  graphics::hardcopy(f, 0);
  // That is 3 bytes of line spacing and 80 lines of 385 bytes, 30803 in all.
  ASSERT_EQ(sink.bytes.size(), 3u + 80u * (12 + 5 + 350 + 16 + 2));
  const std::string first = sink.bytes.substr(3, 12 + 5);
  // The count is sent low byte first: 0x5E + 256 * 0x01 = 94 + 256 = 350. The zero mode byte is
  // added separately because it would end a plain literal.
  EXPECT_EQ(first, std::string(12, ' ') + "\x1B\x2A" + std::string(1, '\0') + "\x5E\x01");
  // The first line is the right edge of the screen: column 639 has a dot only at row 349.
  const std::string data = sink.bytes.substr(3 + 17, 350);
  // The top needle of the first line is column 639, and byte 349 is screen row 349, where
  // begin_screen() put a lone dot.
  EXPECT_EQ(static_cast<uint8_t>(data[349]) & 0x80, 0x80);
  EXPECT_EQ(static_cast<uint8_t>(data[0]) & 0xC0, 0) << "columns 639 and 638 are empty at row 0";
}

TEST_F(HardcopyTest, Mode1LastLineCoversRows344To349) {
  begin_vports();
  graphics::ViewportRec* vp = nullptr;
  graphics::open_full_viewport(vp, 0, "", "");
  platform::set_fill_style(platform::solid_fill, 15);
  platform::bar(0, 0, 639, 349);  // every pixel white
  graphics::TextFile f = file();
  graphics::hardcopy(f, 1);
  const EscpPrint print = decode_escp(sink.bytes, 1);
  ASSERT_EQ(print.count(), 44);
  // 0x80 + 256 * 0x02 = 128 + 512 = 640 columns.
  EXPECT_EQ(sink.bytes.substr(3 + 12, 5), "\x1B*\x01\x80\x02");
  for (int i = 0; i < 43; ++i)
    for (uint8_t b : print.lines[i]) ASSERT_EQ(b, 0xFF) << "line " << i;
  for (uint8_t b : print.lines[43]) ASSERT_EQ(b, 0xFC) << "bits 0x02 and 0x01 lie below the screen";
}

TEST_F(HardcopyTest, AllBlackScreenStillSendsEveryLineAndRow) {
  struct Case {
    uint8_t mode;
    int count;
  };
  for (const Case c : {Case{0, 80}, Case{1, 44}, Case{3, 44}, Case{0x81, 640}, Case{0x84, 350}}) {
    SCOPED_TRACE(int(c.mode));
    begin_vports();
    // The background must be set before the viewport is opened, because opening clears the screen
    // with it.
    graphics::set_default_background(0);
    graphics::ViewportRec* vp = nullptr;
    graphics::open_full_viewport(vp, 0, "", "");  // cleared to black
    sink = Sink{};
    graphics::TextFile f = file();
    graphics::hardcopy(f, c.mode);
    // In these tests modes from 0x80 up are decoded as PCL and those below as ESC/P.
    if (c.mode < 0x80) {
      const EscpPrint print = decode_escp(sink.bytes, c.mode);
      EXPECT_EQ(print.error, "");
      ASSERT_EQ(print.count(), c.count);
      for (const auto& line : print.lines)
        for (uint8_t b : line) ASSERT_EQ(b, 0);
    } else {
      const PclPrint print = decode_pcl(sink.bytes);
      EXPECT_EQ(print.error, "");
      ASSERT_EQ(static_cast<int>(print.rows.size()), c.count);
      for (const auto& row : print.rows)
        for (uint8_t b : row) ASSERT_EQ(b, 0);
      EXPECT_TRUE(print.ended);
    }
    graphics::close_VPorts();
  }
}

TEST_F(HardcopyTest, PclModesPrintRowsAtTheirResolution) {
  struct Case {
    uint8_t mode;
    const char* resolution;
    int rows, row_bytes;
    bool turned;
  };
  // The turned print has 640 rows of 350 dots, padded to 44 bytes; the upright ones have 350 rows
  // of 640 dots, exactly 80 bytes.
  const std::vector<Case> cases{{0x81, "75", 640, 44, true},
                                {0x82, "100", 350, 80, false},
                                {0x83, "150", 350, 80, false},
                                {0x84, "300", 350, 80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    begin_screen();
    sink = Sink{};
    graphics::TextFile f = file();
    graphics::hardcopy(f, c.mode);
    const PclPrint print = decode_pcl(sink.bytes);
    EXPECT_EQ(print.error, "");
    EXPECT_EQ(print.resolution, c.resolution);
    EXPECT_EQ(print.margin, 12);
    EXPECT_EQ(print.row_bytes, c.row_bytes);
    EXPECT_EQ(static_cast<int>(print.rows.size()), c.rows);
    EXPECT_TRUE(print.ended);
    EXPECT_FALSE(print.cancelled);
    const Dots expected = expected_dots(c.turned);
    Dots paper;
    // The true picture width is passed, 350 for the turned print, so dots in the two padding bits
    // fail.
    ASSERT_TRUE(pcl_paper(print, expected.width, paper));
    EXPECT_TRUE(same_dots(expected, paper));
    graphics::close_VPorts();
  }
  begin_screen();
  sink = Sink{};
  graphics::TextFile f = file();
  graphics::hardcopy(f, 0x81);
  // The start sequence is 6 + 6 + 5 = 17 bytes here; a three-digit resolution makes it 18. The Esc
  // test relies on both lengths.
  EXPECT_EQ(sink.bytes.substr(0, 17), "\x1B*t75R\x1B&a12C\x1B*r1A");
  EXPECT_EQ(sink.bytes.substr(17, 6), "\x1B*b44W");
}

TEST_F(HardcopyTest, MarginIsCutTo32AndZeroOrOneGiveOneBlank) {
  struct Case {
    uint8_t set;
    int margin, blanks;
    int pcl_margin;  // -1: no margin sequence
  };
  // The two languages part at 0: ESC/P still sends one blank while PCL leaves the margin sequence
  // out. Values above 32 are stored as 32, so 33 already reads back as 32.
  const std::vector<Case> cases{{0, 0, 1, -1},    {1, 1, 1, 1},     {2, 2, 2, 2},     {12, 12, 12, 12},
                                {32, 32, 32, 32}, {33, 32, 32, 32}, {40, 32, 32, 32}, {255, 32, 32, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.set));
    begin_screen();
    graphics::set_print_margin(c.set);
    EXPECT_EQ(graphics::print_margin(), c.margin);
    EXPECT_EQ(graphics::print_margin_text(), std::to_string(c.margin));
    sink = Sink{};
    graphics::TextFile f = file();
    graphics::hardcopy(f, 2);
    const EscpPrint escp = decode_escp(sink.bytes, 2);
    EXPECT_EQ(escp.error, "");
    EXPECT_EQ(escp.blanks, c.blanks);
    sink = Sink{};
    graphics::hardcopy(f, 0x83);
    const PclPrint pcl = decode_pcl(sink.bytes);
    EXPECT_EQ(pcl.error, "");
    EXPECT_EQ(pcl.margin, c.pcl_margin);
    graphics::close_VPorts();
  }
}

TEST_F(HardcopyTest, PrintScreenServiceModeWritesNothingAndSucceeds) {
  begin_screen();
  graphics::TextFile f = file();
  // 0xFF lies in the range of the PCL modes but must not start a print, not even its start
  // sequence.
  graphics::hardcopy(f, 0xFF);
  EXPECT_EQ(sink.calls, 0);
  EXPECT_EQ(graphics::print_result(), 0);
  EXPECT_FALSE(graphics::print_cancelled());
}

TEST_F(HardcopyTest, HardcopyGivesBackTheTopViewportsStateOfTheMomentItOpened) {
  begin_screen();
  const gtest_graphics::Picture before = gtest_graphics::framebuffer_picture();
  // Colour, position and viewport are changed after the viewport was opened. The checks below
  // expect the values from its opening, so colour 15 and not this 4.
  platform::set_color(4);
  platform::move_to(100, 100);
  platform::set_viewport(10, 10, 20, 20, true);
  graphics::TextFile f = file();
  graphics::hardcopy(f, 1);
  const platform::ViewportSettings view = platform::get_view_settings();
  EXPECT_EQ(view.left, 0);
  EXPECT_EQ(view.right, 639);
  EXPECT_EQ(view.bottom, 349);
  EXPECT_EQ(platform::get_color(), 15) << "the colour the viewport was opened with";
  EXPECT_EQ(platform::get_x(), 0);
  EXPECT_EQ(platform::get_y(), 349);
  EXPECT_TRUE(gtest_graphics::same_picture(before, gtest_graphics::framebuffer_picture()));
}

TEST_F(HardcopyTest, EscDuringALineFinishesItThenStopsWithTheCancelLine) {
  struct Case {
    const char* name;
    uint8_t mode;
    int line_bytes;  // bytes of one line or raster row
    int header;      // bytes before the first line or row
    int during;      // keys are typed while this line or row (1-based) goes out
    std::vector<platform::Key> keys;
    int printed;  // lines or rows sent; -1: all
  };
  // An ESC/P line is margin, header, columns and 18 closing bytes (16 zeros, CR LF): 675 upright,
  // 385 turned. A PCL row is a 6-byte header and its data: 86 or 50.
  const int escp1 = 12 + 5 + 640 + 18, escp0 = 12 + 5 + 350 + 18, pcl84 = 6 + 80, pcl81 = 6 + 44;
  const std::vector<Case> cases{
      {"Esc in line 3, upright", 1, escp1, 3, 3, {{27, 0}}, 3},
      {"Esc in the first line, turned", 0, escp0, 3, 1, {{27, 0}}, 1},
      {"Esc in the last line", 1, escp1, 3, 44, {{27, 0}}, 44},
      {"another key is dropped", 1, escp1, 3, 3, {{'x', 0}}, -1},
      {"Esc then another key: the last counts", 1, escp1, 3, 3, {{27, 0}, {'x', 0}}, -1},
      {"another key then Esc: the last counts", 1, escp1, 3, 3, {{'x', 0}, {27, 0}}, 3},
      {"Esc in PCL row 5", 0x84, pcl84, 18, 5, {{27, 0}}, 5},
      {"Esc in turned PCL row 2", 0x81, pcl81, 17, 2, {{27, 0}}, 2},
      {"F1 is no Esc", 0x84, pcl84, 18, 5, {{0, 59}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin_screen();
    sink = Sink{};
    sink.type_at = static_cast<size_t>(c.header + (c.during - 1) * c.line_bytes + c.line_bytes / 2);
    sink.keys = c.keys;
    graphics::TextFile f = file();
    graphics::hardcopy(f, c.mode);
    EXPECT_EQ(graphics::print_cancelled(), c.printed >= 0);
    EXPECT_FALSE(platform::key_waiting()) << "every key typed is read";
    if (c.mode < 0x80) {
      const EscpPrint print = decode_escp(sink.bytes, c.mode);
      EXPECT_EQ(print.error, "");
      EXPECT_EQ(print.count(), c.printed >= 0 ? c.printed : (c.mode == 0 ? 80 : 44));
      EXPECT_EQ(print.cancelled, c.printed >= 0);
    } else {
      const PclPrint print = decode_pcl(sink.bytes);
      EXPECT_EQ(print.error, "");
      EXPECT_EQ(static_cast<int>(print.rows.size()), c.printed >= 0 ? c.printed : (c.mode == 0x81 ? 640 : 350));
      EXPECT_TRUE(print.ended) << "the raster end goes out before the cancel line";
      EXPECT_EQ(print.cancelled, c.printed >= 0);
    }
    graphics::close_VPorts();
  }
}

TEST_F(HardcopyTest, EscFromTheKeyScriptCancelsAfterTheFirstLine) {
  // The key falls due at once on the virtual clock; the first look at the keyboard is after line 1.
  begin_screen("wait:0 Esc");
  graphics::TextFile f = file();
  graphics::hardcopy(f, 1);
  const EscpPrint print = decode_escp(sink.bytes, 1);
  EXPECT_EQ(print.error, "");
  EXPECT_EQ(print.count(), 1);
  EXPECT_TRUE(print.cancelled);
}

TEST_F(HardcopyTest, OutputFailureStopsEscpAtTheNextCheckWithoutTheCancelLine) {
  struct Case {
    const char* name;
    uint8_t mode;
    int fail_from_call;
    int calls;  // write calls made in all
  };
  // Bytes go out in blocks of 128 and at the end of each line: a failure stops the print at once.
  const std::vector<Case> cases{
      {"line spacing refused", 1, 1, 1},
      {"inside the first line", 1, 2, 2},
      {"inside a later line", 1, 20, 20},
      {"turned print", 0, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin_screen();
    sink = Sink{};
    sink.fail_from_call = c.fail_from_call;
    sink.fail_code = 101;
    graphics::TextFile f = file();
    graphics::hardcopy(f, c.mode);
    // The total equals the number of the failing call: no write is tried after the refused one.
    EXPECT_EQ(sink.calls, c.calls);
    EXPECT_EQ(graphics::print_result(), 101);
    EXPECT_EQ(sink.bytes.find("cancelled"), std::string::npos);
    graphics::close_VPorts();
  }
}

TEST_F(HardcopyTest, OutputFailureInPclRowsIsRecordedButTheRowsGoOn) {
  begin_screen();
  sink.fail_from_call = 3;  // the start sequence and the first row go out, nothing after
  sink.fail_code = 160;
  graphics::TextFile f = file();
  graphics::hardcopy(f, 0x84);
  // A row of 86 bytes goes out in one write, so the sum is the start sequence, the accepted row,
  // 349 refused rows and the refused raster end: 352 calls.
  EXPECT_EQ(sink.calls, 2 + 349 + 1) << "every row and the raster end are still tried";
  EXPECT_EQ(graphics::print_result(), 160);

  // The new Sink also restores the call count to 0 and the failure code to 160; `f` still writes
  // to it.
  sink = Sink{};
  sink.fail_from_call = 1;  // the start sequence is refused: nothing more
  graphics::hardcopy(f, 0x84);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(graphics::print_result(), 160);
}

TEST_F(HardcopyTest, PrintRegionPrintsOnlyTheRectangleFromTheOrigin) {
  begin_screen();
  platform::set_viewport(0, 0, 639, 349, true);
  graphics::TextFile f = file();
  // The right and bottom edges are included, so 15 and 9 give columns 0 to 15 and rows 0 to 9.
  graphics::print_region(f, 15, 9, 1);  // 16 columns, 10 rows: two bands
  const EscpPrint print = decode_escp(sink.bytes, 1);
  ASSERT_EQ(print.count(), 2);
  EXPECT_EQ(print.announced, 16);
  Dots paper;
  // With a height of 10 the second band may use only its top two needles; a dot from screen row 10
  // or below makes this fail.
  ASSERT_TRUE(escp_paper(print, 10, paper));
  const Dots screen = expected_dots(false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(paper.at(x, y), screen.at(x, y)) << x << "," << y;
}

}  // namespace
