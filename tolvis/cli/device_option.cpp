#include "tolvis/cli/device_option.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "sim/in_process_transport.h"

namespace tolvis::cli {

namespace {

constexpr std::string_view udp_scheme = "hart-ip://";
constexpr std::string_view tcp_scheme = "hart-ip+tcp://";
constexpr std::string_view secure_scheme = "hart-ips://";
constexpr std::string_view secure_udp_scheme = "hart-ips+udp://";
constexpr std::string_view serial_prefix = "serial:";
constexpr std::string_view sim_name = "sim";
constexpr std::string_view sim_file_prefix = "sim:";

const char* const forms =
    "'sim', 'hart-ip://HOST[:PORT]', 'hart-ip+tcp://HOST[:PORT]', 'hart-ips://HOST[:PORT]', "
    "'hart-ips+udp://HOST[:PORT]' or 'serial:PATH'";

// The HART-IP schemes: UDP or TCP, plaintext or secure.
struct Scheme {
  std::string_view prefix;
  bool tcp;
  bool secure;
};
constexpr Scheme schemes[] = {
    {udp_scheme, false, false},
    {tcp_scheme, true, false},
    {secure_scheme, true, true},
    {secure_udp_scheme, false, true},
};

[[noreturn]] void refuse(std::string_view text, const std::string& why) {
  throw std::invalid_argument("the device '" + std::string(text) + "' " + why + "; give " + forms);
}

}  // namespace

DeviceSpec parse_device(std::string_view text) {
  DeviceSpec parsed;
  if (!text.starts_with(sim_name)) parsed.shown = text;
  if (text == sim_name) return parsed;
  if (text.starts_with(sim_file_prefix)) {
    parsed.sim_file = text.substr(sim_file_prefix.size());
    if (parsed.sim_file.empty())
      throw std::invalid_argument("--device sim:FILE needs the file that keeps the device's state");
    return parsed;
  }
  if (text.starts_with(serial_prefix)) {
    parsed.kind = DeviceSpec::Kind::serial;
    parsed.path = text.substr(serial_prefix.size());
    if (parsed.path.empty()) refuse(text, "names no serial port");
    return parsed;
  }
  const auto scheme = std::find_if(std::begin(schemes), std::end(schemes),
                                   [&](const Scheme& s) { return text.starts_with(s.prefix); });
  if (scheme == std::end(schemes)) refuse(text, "is not known");
  if (scheme->secure && !links::hart_ip_security_built()) throw std::invalid_argument(links::no_security_text());
  parsed.kind = DeviceSpec::Kind::hart_ip;
  parsed.tcp = scheme->tcp;
  parsed.secure = scheme->secure;
  auto rest = text.substr(scheme->prefix.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view port;
  if (rest.starts_with('[')) {
    // [IPv6]:port
    const auto close = rest.find(']');
    if (close == std::string_view::npos) refuse(text, "has an unclosed '['");
    parsed.host = rest.substr(1, close - 1);
    const auto after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') refuse(text, "has something after the address");
      port = after.substr(1);
      if (port.empty()) refuse(text, "has an empty port");
    }
  } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    parsed.host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty()) refuse(text, "has an empty port");
  } else {
    parsed.host = rest;
  }
  if (parsed.host.empty()) refuse(text, "names no host");
  if (parsed.host.find_first_of("/@?#") != std::string::npos) refuse(text, "has a host that is none");
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
      refuse(text, "has a port that is not 1 to 65535");
    parsed.port = static_cast<std::uint16_t>(value);
  }
  return parsed;
}

std::string device_text(const DeviceSpec& parsed) {
  switch (parsed.kind) {
    case DeviceSpec::Kind::sim: return std::string(sim_name);
    case DeviceSpec::Kind::serial: return "serial:" + parsed.path;
    case DeviceSpec::Kind::hart_ip: {
      const bool v6 = parsed.host.find(':') != std::string::npos;
      const auto scheme = std::find_if(std::begin(schemes), std::end(schemes), [&](const Scheme& s) {
        return s.tcp == parsed.tcp && s.secure == parsed.secure;
      });
      return std::string(scheme->prefix) + (v6 ? "[" + parsed.host + "]" : parsed.host) + ":" +
             std::to_string(parsed.port);
    }
  }
  return {};
}

std::string device_problem(std::string_view text) {
  try {
    parse_device(text);
    return {};
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
}

protocol::Address parse_unique_id(std::string_view text) {
  const auto hex_digits = [&](std::size_t from, std::size_t count) {
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  };
  if (text.size() != 11 || text[4] != '-' || !hex_digits(0, 4) || !hex_digits(5, 6))
    throw std::invalid_argument("unique id '" + std::string(text) +
                                "': give the expanded device type (4 hex digits), '-' and the device id (6 hex "
                                "digits), as collect's topics print it, e.g. 110e-01e240");
  const auto number = [&](std::size_t from, std::size_t count) {
    return static_cast<std::uint32_t>(std::stoul(std::string(text.substr(from, count)), nullptr, 16));
  };
  const auto type = number(0, 4);
  return protocol::Address::of_device(static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type & 0xFF),
                                      number(5, 6));
}

std::shared_ptr<protocol::Transport> open_link(const DeviceSpec& parsed, const LinkOptions& options) {
  switch (parsed.kind) {
    case DeviceSpec::Kind::sim:
      return sim::in_process_transport(options.sim_device ? options.sim_device : std::make_shared<sim::Transmitter>());
    case DeviceSpec::Kind::serial: return std::make_shared<links::SerialClient>(parsed.path, options.serial);
    case DeviceSpec::Kind::hart_ip: {
      auto client_options = options.hart_ip;
      client_options.host = parsed.host;
      client_options.port = parsed.port;
      client_options.tcp = parsed.tcp;
      if (!parsed.secure) client_options.psk.reset();
      if (parsed.secure && !client_options.psk)
        throw links::LinkError(parsed.shown + " needs the key: --psk-file FILE (one line IDENTITY:KEY in hex)");
      return std::make_shared<links::HartIpClient>(client_options);
    }
  }
  throw links::LinkError("unknown device kind");
}

}  // namespace tolvis::cli
