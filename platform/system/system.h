// What the program needs of the operating system beyond the standard
// library, one implementation for POSIX systems and one for Windows behind
// each function: replacing files whole, the time of day in UTC, terminals,
// and Ctrl-C.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace platform::system {

// Writes `text` to a new file beside `file`, makes sure it is on the disk,
// and renames it over `file`: readers see the old file or the new one,
// never a part. The new file is readable by all (it holds nothing secret).
// Throws std::runtime_error saying which step failed and why; `file` is
// then as it was.
void replace_file(const std::filesystem::path& file, std::string_view text);

// `when` broken down in UTC.
std::tm utc_time(std::time_t when);

// Makes a Windows console show what the program writes as it is meant:
// UTF-8 text (units, German and French texts) and the escape sequences of
// the progress line. Nothing to do elsewhere.
void prepare_console();

enum class Stream { input, output, error };
bool is_terminal(Stream stream);
// Whether a line or key is waiting on the standard input within `timeout`
// (the input a terminal, std::cin's buffer looked at first).
bool input_ready(std::chrono::milliseconds timeout);

// While one lives, Ctrl-C (and a request to terminate) is noted instead of
// ending the program; the previous handling comes back when it goes.
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Stays set after the catcher goes, until the next one is made.
  static bool requested() { return requested_.load(); }
  static const std::atomic<bool>& flag() { return requested_; }

 private:
  static void note(int);
  static inline std::atomic<bool> requested_{false};
  void (*previous_interrupt_)(int);
  void (*previous_terminate_)(int);
};

}  // namespace platform::system
