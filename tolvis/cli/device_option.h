// What `--device` names, read in this one place into one description that
// every subcommand uses, and the link to it:
//   sim                      the built-in simulated transmitter, new for the run
//   sim:FILE                 the simulated transmitter whose state FILE keeps
//   hart-ip://HOST[:PORT]    a HART-IP server over UDP (port 5094 by default)
//   hart-ip+tcp://HOST[:PORT] the same over TCP
//   hart-ips://HOST[:PORT]   HART-IP version 2: TLS over TCP, keyed by --psk-file
//   hart-ips+udp://HOST[:PORT] the same as DTLS over UDP
//   serial:PATH              a HART modem on a serial port
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/transport.h"
#include "sim/transmitter.h"
#include "tolvis/links/hart_ip_client.h"
#include "tolvis/links/serial_link.h"

namespace tolvis::cli {

struct DeviceSpec {
  enum class Kind { sim, hart_ip, serial };
  Kind kind = Kind::sim;
  bool tcp = false;
  bool secure = false;  // HART-IP version 2 (hart-ips)
  std::string host;
  std::uint16_t port = protocol::hart_ip::default_port;
  std::string path;      // of the serial port
  std::string sim_file;  // sim:FILE; empty: a device new for the run
  // How messages name it: as --device gave it, the simulated transmitter as "sim".
  std::string shown = "sim";
};

// Throws std::invalid_argument with a message for the user.
DeviceSpec parse_device(std::string_view text);
// The form parse_device reads; the simulated transmitter is "sim", with or
// without its file.
std::string device_text(const DeviceSpec& device);
// The problem of a --device text for the command line; empty when it is fine.
std::string device_problem(std::string_view text);

// "110e-01e240": a device's unique (long) address as `collect` names it,
// the expanded device type (4 hex digits; the address carries the low six
// bits of its first byte) and the device id (6 hex digits). Throws
// std::invalid_argument with a message for the user.
protocol::Address parse_unique_id(std::string_view text);

struct LinkOptions {
  // The transmitter that `sim` talks to; a fresh one when null.
  std::shared_ptr<sim::Transmitter> sim_device;
  links::HartIpClientOptions hart_ip;  // host, port, tcp and whether secure come from the device
  links::SerialOptions serial;
};

// The link to the device. A serial port is opened here; a HART-IP session
// is initiated by the first exchange. Throws links::LinkError. It is built
// here, above the links, since only here are the links and the simulated
// transmitter both known.
std::shared_ptr<protocol::Transport> open_link(const DeviceSpec& device, const LinkOptions& options = {});

}  // namespace tolvis::cli
