#include "platform/system/interrupts.h"

#include <csignal>
#include <cstring>
#include <iterator>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform::system {

namespace {

#if defined(_WIN32)
constexpr int caught[] = {SIGINT, SIGTERM};
void (*previous_windows[std::size(caught)])(int);
#else
constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction previous[std::size(caught)];
#endif

}  // namespace

void InterruptCatcher::note(int number) {
  if (const char* message = holding_message_.load()) {
#if !defined(_WIN32)
    // A closed pipe is met again with each write on the way back: not worth
    // a word, and a word to a closed standard error would only meet it again.
    if (number != SIGPIPE) {
      const auto written = ::write(STDERR_FILENO, message, std::strlen(message));
      static_cast<void>(written);  // nothing to be done about a closed standard error
    }
#else
    static_cast<void>(message);
#endif
    return;
  }
  int none = 0;
  const bool first = first_signal_.compare_exchange_strong(none, number);
#if !defined(_WIN32)
  // dup2 is safe in a handler; a read that starts after it meets the end.
  if (first && empty_input_ >= 0) ::dup2(empty_input_, STDIN_FILENO);
#else
  static_cast<void>(first);
#endif
  requested_.store(true);
#if defined(_WIN32)
  std::signal(number, note);  // Windows resets the handling with each signal
#endif
}

void InterruptCatcher::install(bool restart_reads) {
#if defined(_WIN32)
  static_cast<void>(restart_reads);
  for (std::size_t i = 0; i < std::size(caught); ++i) previous_windows[i] = std::signal(caught[i], note);
#else
  struct sigaction action {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART a read waiting on the terminal returns at once.
  action.sa_flags = restart_reads ? SA_RESTART : 0;
  for (std::size_t i = 0; i < std::size(caught); ++i)
    ::sigaction(caught[i], &action, restart_reads ? nullptr : &previous[i]);
#endif
}

InterruptCatcher::InterruptCatcher(Input input) {
  holding_message_.store(nullptr);
  first_signal_.store(0);
  requested_.store(false);
#if !defined(_WIN32)
  if (input == Input::ended) {
    kept_input_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    empty_input_ = kept_input_ < 0 ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
#else
  static_cast<void>(input);
#endif
  install(false);
}

void InterruptCatcher::give_input_back() {
#if !defined(_WIN32)
  if (kept_input_ < 0) return;
  if (first_signal_.load() != 0) ::dup2(kept_input_, STDIN_FILENO);
  ::close(kept_input_);
  if (empty_input_ >= 0) ::close(empty_input_);
  kept_input_ = empty_input_ = -1;
#endif
}

InterruptCatcher::~InterruptCatcher() {
#if defined(_WIN32)
  for (std::size_t i = 0; i < std::size(caught); ++i)
    std::signal(caught[i], previous_windows[i] == SIG_ERR ? SIG_DFL : previous_windows[i]);
#else
  for (std::size_t i = 0; i < std::size(caught); ++i) ::sigaction(caught[i], &previous[i], nullptr);
#endif
  holding_message_.store(nullptr);
  give_input_back();
}

void InterruptCatcher::hold_on(const char* message) {
  holding_message_.store(message);
  install(true);
  give_input_back();
}

std::string InterruptCatcher::signal_name() {
  switch (signal()) {
    case 0: return "";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#if !defined(_WIN32)
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
#endif
    default: return "signal " + std::to_string(signal());
  }
}

bool InterruptCatcher::user_still_there() { return signal() == SIGINT; }

}  // namespace platform::system
