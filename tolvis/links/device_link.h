// What `--device` names, and the link to it:
//   sim                      the built-in simulated transmitter
//   hart-ip://HOST[:PORT]    a HART-IP server over UDP (port 5094 by default)
//   hart-ip+tcp://HOST[:PORT] the same over TCP
//   serial:PATH              a HART modem on a serial port
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/transmitter.h"
#include "tolvis/links/hart_ip_client.h"
#include "tolvis/links/serial_link.h"
#include "tolvis/session/device_session.h"

namespace tolvis::links {

struct DeviceSpec {
  enum class Kind { sim, hart_ip, serial };
  Kind kind = Kind::sim;
  bool tcp = false;
  std::string host;
  std::uint16_t port = protocol::hart_ip::default_port;
  std::string path;  // of the serial port
};

// Throws std::invalid_argument with a message for the user.
DeviceSpec parse_device(std::string_view text);
std::string device_text(const DeviceSpec& device);  // the form parse_device reads

struct LinkOptions {
  // The transmitter that `sim` talks to; a fresh one when null.
  std::shared_ptr<sim::Transmitter> sim_device;
  HartIpClientOptions hart_ip;  // host, port and tcp come from the device
  SerialOptions serial;
};

// The link to the device. A serial port is opened here; a HART-IP session
// is initiated by the first exchange. Throws LinkError.
std::shared_ptr<tolvis::session::Transport> open_link(const DeviceSpec& device, const LinkOptions& options = {});

}  // namespace tolvis::links
