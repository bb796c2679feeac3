// What the browser workbench asks of the device, answered in JSON (the
// shapes are in docs/UI.md). The HTTP server calls it one request at a time;
// the program's side (tolvis/cli/ui_workbench.*) answers from the device
// session.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tolvis::ui {

using Json = nlohmann::ordered_json;

// A request the workbench cannot answer as asked (an unknown menu, an edit
// of nothing): the message says why; the server answers 400.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A running method's way to the page: each dialog shown there, the answer
// awaited there.
class DialogChannel {
 public:
  virtual ~DialogChannel() = default;
  // Shows {"kind": "message" | "select" | "entry" | "delay", "prompt",
  // "options", "value", "seconds"} and waits for {"kind": "ok" | "chosen" |
  // "entered" | "cancelled" | "aborted", "option", "text"}. A delay is
  // answered ok when its time is over.
  virtual Json ask(const Json& dialog) = 0;
  // The page is gone (no event stream for a while) or the server ends: the
  // method must take its abort path.
  virtual bool abandoned() = 0;
};

class Workbench {
 public:
  virtual ~Workbench() = default;
  // Who the device is, its status (command 48) and lock, the root menu,
  // the language.
  virtual Json device() = 0;
  // One menu level: sub-menus, methods, and variables with their values,
  // each read when first shown.
  virtual Json menu(const std::string& name) = 0;
  // A variable or every variable of a menu read again from the device.
  virtual Json refresh(const std::string& name) = 0;
  // What sending the edits ({"edits": [{"name", "text"}]}) would do, each
  // value checked by the session; nothing is sent.
  virtual Json review(const Json& edits) = 0;
  // Sends the values of the review of that id, then tells what the device
  // holds afterwards.
  virtual Json send(const std::string& review_id) = 0;
  // The values the header shows live (PV, status), read again.
  virtual Json live() = 0;
  // Runs the method to its end, its dialogs through `channel`; returns
  // {"end": "completed" | "aborted" | "refused" | "failed" | "interrupted",
  // "reason", "abort_path_failure"}.
  virtual Json run_method(const std::string& name, DialogChannel& channel) = 0;
  // The parameter report (as `tolvis report` writes it): one HTML page.
  virtual std::string report() = 0;

  // The configuration as `tolvis upload`, `compare` and `download` handle
  // it (docs/UI.md "Configuration"). A file comes as {"name", "text"}.
  // The device's configuration read now, as a dataset file's text.
  virtual Json upload_configuration() { throw RequestError("this workbench has no configuration"); }
  // The configuration values that differ between the device and the file.
  virtual Json compare_configuration(const Json& /*file*/) { throw RequestError("this workbench has no configuration"); }
  // What downloading the file would send (each value: device now, file);
  // nothing is sent.
  virtual Json review_download(const Json& /*file*/) { throw RequestError("this workbench has no configuration"); }
  // Downloads the values of that review inside the download hooks, then
  // tells what the device holds.
  virtual Json send_download(const std::string& /*review_id*/) {
    throw RequestError("this workbench has no configuration");
  }

  // The live trend of the trend menu's variables: one more sample read
  // (each command once) and kept, `resumed` after a time nobody watched
  // (nothing was read then); the kept samples of a window of seconds up to
  // sample `until` (0: the newest) with the series and range lines; those
  // samples written as "csv" or "svg".
  virtual Json trend_sample(bool /*resumed*/) { throw RequestError("this workbench has no trend"); }
  virtual Json trend(double /*window_s*/, std::uint64_t /*until*/) { throw RequestError("this workbench has no trend"); }
  virtual std::string trend_export(const std::string& /*format*/, double /*window_s*/, std::uint64_t /*until*/) {
    throw RequestError("this workbench has no trend");
  }
};

}  // namespace tolvis::ui
