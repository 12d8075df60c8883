// Tests of the trace's decimal form of 80-bit reals: printf's "%.20Le" text exactly, read back to the same value.
#include "solver/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "tests/support/headless_run.h"

namespace {

std::string fast(long double v) {
  char out[40];
  const size_t n = solver::real21_text(v, out);
  return std::string(out, n);
}

std::string reference(long double v) {
  char out[64];
  std::snprintf(out, sizeof out, "%.20Le", v);
  return out;
}

long double from_bits(uint64_t mantissa, int sign_exponent) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &mantissa, 8);
  bytes[8] = static_cast<unsigned char>(sign_exponent);
  bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

class RealText : public ::testing::Test {
 protected:
  // The table of powers is made when a trace opens.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(solver::open_trace(dir_.file("t.csv"), error)) << error;
  }
  void TearDown() override { solver::close_trace(); }
  testsupport::TempDir dir_;
};

TEST_F(RealText, IsPrintfsTextAndReadsBackToTheSameValue) {
  std::vector<long double> values{0.0L,
                                  -0.0L,
                                  1.0L,
                                  -1.0L,
                                  0.1L,
                                  2.5L,
                                  2.65L,
                                  500.0L,
                                  1e-5L,
                                  1e20L,
                                  1e21L,
                                  9.99999999999999999999e20L,
                                  123456789012345678901.0L,
                                  5e-324L,
                                  1e300L,
                                  -1e-300L,
                                  LDBL_MAX,
                                  LDBL_MIN,
                                  LDBL_TRUE_MIN,
                                  LDBL_EPSILON,
                                  HUGE_VALL,
                                  -HUGE_VALL};
  for (int q = -4950; q <= 4930; q += 7) values.push_back(std::pow(10.0L, static_cast<long double>(q)));
  for (int k = 0; k < 64; ++k) values.push_back(std::ldexp(1.0L, k) + 0.5L);  // ties of the last digit
  std::mt19937_64 random(20261224);
  for (int i = 0; i < 300000; ++i) {
    const uint64_t mantissa = random() | (1ull << 63);
    // Mostly the magnitudes of a run (t, x, y, radius, error, h, Omega), some of every other.
    const int exponent =
        i % 4 == 0 ? static_cast<int>(random() % 0x7FFE) + 1 : 16383 + static_cast<int>(random() % 160) - 100;
    values.push_back(from_bits(mantissa, exponent | (i % 3 == 0 ? 0x8000 : 0)));
  }
  for (long double& v : values) {
    const std::string text = fast(v);
    ASSERT_EQ(text, reference(v)) << "bits of " << reference(v);
    if (std::isfinite(v)) {
      const long double back = std::strtold(text.c_str(), nullptr);
      ASSERT_EQ(std::memcmp(&back, &v, 10), 0) << text;
    }
  }
  const std::string nan = fast(std::nanl(""));
  EXPECT_EQ(nan, reference(std::nanl("")));
}

// A write that fails in the middle of a run (here a terminal whose other side went away) ends the trace
// with one line on standard error at the next flush; the points after it are dropped without a word.
TEST(TraceFile, AWriteThatFailsMidRunEndsTheTraceWithOneLine) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string line = ::ptsname(master);
  std::string error;
  ASSERT_TRUE(solver::open_trace(line, error)) << error;
  ASSERT_TRUE(solver::trace_open());
  char header[128] = {};
  ASSERT_GT(::read(master, header, sizeof header - 1), 0);
  EXPECT_NE(std::string(header).find("run,method,omega"), std::string::npos);
  ::close(master);
  ::testing::internal::CaptureStderr();
  solver::trace_run_start(1, 1, 0.1L, 0, 500, 0, 1, 0);
  for (int i = 0; i < 10000; ++i) solver::trace_step(i * 0.1L, 1, 0);
  solver::flush_trace();
  EXPECT_FALSE(solver::trace_open());
  solver::trace_step(1, 1, 0);  // nothing more happens
  solver::flush_trace();
  solver::close_trace();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "kolventa: the trace " + line + " cannot be written (Input/output error); it ends here\n");
}

}  // namespace
