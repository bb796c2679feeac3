#include "platform/runtime/result.h"

#include <utility>

namespace platform::runtime {

namespace {
thread_local std::optional<ErrorInfo> thread_error_info;
}

void raise(HResult hr, std::string source, std::string description) {
  throw host::Error(static_cast<std::uint32_t>(hr), std::move(source), std::move(description));
}

void set_error_info(ErrorInfo info) { thread_error_info = std::move(info); }

std::optional<ErrorInfo> take_error_info() { return std::exchange(thread_error_info, std::nullopt); }

void check(HResult hr, const std::string& source, const std::string& what_failed) {
  auto info = take_error_info();
  if (succeeded(hr)) return;
  if (info) raise(hr, std::move(info->source), std::move(info->description));
  raise(hr, source, what_failed);
}

}  // namespace platform::runtime
