#include "platform/system/system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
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

#if !defined(_WIN32)
namespace {

// Writes all of `text` to `fd`, again after an interruption; 0, or the
// error that stopped it (EIO for a write that took nothing).
int write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The signals that end a program by default wait while a file is being
// replaced, and come when it is done: a Ctrl-C leaves the old file or the
// new one, and no new file beside it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace
#endif

void replace_file(const std::filesystem::path& file, std::string_view text, const Replacement& how) {
  const bool fixed_name = !how.temporary.empty();
  const auto temporary = fixed_name ? how.temporary : temporary_beside(file);
#if !defined(_WIN32)
  const SignalsHeld held;
#endif
  const auto fail = [&](const char* step, int number) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error(std::string(step) + " failed: " + error_text(number));
  };
#if defined(_WIN32)
  if (fixed_name) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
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
  // A file replaced keeps who may read it; a new one is readable by all.
  mode_t mode = 0644;
  struct stat existing {};
  if (::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  // A fixed name may be left over from a writer that was killed: taken over.
  const int create = fixed_name ? O_CREAT | O_TRUNC | O_NOFOLLOW : O_CREAT | O_EXCL;
  const int fd = ::open(temporary.c_str(), O_WRONLY | create | O_CLOEXEC, 0600);
  if (fd < 0) fail("creating the new file", errno);
  if (const int number = write_all(fd, text)) {
    ::close(fd);
    fail("writing", number);
  }
  ::fchmod(fd, mode);  // whatever the umask made of it
  if (::fsync(fd) != 0) {
    const int number = errno;
    ::close(fd);
    fail("saving to the disk", number);
  }
  if (::close(fd) != 0) fail("closing the new file", errno);
#endif
  if (how.before_rename) how.before_rename();
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("replacing the file failed: " + error.message());
  }
}

namespace {

// What a path names once its symlinks are followed (a chain of them as
// well, as far as the system itself would follow one); the target need not
// exist.
std::filesystem::path followed(std::filesystem::path path) {
  namespace fs = std::filesystem;
  constexpr int most_links = 40;  // as Linux's ELOOP
  for (int links = 0; links < most_links; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)) || error) return path;
    const auto target = fs::read_symlink(path, error);
    if (error) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  throw OutputError("cannot write " + path.string() + ": too many symbolic links");
}

// Replaces a regular file whole (or makes a new one).
void replace_output(const std::filesystem::path& path, const std::string& shown, std::string_view text) {
  try {
    replace_file(path, text);
  } catch (const std::runtime_error& e) {
    throw OutputError("cannot write " + shown + ": " + e.what());
  }
}

#if !defined(_WIN32)
// Writes into what is there (a character device, a FIFO) without creating
// or truncating anything.
// `shown` names it in a failure.
void write_into(const std::filesystem::path& path, const std::string& shown, std::string_view text) {
  const auto fail = [&](int number) { throw OutputError("cannot write " + shown + ": " + error_text(number)); };
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail(errno);
  if (const int number = write_all(fd, text)) {
    ::close(fd);
    fail(number);
  }
  if (::close(fd) != 0) fail(errno);
}
#endif

}  // namespace

void write_output(const std::string& path, std::string_view text, std::ostream& standard_output) {
  namespace fs = std::filesystem;
  if (path == "-") {
    standard_output.write(text.data(), static_cast<std::streamsize>(text.size()));
    standard_output.flush();
    if (!standard_output) throw OutputError("cannot write to the standard output (disk full or pipe closed?)");
    return;
  }
  if (path.empty()) throw OutputError("cannot write a file without a name");
  const auto target = followed(fs::path(path));
  const auto shown = target == fs::path(path) ? path : path + " (" + target.string() + ")";
  std::error_code error;
  const auto type = fs::status(target, error).type();
  if (error && type != fs::file_type::not_found) throw OutputError("cannot write " + shown + ": " + error.message());
  switch (type) {
    case fs::file_type::not_found:
    case fs::file_type::regular: replace_output(target, shown, text); return;
    case fs::file_type::directory: throw OutputError("cannot write " + shown + ": it is a directory");
#if !defined(_WIN32)
    case fs::file_type::character:
    case fs::file_type::fifo: write_into(target, shown, text); return;
#endif
    default: break;
  }
#if defined(_WIN32)
  throw OutputError("cannot write " + shown + ": it is no regular file");
#else
  throw OutputError("cannot write " + shown + ": it is no regular file, character device or FIFO");
#endif
}

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Another holder's turn is short (one exchange with the device): looked
  // at often first, then less often.
  std::chrono::milliseconds pause = 1ms;
  const auto wait_or_give_up = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
    return true;
  };
#if defined(_WIN32)
  const HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::runtime_error("opening the lock file " + file.string() + " failed: Windows error " +
                             std::to_string(GetLastError()));
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) break;
    const DWORD number = GetLastError();
    if (number != ERROR_LOCK_VIOLATION && number != ERROR_IO_PENDING) {
      CloseHandle(handle);
      throw std::runtime_error("locking " + file.string() + " failed: Windows error " + std::to_string(number));
    }
    if (!wait_or_give_up()) {
      CloseHandle(handle);
      throw LockBusy(file.string() + " is locked by another user of it");
    }
  }
  handle_ = handle;
#else
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Another user's lock file: flock needs no right to write.
  if (fd_ < 0 && errno == EACCES) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("opening the lock file " + file.string() + " failed: " + error_text(errno));
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int number = errno;
    if (number == EINTR) continue;
    if (number != EWOULDBLOCK || !wait_or_give_up()) {
      ::close(fd_);
      if (number != EWOULDBLOCK)
        throw std::runtime_error("locking " + file.string() + " failed: " + error_text(number));
      throw LockBusy(file.string() + " is locked by another user of it");
    }
  }
#endif
}

FileLock::~FileLock() {
#if defined(_WIN32)
  OVERLAPPED whole{};
  UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &whole);
  CloseHandle(static_cast<HANDLE>(handle_));
#else
  ::close(fd_);  // lets go of the lock
#endif
}

std::string open_to_other_users(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return {};
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "cannot be read";
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 0777));
  return std::string("may be read or written by other users (mode ") + mode + "); chmod 600 it";
#endif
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

}  // namespace platform::system
