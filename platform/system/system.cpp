#include "platform/system/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::system {

namespace {

std::string error_text(int number) { return std::strerror(number); }

// A name beside `file` that no other writer picks.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
  static std::random_device entropy;
  static std::mt19937_64 numbers(entropy());
  auto name = file;
  name += ".new-" + std::to_string(numbers() % 1000000000u);
  return name;
}

}  // namespace

void replace_file(const std::filesystem::path& file, std::string_view text) {
  const auto temporary = temporary_beside(file);
  const auto fail = [&](const char* step, int number) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error(std::string(step) + " failed: " + error_text(number));
  };
#if defined(_WIN32)
  FILE* out = _wfopen(temporary.c_str(), L"wbx");
  if (!out) fail("creating the new file", errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
  const int write_error = errno;
  const bool synced = written && _commit(_fileno(out)) == 0;
  const int sync_error = errno;
  if (std::fclose(out) != 0 && written && synced) fail("closing the new file", errno);
  if (!written) fail("writing", write_error);
  if (!synced) fail("saving to the disk", sync_error);
#else
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail("creating the new file", errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int number = n < 0 ? errno : EIO;
      ::close(fd);
      fail("writing", number);
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, 0644);  // whatever the umask made of it
  if (::fsync(fd) != 0) {
    const int number = errno;
    ::close(fd);
    fail("saving to the disk", number);
  }
  if (::close(fd) != 0) fail("closing the new file", errno);
#endif
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("replacing the file failed: " + error.message());
  }
}

std::tm utc_time(std::time_t when) {
  std::tm parts{};
#if defined(_WIN32)
  gmtime_s(&parts, &when);
#else
  gmtime_r(&when, &parts);
#endif
  return parts;
}

void prepare_console() {
#if defined(_WIN32)
  SetConsoleOutputCP(CP_UTF8);
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE console = GetStdHandle(which);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
#endif
}

bool is_terminal(Stream stream) {
#if defined(_WIN32)
  const int fd = stream == Stream::input ? 0 : stream == Stream::output ? 1 : 2;
  return _isatty(fd) != 0;
#else
  const int fd = stream == Stream::input ? STDIN_FILENO : stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
  return ::isatty(fd) != 0;
#endif
}

bool input_ready(std::chrono::milliseconds timeout) {
  // What std::cin holds already is ready too.
  if (std::cin.rdbuf()->in_avail() > 0) return true;
#if defined(_WIN32)
  // A console's input handle is signalled while events wait; key releases
  // and mouse moves are events too, so a false wake-up only ends the wait
  // early, and the read then waits for the line.
  return WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
#else
  pollfd in{STDIN_FILENO, POLLIN, 0};
  return ::poll(&in, 1, static_cast<int>(timeout.count())) > 0;
#endif
}

void InterruptCatcher::note(int) { requested_.store(true); }

InterruptCatcher::InterruptCatcher()
    : previous_interrupt_(std::signal(SIGINT, note)), previous_terminate_(std::signal(SIGTERM, note)) {
  requested_.store(false);
}

InterruptCatcher::~InterruptCatcher() {
  std::signal(SIGINT, previous_interrupt_ == SIG_ERR ? SIG_DFL : previous_interrupt_);
  std::signal(SIGTERM, previous_terminate_ == SIG_ERR ? SIG_DFL : previous_terminate_);
}

}  // namespace platform::system
