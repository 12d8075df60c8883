// The icon tool kolventa_icon: screens of known cells drawn into square icons, its refusals, and the
// icons the build drew from the title screen.
#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

// An RGBA picture as read back.
struct Icon {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

bool read_icon(const std::string& path, Icon& icon) {
  std::string error;
  return testsupport::decode_png_file(path, PNG_FORMAT_RGBA, icon.width, icon.height, icon.rgba, error);
}

// A screen snapshot: each cell's character (UTF-8) and attribute given by a function of column and row.
template <class Cell>
void write_screen(const testsupport::TempDir& dir, Cell cell) {
  std::string text, attr;
  static const char hex[] = "0123456789abcdef";
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const auto [glyph, attribute] = cell(column, row);
      text += glyph;
      attr += hex[attribute >> 4];
      attr += hex[attribute & 15];
    }
    text += '\n';
    attr += '\n';
  }
  dir.write("s.txt", text);
  dir.write("s.attr", attr);
}

// Runs the tool on the snapshot in `dir`; its exit status, its standard error in `error`.
int run_icon_tool(const testsupport::TempDir& dir, const std::string& outputs, std::string* error = nullptr) {
  const std::string command = std::string(KOLVENTA_ICON_TOOL) + " '" + dir.file("s.txt") + "' '" + dir.file("s.attr") +
                              "' " + outputs + " 2>'" + dir.file("stderr") + "'";
  const int status = std::system(command.c_str());
  if (error) *error = testsupport::read_file(dir.file("stderr"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using CellText = std::pair<std::string, int>;

constexpr uint32_t blue = 0x0000AA, red = 0xAA0000, brown = 0xAA5500, light_grey = 0xAAAAAA;

// The picture band of each size: the screen's full width at 4:3, centred, transparent above and below.
struct Band {
  int size, top, height;
};
class IconSizes : public ::testing::TestWithParam<Band> {};

TEST_P(IconSizes, UniformScreenFillsTheBandOnly) {
  const Band band = GetParam();
  testsupport::TempDir dir;
  write_screen(dir, [](int, int) { return CellText{" ", 0x1F}; });
  ASSERT_EQ(run_icon_tool(dir, std::to_string(band.size) + " '" + dir.file("i.png") + "'"), 0);
  Icon icon;
  ASSERT_TRUE(read_icon(dir.file("i.png"), icon));
  ASSERT_EQ(icon.width, band.size);
  ASSERT_EQ(icon.height, band.size);
  for (int y = 0; y < band.size; ++y) {
    const bool inside = y >= band.top && y < band.top + band.height;
    for (int x = 0; x < band.size; ++x) {
      ASSERT_EQ(icon.alpha(x, y), inside ? 255 : 0) << "pixel " << x << "," << y;
      if (inside) { ASSERT_EQ(icon.rgb(x, y), blue) << "pixel " << x << "," << y; }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Icon, IconSizes, ::testing::Values(Band{48, 6, 36}, Band{128, 16, 96}, Band{256, 32, 192}),
                         [](const ::testing::TestParamInfo<Band>& info) {
                           return "size" + std::to_string(info.param.size);
                         });

TEST(Icon, CellsAreDrawnWithTheProgramsFontAndColours) {
  testsupport::TempDir dir;
  // Left half: full blocks in light grey on black (the block's ninth dot repeats the eighth, so the cells
  // are solid); right half: blanks on red.
  write_screen(dir, [](int column, int) { return column < 40 ? CellText{"\u2588", 0x07} : CellText{" ", 0x4F}; });
  ASSERT_EQ(run_icon_tool(dir, "48 '" + dir.file("i.png") + "'"), 0);
  Icon icon;
  ASSERT_TRUE(read_icon(dir.file("i.png"), icon));
  // 360 of the screen's 720 dots are the icon's 24 of 48 columns: the halves meet without a blend.
  for (int y = 6; y < 42; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(icon.rgb(x, y), x < 24 ? light_grey : red) << "pixel " << x << "," << y;
}

TEST(Icon, PixelsBetweenTwoColoursAreTheirAverage) {
  testsupport::TempDir dir;
  // Rows 1..12 blue, 13..25 red: 192 of 400 lines, 17.28 of the band's 36 rows at 48 pixels.
  write_screen(dir, [](int, int row) { return CellText{" ", row < 12 ? 0x1F : 0x4F}; });
  ASSERT_EQ(run_icon_tool(dir, "48 '" + dir.file("i.png") + "'"), 0);
  Icon icon;
  ASSERT_TRUE(read_icon(dir.file("i.png"), icon));
  for (int x = 0; x < 48; ++x) {
    for (int y = 6; y < 6 + 17; ++y) ASSERT_EQ(icon.rgb(x, y), blue) << "pixel " << x << "," << y;
    // Row 17 of the band covers 0.28 blue and 0.72 red of its lines.
    EXPECT_EQ(icon.rgb(x, 6 + 17),
              (uint32_t{static_cast<uint8_t>(0.72 * 0xAA + 0.5)} << 16) | static_cast<uint8_t>(0.28 * 0xAA + 0.5))
        << "column " << x;
    for (int y = 6 + 18; y < 42; ++y) ASSERT_EQ(icon.rgb(x, y), red) << "pixel " << x << "," << y;
  }
}

TEST(Icon, SeveralSizesInOneRun) {
  testsupport::TempDir dir;
  write_screen(dir, [](int, int) { return CellText{" ", 0x1F}; });
  ASSERT_EQ(run_icon_tool(dir, "16 '" + dir.file("a.png") + "' 64 '" + dir.file("b.png") + "'"), 0);
  Icon a, b;
  ASSERT_TRUE(read_icon(dir.file("a.png"), a));
  ASSERT_TRUE(read_icon(dir.file("b.png"), b));
  EXPECT_EQ(a.width, 16);
  EXPECT_EQ(b.width, 64);
}

struct Refusal {
  const char* name;
  std::string text, attr;  // the snapshot's files ("" leaves the file out)
  std::string outputs;     // what follows the two file names
  int status;
  const char* message;  // a part of the one line on standard error
};

std::string screen_lines(const std::string& line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line + "\n";
  return out;
}

class IconRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(IconRefusals, NamesWhatIsWrong) {
  const Refusal& c = GetParam();
  testsupport::TempDir dir;
  if (!c.text.empty()) dir.write("s.txt", c.text);
  if (!c.attr.empty()) dir.write("s.attr", c.attr);
  std::string error;
  EXPECT_EQ(run_icon_tool(dir, c.outputs, &error), c.status);
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

const std::string good_text = screen_lines(std::string(80, ' '), 25);
const std::string good_attr = screen_lines(std::string(160, '7'), 25);

INSTANTIATE_TEST_SUITE_P(
    Icon, IconRefusals,
    ::testing::Values(
        Refusal{"no_output", good_text, good_attr, "", 2, "usage:"},
        Refusal{"size_without_file", good_text, good_attr, "48", 2, "usage:"},
        Refusal{"size_too_small", good_text, good_attr, "2 /dev/null", 2, "size 2 is not 4..1024"},
        Refusal{"missing_text", "", good_attr, "48 /dev/null", 1, "cannot read"},
        Refusal{"short_line", screen_lines(std::string(79, ' '), 25), good_attr, "48 /dev/null", 1, "line 1"},
        Refusal{"long_line", screen_lines(std::string(81, ' '), 25), good_attr, "48 /dev/null", 1,
                "line 1 is too long"},
        Refusal{"too_few_lines", screen_lines(std::string(80, ' '), 24), good_attr, "48 /dev/null", 1, "line 25"},
        Refusal{"attribute_not_hex", good_text, "zz" + good_attr.substr(2), "48 /dev/null", 1,
                "attribute \"zz\" is not hexadecimal"},
        Refusal{"attribute_signed", good_text, "-1" + good_attr.substr(2), "48 /dev/null", 1,
                "attribute \"-1\" is not hexadecimal"},
        Refusal{"attribute_line_short", good_text, screen_lines(std::string(158, '7'), 25), "48 /dev/null", 1,
                "of the attributes is not 160 digits"},
        Refusal{"unwritable_output", good_text, good_attr, "48 /nonexistent/dir/i.png", 1, "cannot write"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The icons of the build: the title screen, whose top line is blank on its brown background.
TEST(Icon, BuiltIconsShowTheTitleScreen) {
  for (const Band band : {Band{48, 6, 36}, Band{128, 16, 96}, Band{256, 32, 192}}) {
    Icon icon;
    const std::string path = std::string(KOLVENTA_ICON_DIR) + "/icon-" + std::to_string(band.size) + ".png";
    ASSERT_TRUE(read_icon(path, icon)) << path;
    ASSERT_EQ(icon.width, band.size);
    EXPECT_EQ(icon.alpha(0, band.top - 1), 0) << path;
    EXPECT_EQ(icon.alpha(0, band.top), 255) << path;
    EXPECT_EQ(icon.rgb(0, band.top), brown) << path;
    EXPECT_EQ(icon.rgb(band.size - 1, band.top), brown) << path;
    EXPECT_EQ(icon.alpha(0, band.top + band.height), 0) << path;
  }
}

}  // namespace
