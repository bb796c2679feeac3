// Writing a dataset to the device, inside the device's own download hooks:
//
//   __NDQ__init_download   reads the device's lock; when the device is
//                          write-protected its verdict __NDQ__abort_process
//                          is 1 and nothing is written;
//   __NDQ__pre_download    keeps the lock value and releases the lock;
//   ...the writes...
//   __NDQ__post_download   puts the kept lock value back.
//
// Once the pre-download hook has run, the post-download hook runs whatever
// happens to the writes (a refusal, a silent device, an interruption), so
// that the device is never left with its lock released.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolvis/config/dataset.h"
#include "tolvis/session/device_session.h"

namespace tolvis::config {

inline constexpr const char* init_download_hook = "__NDQ__init_download";
inline constexpr const char* pre_download_hook = "__NDQ__pre_download";
inline constexpr const char* post_download_hook = "__NDQ__post_download";
inline constexpr const char* download_verdict = "__NDQ__abort_process";
// The lock value as the init hook reads it, and as the pre-download hook
// keeps it for the post-download hook.
inline constexpr const char* lock_read_variable = "security_locking_DIAGNOSTIC";
inline constexpr const char* lock_backup_variable = "security_locking_BACKUP";
// The device's lock register itself, which a user writes to put a lock back.
inline constexpr const char* lock_register = "security_locking";
// The value the pre-download hook writes to release the lock, as the
// device's manual gives it (a test holds it equal to the server's).
inline constexpr std::uint32_t lock_released = 367;

struct DownloadOptions {
  bool all = false;  // write every configuration variable, not only those that differ
  // Asked before each write; true stops the writes (the post-download hook
  // still runs). Ctrl-C sets it in the program.
  std::function<bool()> interrupted;
  // Runs a download hook; unset: the session's method runner, with no user
  // to ask (a hook has no dialogs).
  std::function<void(tolvis::session::DeviceSession&, const std::string& hook)> run_hook;
};

struct WriteOutcome {
  enum class Kind {
    written,      // written and read back equal to the file
    refused,      // the device refused it; `detail` is its response text
    failed,       // the exchange failed (no answer, ...); `detail` says how
    differs,      // written, but the device holds another value; `detail` is it
    not_written,  // interrupted, or stopped after a failure, before its turn
    unknown,      // sent, no readable answer, and not read back either; `detail` says why
  };
  std::string name;
  Kind kind = Kind::written;
  std::string detail;
};

struct DownloadReport {
  // The device's verdict text when the init hook stopped the download.
  std::optional<std::string> aborted;
  std::vector<WriteOutcome> writes;  // in the order written
  std::size_t unchanged = 0;         // equal on the device already, not written
  bool interrupted = false;
  // What went wrong outside the writes (a hook that failed).
  std::vector<std::string> failures;
  bool post_download_ran = false;

  // Everything written and read back equal to the file.
  bool ok() const;
};

// Checks the whole dataset against the model first (DatasetError, nothing
// sent), reads the device's values, then downloads as described above.
// Throws SessionError when the device cannot be read before anything is
// written; failures after the pre-download hook are in the report.
DownloadReport download(tolvis::session::DeviceSession& session, const Dataset& dataset,
                        const DownloadOptions& options = {});

}  // namespace tolvis::config
