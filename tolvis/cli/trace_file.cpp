#include "tolvis/cli/trace_file.h"

#include <charconv>

namespace tolvis::cli {

namespace pcapng = protocol::pcapng;

namespace {

// "10.0.0.7" as its four bytes; none for a name or an IPv6 address.
std::optional<pcapng::Ipv4> ipv4_of(std::string_view text) {
  pcapng::Ipv4 out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned value = 256;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value > 255 || end == text.data()) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(value);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (i + 1 < out.size()) {
      if (!text.starts_with('.')) return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  return out;
}

pcapng::Direction direction(bool sent) {
  return sent ? pcapng::Direction::to_device : pcapng::Direction::from_device;
}

class FramesTraced final : public protocol::Transport {
 public:
  FramesTraced(std::shared_ptr<protocol::Transport> link, std::shared_ptr<TraceFile> file, pcapng::Link name)
      : link_(std::move(link)), file_(std::move(file)), name_(std::move(name)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    file_->frame(name_, true, request);
    auto answer = link_->transact(request);
    if (!answer.empty()) file_->frame(name_, false, answer);
    return answer;
  }
  protocol::Framing framing() const override { return link_->framing(); }

 private:
  std::shared_ptr<protocol::Transport> link_;
  std::shared_ptr<TraceFile> file_;
  pcapng::Link name_;
};

}  // namespace

TraceFile::TraceFile(const std::string& path, std::ostream& err) : path_(path), err_(err) {
  try {
    writer_.emplace(pcapng::Writer::create(path));
  } catch (const pcapng::WriteError& e) {
    err_ << "tolvis: --trace-file: " << e.what() << "; the run goes on without the trace\n";
  }
}

template <class Write>
void TraceFile::put(Write&& write) {
  std::lock_guard lock(mutex_);
  if (!writer_) return;
  try {
    write(*writer_);
  } catch (const pcapng::WriteError& e) {
    // Told once: the trace stops here, the run goes on.
    writer_.reset();
    err_ << "tolvis: --trace-file " << path_ << ": " << e.what() << "; the run goes on without the trace\n";
  }
}

void TraceFile::message(const pcapng::Link& link, bool sent, std::span<const std::uint8_t> bytes) {
  put([&](pcapng::Writer& w) { w.write_message(link, direction(sent), std::chrono::system_clock::now(), bytes); });
}

void TraceFile::frame(const pcapng::Link& link, bool sent, std::span<const std::uint8_t> bytes) {
  put([&](pcapng::Writer& w) { w.write_frame(link, direction(sent), std::chrono::system_clock::now(), bytes); });
}

pcapng::Link trace_link(const DeviceSpec& device) {
  pcapng::Link link;
  switch (device.kind) {
    case DeviceSpec::Kind::sim: link.name = "sim"; break;
    case DeviceSpec::Kind::serial: link.name = "serial " + device.path; break;
    case DeviceSpec::Kind::hart_ip: {
      // An IPv4 server keeps its address in the trace; the port and an IPv6
      // address are in the name (the trace is IPv4 to port 5094).
      link.name = std::string(device.tcp ? "hart-ip tcp " : "hart-ip udp ") + device_text(device);
      if (const auto address = ipv4_of(device.host)) link.device = *address;
      break;
    }
  }
  return link;
}

std::shared_ptr<protocol::Transport> traced_frames(std::shared_ptr<protocol::Transport> link,
                                                   std::shared_ptr<TraceFile> file, pcapng::Link name) {
  return std::make_shared<FramesTraced>(std::move(link), std::move(file), std::move(name));
}

}  // namespace tolvis::cli
