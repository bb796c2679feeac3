// `collect`: the registered descriptions and the device types they cover.
//
// A device whose identity (manufacturer, expanded device type, device
// revision) a registered description covers is published with that
// description's texts: its status bits with the device's own texts (as
// `tolvis status` tells them) and its dynamic variables with the
// description's labels. Devices of one type share one model, built when the
// first of them is identified and never again: a plant has thousands of
// devices of a few types. A device no description covers keeps the
// universal path (a null description).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/hostlib/model.h"
#include "protocol/identity.h"
#include "tolvis/cli/device_status.h"
#include "tolvis/codec/frame_layout.h"
#include "tolvis/session/device_identity.h"
#include "tolvis/session/language.h"
#include "tolvis/session/server_connection.h"

namespace tolvis::cli::collect {

// What one description gives the devices of its type, worked out once.
struct TypeDescription {
  tolvis::session::DescribedDevice served;
  platform::hostlib::Model model;
  tolvis::session::Language language = tolvis::session::Language::en;
  // Command 48's reply as the description lays it out (the status bytes
  // first); empty when it cannot be laid out.
  std::optional<tolvis::codec::FrameLayout> status_reply;
  // Command 3's variables by the description: "loop_current", "pv", ...
  // with the variable's name and label, and the unit variable's texts by code.
  struct Dynamic {
    std::string variable, label;
    std::map<std::uint32_t, std::string> unit_texts;
  };
  std::map<std::string, Dynamic> dynamic;
};

// The type a description is looked up by.
using DeviceType = std::tuple<std::uint16_t, std::uint16_t, std::uint8_t>;  // manufacturer, expanded type, revision
DeviceType type_of(const protocol::DeviceIdentity& identity);

class Descriptions {
 public:
  Descriptions(std::vector<tolvis::session::ServerConnection> servers, tolvis::session::Language language);

  // The description covering the device, its model built on the first
  // device of the type; null when none covers it (or its model cannot be
  // built: the device keeps the universal path, and `problems` says why).
  std::shared_ptr<const TypeDescription> covering(const protocol::DeviceIdentity& identity);

  // How many models were built: one per covered type, however many devices.
  std::size_t models_built() const { return models_built_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct Server {
    tolvis::session::ServerConnection connection;
    std::shared_ptr<const TypeDescription> built;
    bool tried = false;
  };
  std::shared_ptr<const TypeDescription> build(Server& server);

  std::vector<Server> servers_;
  tolvis::session::Language language_;
  std::map<DeviceType, std::shared_ptr<const TypeDescription>> by_type_;
  std::size_t models_built_ = 0;
  std::vector<std::string> problems_;
};

// The status bits set in the device status byte and, when command 48 was
// read (its reply's data, the status bytes first), in the transmitter's
// status bytes, each with the description's text, errors first.
std::vector<StatusCondition> described_conditions(const TypeDescription& description, std::uint8_t device_status,
                                                  const std::optional<protocol::Bytes>& status_reply_data);

}  // namespace tolvis::cli::collect
