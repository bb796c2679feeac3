// The real program under the real signals: `tolvis --device sim:FILE run
// sim_current` (or last_diag_meth, or a download) is sent SIGINT, SIGTERM,
// SIGHUP or has its output pipe closed at a set point of its dialog (when
// a prompt has appeared and the program waits for the next line), and FILE
// then shows the device as the method's abort path leaves it.
#include <gtest/gtest.h>

#if defined(__linux__)

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/settings.h"
#include "sim/transmitter.h"

namespace {

namespace fs = std::filesystem;
constexpr int wait_ms = 20000;  // the bound of every wait: far above a run's time

// The program with its standard input and output (standard error joined to
// it) on pipes.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      std::vector<char*> argv{const_cast<char*>(TOLVIS_PROGRAM)};
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(TOLVIS_PROGRAM, argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Program() {
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Reads until `text` has appeared `count` times in all the output so far;
  // false when the output ends or the wait's bound passes first.
  bool wait_for(const std::string& text, int count = 1) {
    for (;;) {
      int seen = 0;
      for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++seen;
      if (seen >= count) return true;
      if (!read_some()) return false;
    }
  }
  void type(const std::string& line) {
    const auto written = ::write(input_, (line + "\n").data(), line.size() + 1);
    EXPECT_EQ(written, static_cast<ssize_t>(line.size() + 1));
  }
  void send(int signal) { ::kill(pid_, signal); }
  void close_output() {
    ::close(output_);
    output_ = -1;
  }
  // The exit code (128 + the signal for a program that a signal ended);
  // -1 when it did not end within the bound. Waits through a process file
  // descriptor, so that the wait is bounded without a sleep.
  int exit_code() {
    while (output_ >= 0 && read_some()) {
    }
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (process >= 0) {
      pollfd ended{process, POLLIN, 0};
      ::poll(&ended, 1, wait_ms);
      ::close(process);
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string output;

 private:
  bool read_some() {
    if (output_ < 0) return false;
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, wait_ms) <= 0) return false;
    char buffer[4096];
    const auto n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  bool exited_ = false;
};

class SignalledProgram : public ::testing::Test {
 protected:
  SignalledProgram() {
    fs::remove_all(folder);
    fs::create_directories(folder);
    sim::Transmitter transmitter;
    transmitter.state().lock_value = lock;
    transmitter.state().last_diagnostic = 5;
    sim::save_state(transmitter, file);
  }
  ~SignalledProgram() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  sim::DeviceState stored() const {
    sim::Transmitter reader;
    EXPECT_TRUE(sim::load_state(reader, file));
    return reader.state();
  }
  // sim_current with 15 mA entered and its next prompt shown: the loop
  // current is fixed by simulation and the program waits for a line.
  void simulating(Program& program) {
    ASSERT_TRUE(program.wait_for("> ")) << program.output;
    program.type("15");
    ASSERT_TRUE(program.wait_for("> ", 2)) << program.output;
    const auto state = stored();
    ASSERT_EQ(state.simulation_on, 1);
    ASSERT_EQ(state.simulation_current_ma, 15.0f);
  }

  static constexpr std::uint16_t lock = 1234;
  fs::path folder = fs::temp_directory_path() / ("tolvis-signals-" + std::to_string(::getpid()));
  fs::path file = folder / "device.json";
  std::string device = "sim:" + file.string();
};

struct SignalCase {
  int signal;
  const char* name;
};

class SignalDuringAMethod : public SignalledProgram, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringAMethod, RunsTheAbortPathAndSaysSo) {
  const auto& signal = GetParam();
  Program program({"--device", device, "run", "sim_current"});
  simulating(program);
  program.send(signal.signal);
  EXPECT_EQ(program.exit_code(), 128 + signal.signal) << program.output;
  const auto state = stored();
  EXPECT_EQ(state.simulation_on, 0) << "simulation off: the loop current is free";
  EXPECT_FALSE(state.fixed_current_ma);
  EXPECT_EQ(state.lock_value, lock);
  EXPECT_NE(program.output.find(std::string("tolvis: method sim_current interrupted by ") + signal.name +
                                "; its abort path ran"),
            std::string::npos)
      << program.output;
}

INSTANTIATE_TEST_SUITE_P(Each, SignalDuringAMethod,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Whoever read the output went away: the next prompt meets a closed pipe.
TEST_F(SignalledProgram, AClosedOutputPipeDuringAMethodRunsItsAbortPath) {
  Program program({"--device", device, "run", "sim_current"});
  simulating(program);
  program.close_output();
  program.type("16");
  EXPECT_EQ(program.exit_code(), 128 + SIGPIPE);
  const auto state = stored();
  EXPECT_EQ(state.simulation_current_ma, 16.0f) << "the entry before the pipe was found closed was written";
  EXPECT_EQ(state.simulation_on, 0);
  EXPECT_EQ(state.lock_value, lock);
}

// After Ctrl-C the abort path's question is still asked; a second Ctrl-C
// while it waits is ignored with a word, and the answer then given counts.
TEST_F(SignalledProgram, ASecondCtrlCOnTheAbortPathIsIgnoredAndItsQuestionAnswered) {
  Program program({"--device", device, "run", "last_diag_meth"});
  ASSERT_TRUE(program.wait_for("> ")) << program.output;
  program.send(SIGINT);
  ASSERT_TRUE(program.wait_for("Reset value?")) << program.output;
  ASSERT_TRUE(program.wait_for("option number, or 'abort'> ")) << program.output;
  program.send(SIGINT);
  ASSERT_TRUE(program.wait_for("tolvis: ignored: the method's abort path runs to its end")) << program.output;
  program.type("0");
  EXPECT_EQ(program.exit_code(), 128 + SIGINT) << program.output;
  EXPECT_NE(program.output.find("interrupted by SIGINT; its abort path ran"), std::string::npos) << program.output;
}

// A download whose output nobody reads (`| head` gone) stops, and the lock
// stays as it was.
TEST_F(SignalledProgram, ADownloadIntoAClosedPipeLeavesTheLockAsItWas) {
  {
    Program upload({"--device", device, "upload", "-o", (folder / "a.json").string()});
    ASSERT_EQ(upload.exit_code(), 0) << upload.output;
  }
  {
    Program rename({"--device", device, "write", "tag=OTHER"});
    ASSERT_EQ(rename.exit_code(), 0) << rename.output;
  }
  Program program({"--device", device, "--trace", "download", (folder / "a.json").string()});
  program.close_output();
  EXPECT_EQ(program.exit_code(), 128 + SIGPIPE);
  EXPECT_EQ(stored().lock_value, lock);
}

}  // namespace

#endif
