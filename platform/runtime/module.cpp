// What loading checks alike on every system.
#include "platform/runtime/module.h"

#include "platform/runtime/result.h"

namespace platform::runtime {

// fs::status follows symbolic links, so a link to a regular file passes. A missing file, a folder,
// a pipe or a device fails here, before any header is read.
std::uintmax_t regular_file_size(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  const auto refuse = [&](const std::string& why) {
    raise(CO_E_DLLNOTFOUND, "LoadServer", "cannot load " + file.string() + ": " + why);
  };
  std::error_code error;
  const auto status = fs::status(file, error);
  if (error || !fs::exists(status)) refuse("no such file");
  if (!fs::is_regular_file(status)) refuse("not a regular file");
  // An error from file_size becomes the reason given in the failure.
  const auto size = fs::file_size(file, error);
  if (error) refuse(error.message());
  return size;
}

}  // namespace platform::runtime
