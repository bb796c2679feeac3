// The call recorder: every operation that a caller makes on a host object,
// in order, with its arguments and their value types.
//
// Off by default. Tests switch it on around one entry operation and assert
// the exact sequence of host calls that the server made.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/object.h"
#include "host/value.h"

namespace platform::hostlib {

// Whether the recorder is on: read on every host operation, so kept as a
// plain flag.
extern HOST_API bool recording_on;

struct RecordedCall {
  std::string object_class;     // "Variable"
  std::uint32_t object_serial;  // unique per object within the process
  std::string operation;        // "SetLabel", or "new" for a creation
  std::vector<host::Value> arguments;
};

class HOST_API Recorder {
 public:
  void start();  // clears what was recorded and switches recording on
  void stop();
  bool on() const { return recording_on; }
  void record(const host::Unknown& object, std::string_view operation, std::vector<host::Value> arguments);

  const std::vector<RecordedCall>& calls() const { return calls_; }

  // One line per call: "Variable#1.SetLabel(text:\"Date\")". Objects are
  // numbered per class in the order in which this recording first meets
  // them, so the lines do not depend on what ran before.
  std::vector<std::string> lines() const;
  // The same lines without object numbers: "Variable.SetLabel(...)".
  std::vector<std::string> lines_without_serials() const;

 private:
  std::vector<std::string> render(bool with_serials) const;

  std::vector<RecordedCall> calls_;
};

// The process-wide recorder that every host object reports to.
HOST_API Recorder& recorder();

// Switches the recorder on for one scope.
class RecordingScope {
 public:
  RecordingScope() { recorder().start(); }
  ~RecordingScope() { recorder().stop(); }
  RecordingScope(const RecordingScope&) = delete;
  RecordingScope& operator=(const RecordingScope&) = delete;
};

}  // namespace platform::hostlib
