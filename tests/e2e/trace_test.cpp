// --trace FILE: every point of every run as a CSV line that agrees with the panel, appended, and a full disk that ends
// only the trace.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/run_screens.h"
#include "tests/support/headless_run.h"

namespace {

constexpr int tc = 532;  // the panels' centre column
const char* const header = "run,method,omega,h,p,tmax,step,t,x,y,r,error";

struct Row {
  std::vector<std::string> fields;
  long double value(size_t i) const { return std::strtold(fields[i].c_str(), nullptr); }
};

// The trace's lines after the header, split at the commas (12 fields each).
std::vector<Row> read_rows(const std::string& text, std::string& first_line) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, first_line);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    Row row;
    size_t start = 0;
    for (;;) {
      const size_t comma = line.find(',', start);
      row.fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Trace, AWholeRunOfEachMethodEndsOnThePanelsValues) {
  struct Case {
    run_e2e::RunSetup setup;
    int method;
    long double P;
    int extra;  // the panels of method 3 stand one line lower
  };
  const std::vector<Case> cases{
      {{'J', "", "", "", ""}, 1, 0, 0},
      {{'E', "", "", "", "100"}, 2, 0, 0},
      {{'S', "0.75", "", "", "60"}, 3, 0.75L, 11},
      {{'N', "", "2", "0.05", "30"}, 4, 0, 0},
      {{'T', "", "", "", "40"}, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    testsupport::TempDir dir;
    const std::string trace = dir.file("trace.csv");
    const testsupport::Run run =
        run_e2e::run_program(run_e2e::script_to_run(c.setup) + "snap:end Esc Esc T", {"--trace", trace});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "");
    std::string first;
    const std::vector<Row> rows = read_rows(testsupport::read_file(trace), first);
    EXPECT_EQ(first, header);
    const long double Omega = c.setup.Omega.empty() ? 1 : std::strtold(c.setup.Omega.c_str(), nullptr);
    const long double h = c.setup.h.empty() ? 0.1L : std::strtold(c.setup.h.c_str(), nullptr);
    const long double Tmax = c.setup.Tmax.empty() ? 500 : std::strtold(c.setup.Tmax.c_str(), nullptr);
    // Euler-Cauchy is the modification with P = 1/2.
    const run_e2e::RunResult expected = run_e2e::recompute_run(c.method, Omega, h, c.method == 2 ? 0.5L : c.P, Tmax);
    ASSERT_EQ(rows.size(), static_cast<size_t>(expected.steps) + 1) << "the start point and every step";
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      ASSERT_EQ(r.fields.size(), 12u) << "row " << i;
      ASSERT_EQ(r.fields[0], "1");
      ASSERT_EQ(r.fields[1], std::to_string(c.method));
      ASSERT_EQ(r.value(2), Omega);
      ASSERT_EQ(r.value(3), h);
      ASSERT_EQ(r.fields[4].empty(), c.method != 3);
      if (c.method == 3) { ASSERT_EQ(r.value(4), c.P); }
      ASSERT_EQ(r.value(5), Tmax);
      ASSERT_EQ(r.fields[6], std::to_string(i));
      for (size_t f = 7; f < 12; ++f) ASSERT_EQ(r.fields[f].size(), r.value(f) < 0 ? 27u : 26u) << r.fields[f];
    }
    const Row& last = rows.back();
    EXPECT_EQ(last.value(7), expected.t);
    EXPECT_EQ(last.value(8), expected.x);
    EXPECT_EQ(last.value(9), expected.y);
    const testsupport::Picture end = run_e2e::picture(run, "end");
    for (int i = 0; i < 5; ++i) {
      const std::string text = run_e2e::panel_text(last.value(static_cast<size_t>(7 + i)));
      EXPECT_TRUE(run_e2e::shows_text(end, tc - 8, 154 + c.extra + 11 * i, text, 0, 7)) << "line " << i << ": " << text;
    }
  }
}

TEST(Trace, RunsAreNumberedAndARunEndedWithEscEndsItsRowsThere) {
  testsupport::TempDir dir;
  const std::string trace = dir.write("trace.csv", std::string(header) + "\nkept,from,before\n");
  // A paced run left with Esc after 300 ms, then Start again from the menu: a whole run.
  const testsupport::Run run = testsupport::run_kolventa(
      run_e2e::script_to_run({'J', "", "", "", ""}) + "wait:300 Esc Enter snap:end Esc Esc T", {"--trace", trace});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  std::string first;
  const std::vector<Row> rows = read_rows(testsupport::read_file(trace), first);
  EXPECT_EQ(first, header) << "one header: the file is appended to";
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"kept", "from", "before"}));
  size_t first_run = 0, second_run = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::string& n = rows[i].fields[0];
    ASSERT_TRUE(n == "1" || n == "2") << n;
    const size_t step = n == "1" ? first_run++ : second_run++;
    ASSERT_EQ(rows[i].fields[6], std::to_string(step));
  }
  const long whole = run_e2e::recompute_run(1, 1, 0.1L, 0, 500).steps;
  EXPECT_GT(first_run, 20u);
  EXPECT_LT(first_run, static_cast<size_t>(whole)) << "the rows of the run left with Esc end there";
  EXPECT_EQ(second_run, static_cast<size_t>(whole) + 1);
}

TEST(Trace, AFullDiskEndsTheTraceWithOneLineAndTheProgramGoesOn) {
  const testsupport::Run run = run_e2e::run_program(
      run_e2e::script_to_run({'J', "", "", "", ""}) + "snap:end N Enter Enter Esc Enter snap:second Esc Esc T",
      {"--trace", "/dev/full"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(run.stderr_text,
            "kolventa: the trace /dev/full cannot be written (No space left on device); it ends here\n");
  const testsupport::Picture end = run_e2e::picture(run, "end");
  const testsupport::Picture second = run_e2e::picture(run, "second");
  EXPECT_TRUE(
      run_e2e::shows_text(end, tc - 8, 154, run_e2e::panel_text(run_e2e::recompute_run(1, 1, 0.1L, 0, 500).t), 0, 7));
  EXPECT_EQ(end.pixels, second.pixels) << "the next run is the same";
}

TEST(Trace, AFileThatCannotBeOpenedIsRefusedAtTheStart) {
  const testsupport::Run run = testsupport::run_kolventa("Esc", {"--trace", "/kolventa-no-such-dir/t.csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderr_text.find("cannot open the trace /kolventa-no-such-dir/t.csv"), std::string::npos)
      << run.stderr_text;
}

// The program started headless and unpaced on `keys` with `--trace trace`, not waited for.
pid_t start_traced(const testsupport::TempDir& dir, const std::string& keys, const std::string& trace) {
  const std::string keys_path = dir.write("keys", keys);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(KOLVENTA_BIN, KOLVENTA_BIN, "--headless", "--keys", keys_path.c_str(), "--snap-dir", dir.path().c_str(),
            "--pace", "0", "--trace", trace.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// A trace into a pipe whose reader has stopped reading fills the pipe and holds the trace's writers; an
// ending signal that comes then still ends the program, with 128 + 15, rather than never.
TEST(Trace, SigtermEndsTheProgramWhileAStalledPipeHoldsTheTrace) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("trace");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // there, and never reading
  ASSERT_GE(reader, 0);
  // The trapezoidal rule's 5000 steps make far more text than a pipe holds.
  const pid_t pid = start_traced(dir, run_e2e::script_to_run({'T', "", "", "", ""}) + "Esc Esc T", fifo);
  ASSERT_GE(pid, 0);
  // Held once it sleeps with the pipe full (a bounded look, never an end to the test).
  int status = 0;
  pid_t ended = 0;
  for (int look = 0; look < 2500 && testsupport::process_state(pid) != 'S' && ended == 0; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ended = ::waitpid(pid, &status, WNOHANG);
  }
  ASSERT_EQ(ended, 0) << "the program ended without being held";
  ::kill(pid, SIGTERM);
  const bool ended_by_itself = testsupport::reap_child(pid, status);
  ::close(reader);
  EXPECT_TRUE(ended_by_itself) << "SIGTERM did not end the program";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

// Success when `text` is the header and then whole rows of run 1, steps 0, 1, 2, ... with none left out, the
// last one ended by its newline.
::testing::AssertionResult whole_rows_of_one_run(const std::string& text) {
  if (text.empty() || text.back() != '\n')
    return ::testing::AssertionFailure() << "the trace ends inside a row: ..."
                                         << text.substr(text.size() > 80 ? text.size() - 80 : 0);
  std::string first;
  const std::vector<Row> rows = read_rows(text, first);
  if (first != header) return ::testing::AssertionFailure() << "first line " << first;
  if (rows.empty()) return ::testing::AssertionFailure() << "no rows";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (row.fields.size() != 12 || row.fields[0] != "1" || row.fields[6] != std::to_string(i) || row.fields[11].empty())
      return ::testing::AssertionFailure()
             << "row " << i << " of " << rows.size() << " has " << row.fields.size() << " fields, run " << row.fields[0]
             << ", step " << (row.fields.size() > 6 ? row.fields[6] : "?");
  }
  return ::testing::AssertionSuccess() << rows.size() << " rows";
}

// An ending signal in the middle of a long unpaced run: the program ends (SIGINT after its break box), and the trace
// holds every row made up to the last one, whole, rather than what its writers had written so far. Into a file;
// and into a pipe whose reader reads only once the signal has come, so that the signal finds the writers held
// in the middle of a row.
TEST(Trace, AnEndingSignalMidRunLeavesEveryRowMadeWhole) {
  struct Case {
    const char* name;
    int sig;
    bool pipe;
    int status;  // 128 + the signal; SIGINT's break box waits for a key (the script's Esc), then 0
  };
  for (const Case& c :
       {Case{"SIGTERM, a file", SIGTERM, false, 128 + SIGTERM}, Case{"SIGHUP, a file", SIGHUP, false, 128 + SIGHUP},
        Case{"SIGINT, a file", SIGINT, false, 0}, Case{"SIGTERM, a pipe read late", SIGTERM, true, 128 + SIGTERM}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string trace = dir.file("trace.csv");
    int reader = -1;
    if (c.pipe) {
      ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
      reader = ::open(trace.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
    }
    // The trapezoidal rule with h 0.0001 to Tmax 9999: 1e8 steps, far more than the test waits for.
    const pid_t pid = start_traced(dir, run_e2e::script_to_run({'T', "", "", "0.0001", "9999"}) + "Esc Esc T", trace);
    ASSERT_GE(pid, 0);
    // Until rows have been written (the file has grown past 1 MB) or the pipe is full and holds the program.
    int status = 0;
    pid_t ended = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      struct stat info {};
      const bool far_enough = c.pipe ? testsupport::process_state(pid) == 'S'
                                     : ::stat(trace.c_str(), &info) == 0 && info.st_size > (1 << 20);
      ended = ::waitpid(pid, &status, WNOHANG);
      if (far_enough || ended != 0 || std::chrono::steady_clock::now() > bound) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(ended, 0) << "the run ended before the signal";
    ASSERT_EQ(::kill(pid, c.sig), 0);
    std::string text;
    if (c.pipe) {
      // Read only once the program has had the time to act on the signal (or has ended), then everything up to
      // the end of the file (the program's end closes it), within a bound.
      for (int look = 0; look < 150 && ended == 0; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ended = ::waitpid(pid, &status, WNOHANG);
      }
      ::fcntl(reader, F_SETFL, 0);
      pollfd p{reader, POLLIN, 0};
      char buffer[65536];
      while (::poll(&p, 1, 30000) > 0) {
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
      }
      ::close(reader);
    }
    if (ended == 0) { ASSERT_TRUE(testsupport::reap_child(pid, status)) << "the signal did not end the program"; }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
    if (!c.pipe) text = testsupport::read_file(trace);
    EXPECT_TRUE(whole_rows_of_one_run(text));
  }
}

}  // namespace
