// --trace-file FILE.pcapng: every message of the run written as a pcapng
// capture (protocol/pcapng.h) that Wireshark's HART-IP dissector decodes:
// the HART-IP messages of a HART-IP link as they went, the frames of the
// simulator and of a serial link wrapped as HART-IP PDU messages, all as
// IPv4/UDP to port 5094, the link kind in each packet's comment. A trace
// that cannot be written is told once; the run goes on without it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "protocol/pcapng.h"
#include "protocol/transport.h"
#include "tolvis/cli/device_option.h"

namespace tolvis::cli {

class TraceFile {
 public:
  // Creates the file now; a failure is told on `err` and traces nothing.
  TraceFile(const std::string& path, std::ostream& err);

  // A HART-IP message of a HART-IP link, or a frame of a link without IP.
  void message(const protocol::pcapng::Link& link, bool sent, std::span<const std::uint8_t> bytes);
  void frame(const protocol::pcapng::Link& link, bool sent, std::span<const std::uint8_t> bytes);

 private:
  template <class Write>
  void put(Write&& write);

  std::string path_;
  std::ostream& err_;
  std::mutex mutex_;  // the keep-alives of a HART-IP link come from their own thread
  std::optional<protocol::pcapng::Writer> writer_;
};

// The trace's name and addresses of the link that `device` names.
protocol::pcapng::Link trace_link(const DeviceSpec& device);

// The link, its frames written to `file` as they go (for links without IP).
std::shared_ptr<protocol::Transport> traced_frames(std::shared_ptr<protocol::Transport> link,
                                                   std::shared_ptr<TraceFile> file, protocol::pcapng::Link name);

}  // namespace tolvis::cli
