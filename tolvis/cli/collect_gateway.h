// `collect`: one HART-IP gateway (an I/O system) and the devices behind it,
// polled for the MQTT messages that docs/COLLECT.md describes.
//
// Once per connection the poller finds the devices (command 74 for their
// count, command 84 for each index: the expanded device type and device id
// make the unique address) and reads each identity (command 0 by unique
// address). Each cycle it reads each device's loop current and dynamic
// variables with command 3, and command 48 only when that reply's device
// status says "more status available". The messages go to a Publisher;
// nothing here knows MQTT.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/identity.h"
#include "protocol/transport.h"
#include "protocol/universal_commands.h"
#include "tolvis/cli/collect_descriptions.h"
#include "tolvis/links/exchanger.h"

namespace tolvis::cli::collect {

// Where a message goes and whether the broker keeps it for later subscribers.
struct Message {
  std::string topic;
  std::string payload;
  bool retained = false;
};

class Publisher {
 public:
  virtual ~Publisher() = default;
  virtual void publish(Message message) = 0;
};

// The wall clock, for the time stamps of the values; tests pass a fixed one.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// "hart-ip://HOST[:PORT]" (or hart-ip+tcp://) as --device reads it; throws
// UserError for anything else.
struct GatewayPoint {
  std::string text;  // as given
  std::string host;
  std::uint16_t port = 0;
  bool tcp = false;
  // "127.0.0.1_15100": the gateway's part of the topics.
  std::string topic_name() const;
};
GatewayPoint parse_gateway(const std::string& text);

// A device behind the gateway, as command 84 lists it.
struct SubDevice {
  std::uint16_t index = 0;  // command 84's index
  std::uint8_t card = 0, channel = 0;
  std::uint16_t expanded_device_type = 0;
  std::uint32_t device_id = 0;
  std::string long_tag;
  std::optional<protocol::DeviceIdentity> identity;  // unset until command 0 answered
  // The description covering the device's type, shared by every device of
  // the type; null: the universal commands' words only.
  std::shared_ptr<const TypeDescription> description;
  std::optional<std::string> values;                 // the last values message
  std::optional<std::string> status;                 // the last status message
  std::optional<std::uint8_t> status_byte;
  std::optional<std::string> additional_status;  // command 48's bytes as hex, when read
  std::optional<bool> online;
  // "110e-01e240": the device's part of the topics.
  std::string unique_id() const;
};

struct GatewayCounters {
  std::uint64_t cycles = 0, exchanges = 0, no_answer = 0, link_failures = 0;
};

class GatewayPoller {
 public:
  // `connect` makes the link to the gateway (throws links::LinkError when
  // it cannot); `prefix` starts every topic; `descriptions` (shared by the
  // pollers, may be null) give the devices they cover their texts.
  GatewayPoller(GatewayPoint point, std::function<std::shared_ptr<protocol::Transport>()> connect, std::string prefix,
                WallClock now, std::shared_ptr<Descriptions> descriptions = nullptr);

  // One cycle at `now`: connects and finds the devices first when needed
  // (a failed link is tried again after a back-off that doubles up to a
  // minute), then reads every device. Messages go to `out`.
  void cycle(std::chrono::steady_clock::time_point now, Publisher& out);
  // Every retained message again: identities, last values, online states
  // (after the broker came back).
  void republish(Publisher& out) const;

  // Lets the gateway go (another collector of the group took it): the link
  // closed, the devices' states forgotten, to be published anew when it
  // comes back, and the back-off of an earlier failure too.
  void release();

  const GatewayPoint& point() const { return point_; }
  const std::vector<SubDevice>& devices() const { return devices_; }
  bool connected() const { return exchanger_ != nullptr; }
  const GatewayCounters& counters() const { return counters_; }

 private:
  void open(std::chrono::steady_clock::time_point now);
  void discover();
  // Runs `read`; a device that does not answer, answers another frame or one
  // that does not decode as `DecodeError` says is set offline: false.
  template <class DecodeError, class Read>
  bool answered(SubDevice& device, Publisher& out, Read&& read);
  void identify(SubDevice& device, Publisher& out);
  void poll(SubDevice& device, Publisher& out);
  void set_online(SubDevice& device, bool online, Publisher& out);
  void link_lost(Publisher& out);
  protocol::Frame exchange(const protocol::Frame& request);
  std::string topic(const SubDevice& device, const char* leaf) const;

  GatewayPoint point_;
  std::function<std::shared_ptr<protocol::Transport>()> connect_;
  std::string prefix_;
  WallClock now_;
  std::shared_ptr<Descriptions> descriptions_;
  std::unique_ptr<links::Exchanger> exchanger_;
  std::optional<protocol::Address> gateway_address_;
  std::vector<SubDevice> devices_;
  bool discovered_ = false;
  std::chrono::steady_clock::time_point next_try_{};
  std::chrono::seconds back_off_{1};
  GatewayCounters counters_;
};

// The message bodies (collect_messages.cpp), as docs/COLLECT.md lays them out.
std::string identity_json(const GatewayPoint& gateway, const SubDevice& device);
// Command 3's reply at `time`; with the description's labels (and its unit
// texts where the common table has no symbol) when one covers the device.
std::string values_json(const protocol::UniversalReply& reply, std::chrono::system_clock::time_point time,
                        const TypeDescription* description = nullptr);
// The device status byte and command 48's bytes when read; with the
// conditions by the device's own texts when a description covers it.
std::string status_json(std::uint8_t status, const std::optional<std::string>& additional_status,
                        std::chrono::system_clock::time_point time,
                        const std::vector<StatusCondition>* conditions = nullptr);
// "2026-12-13T17:12:17.250Z"
std::string utc_text(std::chrono::system_clock::time_point time);

}  // namespace tolvis::cli::collect
