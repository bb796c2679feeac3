// What the program needs of the operating system beyond the standard
// library, one implementation for POSIX systems and one for Windows behind
// each function: replacing files whole, writing where `-o` points, locking
// a file between processes, the time of day in UTC, terminals; and the
// signals that interrupt the program (interrupts.h).
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/system/interrupts.h"

namespace platform::system {

// How replace_file writes its new file.
struct Replacement {
  // The new file's name beside `file`; empty: a fresh name for each call.
  // A fixed name is for a writer that a lock keeps alone (the simulator's
  // state file): a writer killed between writing and renaming then leaves
  // that one file, which the next writer overwrites or removes.
  std::filesystem::path temporary;
  // Called between the new file being on the disk and the rename; tests
  // stop a writer there.
  std::function<void()> before_rename;
};

// Writes `text` to a new file beside `file`, makes sure it is on the disk,
// and renames it over `file`: readers see the old file or the new one,
// never a part. A replaced file keeps its permissions; a new one is
// readable by all (it holds nothing secret). On POSIX systems Ctrl-C,
// SIGTERM, SIGHUP and SIGQUIT wait until the rename is done, so that a
// signal leaves no half-done replacement behind. Throws std::runtime_error
// saying which step failed and why; `file` is then as it was.
void replace_file(const std::filesystem::path& file, std::string_view text, const Replacement& how = {});

// The failure of write_output: the message names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `text` where a user's `-o PATH` points, as a shell's `>` would but
// never leaving a half-written file: "-" is `standard_output`; a symlink is
// followed and its target written; a regular file (or a new name) is
// replaced whole (replace_file); a character device or a FIFO is written
// into, never replaced (/dev/null, /dev/tty, a pipe someone reads). A
// directory, a block device or a socket is refused. Throws OutputError,
// also when the writing fails (/dev/full: no space left).
void write_output(const std::string& path, std::string_view text, std::ostream& standard_output);

// A device's state file (or any file) that another holder keeps locked.
class LockBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exclusive lock on `file`, held while the object lives: no other
// process, and no other FileLock of this process, holds it at the same
// time (POSIX: flock, which belongs to the open file; Windows: LockFileEx).
// The file is created when missing and never removed: removing it would
// let one writer lock the old file and another a new one of the same name.
class FileLock {
 public:
  // Waits up to `timeout` (zero: one try) for another holder to let go;
  // throws LockBusy when it does not, std::runtime_error when the file
  // cannot be opened.
  FileLock(const std::filesystem::path& file, std::chrono::milliseconds timeout);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// What is wrong with a secret's file (a key, a password hash) that other
// users may read or write: "may be read or written by other users (mode
// 644); chmod 600 it", or "cannot be read"; empty when only its owner has
// it. Windows has no such mode bits: there the file's access list is the
// user's to keep, and this says nothing.
std::string open_to_other_users(const std::string& path);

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

}  // namespace platform::system
