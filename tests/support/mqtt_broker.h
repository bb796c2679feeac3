// What the tests of `collect` against a real broker share: a program run
// as a child with its output on a pipe, `serve --fleet` in-process on a
// free port, and a mosquitto of the test's own on a free loopback port with
// mosquitto_sub (an independent MQTT client) to read it. Every wait has a
// bound.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tolvis_run.h"
#include "tolvis/cli/tolvis.h"

namespace test_support {

using namespace std::chrono_literals;

inline std::string found(const char* program) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"})
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return std::string(dir) + program;
  return {};
}

inline std::uint16_t free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);
  return ntohs(a.sin_port);
}

// A program with its output (both streams) on a pipe; killed at the end.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  // Reads until `text` appeared or the output ended or `bound` passed;
  // whether it appeared.
  bool read_until(const std::string& text, std::chrono::milliseconds bound) {
    return read_until([&] { return output.find(text) != std::string::npos; }, bound);
  }
  // Reads until `done()` or the output ended or `bound` passed; whether done.
  bool read_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const auto n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        return false;
      }
      output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Waits (within the bound) for its end; its exit code, or -1.
  void send(int signal) { kill(pid_, signal); }
  int wait(std::chrono::milliseconds bound) {
    read_until(std::string(1, '\0'), bound);  // all output, until it closes
    // Its output closed: it is ending, and waitpid returns soon.
    int status = 0;
    if (!ended_ || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
};

// `serve --fleet SHAPE` in-process on a free port; stopped at the end.
struct Fleet {
  std::promise<std::pair<std::uint16_t, std::function<void()>>> started;
  std::function<void()> stopper;
  std::future<Outcome> served;
  std::uint16_t port = 0;
  explicit Fleet(const std::string& shape) {
    tolvis::cli::Environment environment;
    environment.serving = [this](std::uint16_t p, std::function<void()> stop) {
      started.set_value({p, std::move(stop)});
    };
    served = std::async(std::launch::async, [shape, environment] {
      return tolvis_run({"serve", "--fleet", shape, "--listen", "127.0.0.1:0"}, environment);
    });
  }
  // Whether it serves, within a bound.
  bool up() {
    auto future = started.get_future();
    if (future.wait_for(10s) != std::future_status::ready) return false;
    std::tie(port, stopper) = future.get();
    return true;
  }
  int stop() {
    if (stopper) std::exchange(stopper, nullptr)();
    return served.valid() ? served.get().code : -1;
  }
  ~Fleet() { stop(); }
};

// `serve --fleet SHAPE` as a program of its own, its gateways on free ports
// (not consecutive), each read from its line "gateway N on 127.0.0.1:PORT
// with ..."; ended at the end.
struct FleetProgram {
  Child process;
  std::vector<std::uint16_t> ports;
  explicit FleetProgram(const std::string& shape)
      : process({TOLVIS_PROGRAM, "serve", "--fleet", shape, "--listen", "127.0.0.1:0"}) {}
  // Whether it serves, within a bound.
  bool up() {
    if (!process.read_until("Ctrl-C ends", 10s)) return false;
    std::istringstream lines(process.output);
    const std::string on = " on 127.0.0.1:";
    for (std::string line; std::getline(lines, line);)
      if (const auto at = line.find(on); line.rfind("gateway ", 0) == 0 && at != std::string::npos)
        ports.push_back(static_cast<std::uint16_t>(std::stoul(line.substr(at + on.size()))));
    return !ports.empty();
  }
};

// A mosquitto of the test's own on a free loopback port, with its
// configuration in a folder of its own; started by start(), stopped at the end.
struct Broker {
  std::string program = found("mosquitto"), subscriber = found("mosquitto_sub"), publisher = found("mosquitto_pub");
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tolvis-collect-" + std::to_string(getpid()) + "-" + next_name());
  std::string port = std::to_string(free_port());
  std::unique_ptr<Child> process;

  bool installed() const { return !program.empty() && !subscriber.empty() && !publisher.empty(); }
  static std::string next_name() {
    static int count = 0;
    return std::to_string(++count);
  }
  // Whether it runs, within a bound.
  bool start() {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "mosquitto.conf") << "listener " << port << " 127.0.0.1\nallow_anonymous true\n";
    // Not verbose: a log line for every message would fill the pipe that
    // is read only while a test waits for the broker.
    process = std::make_unique<Child>(std::vector<std::string>{program, "-c", (dir / "mosquitto.conf").string()});
    return process->read_until("running", 10s);
  }
  // Stopped and started again on the same port, with nothing retained.
  bool restart() {
    process.reset();
    return start();
  }
  // What stays retained under `filter`: `count` messages, as topic and payload.
  std::map<std::string, std::string> retained(const std::string& filter, int count) const {
    Child sub({subscriber, "-h", "127.0.0.1", "-p", port, "-t", filter, "-v", "-C", std::to_string(count), "-W", "20"});
    EXPECT_EQ(sub.wait(25s), 0) << sub.output;
    std::map<std::string, std::string> found;
    std::istringstream lines(sub.output);
    for (std::string line; std::getline(lines, line);) {
      const auto space = line.find(' ');
      if (space != std::string::npos) found[line.substr(0, space)] = line.substr(space + 1);
    }
    return found;
  }
  // mosquitto_sub on `filter`, printing topic and payload of what comes,
  // returned once it is known to receive: a probe that mosquitto_pub
  // published came back through it. Null when none came within a bound.
  std::unique_ptr<Child> watch(const std::string& filter) const {
    const auto probe = "probe/" + next_name();
    auto sub = std::make_unique<Child>(
        std::vector<std::string>{subscriber, "-h", "127.0.0.1", "-p", port, "-t", filter, "-t", probe, "-v"});
    for (int tries = 0; tries < 50; ++tries) {
      Child pub({publisher, "-h", "127.0.0.1", "-p", port, "-t", probe, "-m", "here"});
      pub.wait(10s);
      if (sub->read_until(probe + " here\n", 200ms)) return sub;
    }
    return nullptr;
  }
  ~Broker() {
    process.reset();
    std::filesystem::remove_all(dir);
  }
};

#define NEED_BROKER(broker)                                                                       \
  if (!(broker).installed()) GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed"; \
  ASSERT_TRUE((broker).start()) << (broker).process->output

}  // namespace test_support
