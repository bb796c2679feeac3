// Settings of the simulated transmitter from text, as a user gives them on
// the command line ("write_protect=on", "response.1=8", "pressure=1.5 bar"),
// and its whole state kept in a file between runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/transmitter.h"

namespace sim {

// A setting that names nothing known or carries a value that does not fit;
// the message says which and what is expected.
class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Applies one setting NAME=VALUE to the device:
//   write_protect=on|off     the lock register: write protected, or released
//   pressure=VALUE UNIT      the pressure applied at the sensor, e.g. "1.5 bar", "-200 mbar"
//   response.N=CODE|off      command N answers with response code CODE (0..255) and no data
//   silent.N=on|off          command N is not answered; silent=on|off: no command is
//   checksum.N=bad|good      command N is answered with a corrupted check byte; checksum=bad: every command
//   comm_error=BITS|off      every request is answered with these communication error bits (e.g. 0x08)
//   polling_address=N        0..15; other than 0 fixes the loop current (multidrop)
//   request_preambles=N      the preambles the device asks a host for (command 0), 2..20
//   response_preambles=N     the preambles the device sends, 2..20
//   tag=TEXT                 the tag, up to 8 characters
//   universal_revision=N     5..7: answers as another maker's device (sim/pretence.h)
//   manufacturer=N           the pretended manufacturer, 0..255 (0..65535 from revision 7)
//   device_type=N            the pretended device type, likewise
// Throws SettingError; the device is unchanged then.
void apply_setting(Transmitter& device, std::string_view setting);
// All of them in order; stops at the first that does not fit.
void apply_settings(Transmitter& device, const std::vector<std::string>& settings);
// The list above, one setting a line, for a help text.
std::string settings_help();

// A state file that cannot be read or written; the message names the file
// and what is wrong.
class StateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The device's state and faults as JSON.
std::string state_to_json(const Transmitter& device);
// Replaces the device's state and faults by those in `json`; a key that is
// missing keeps the factory value, a key that is unknown or of the wrong
// kind is a StateFileError (the device unchanged then).
void state_from_json(Transmitter& device, std::string_view json);

// Reads the device's state from `file`; a file that does not exist leaves
// the device as it is and returns false. Throws StateFileError for a file
// that cannot be read or holds no valid state.
bool load_state(Transmitter& device, const std::filesystem::path& file);
// Writes the device's state to `file` atomically: a temporary file beside
// it, then renamed over it, so that a reader sees the old or the new state
// whole. Throws StateFileError.
void save_state(const Transmitter& device, const std::filesystem::path& file);

// The file that keeps a simulated device's state as a device's memory does.
// Each exchange holds an exclusive lock on FILE.lock, reads the state, lets
// the device act, and writes what changed before the answer goes back: an
// acknowledged write is kept at once, and programs that share the file
// take turns without losing an update. The state is written to FILE.new
// and renamed over FILE; signals that end the program wait for the rename
// (POSIX), and a FILE.new left by a killed program is removed by the next
// exchange.
class StateFile {
 public:
  struct Options {
    // How long an exchange waits while another program holds the file.
    std::chrono::milliseconds timeout{2000};
    // Tests: called between the new state on the disk and its rename.
    std::function<void()> before_rename;
  };
  explicit StateFile(std::filesystem::path file);
  StateFile(std::filesystem::path file, Options options);

  const std::filesystem::path& file() const { return file_; }

  // Under the lock: reads the state into `device` (a file that does not
  // exist leaves it as it is), runs `act`, and writes the state when it
  // changed or the file did not exist. Throws StateFileError: "device FILE
  // is busy" when another program holds the lock past the timeout (`act`
  // not run), a damaged file (`act` not run), a save that failed (what
  // `act` did is not kept: the device must not answer). What `act` throws
  // comes out as it is, nothing saved.
  void exchange(Transmitter& device, const std::function<void()>& act) const;

 private:
  std::filesystem::path file_;
  Options options_;
};

}  // namespace sim
