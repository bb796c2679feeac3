// A device session over the simulated transmitter, with every frame on the
// line kept for the test to look at.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "protocol/frame.h"
#include "sim/in_process_transport.h"
#include "sim/transmitter.h"
#include "tolvis/session/device_session.h"

namespace host_engine_test {

struct Line {
  std::vector<protocol::Bytes> sent, received;

  // The command numbers of the frames sent, in order.
  std::vector<int> commands() const {
    std::vector<int> out;
    for (const auto& frame : sent) out.push_back(protocol::decode_frame(frame).command);
    return out;
  }
  void clear() {
    sent.clear();
    received.clear();
  }
};

class OnSimulatedDevice : public ::testing::Test {
 protected:
  tolvis::session::SessionOptions options() {
    tolvis::session::SessionOptions o;
    o.trace = [line = line](bool sent, const protocol::Bytes& frame) {
      (sent ? line->sent : line->received).push_back(frame);
    };
    return o;
  }

  sim::DeviceState& state() { return device->state(); }
  host::Value value(const std::string& name) {
    return session.model().component_model->item_table->find(name, host::kind_variable)->AsVariable()->Value();
  }

  double now = 0;  // the device's clock: time stands still unless a test moves it
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([this] { return now; });
  std::shared_ptr<Line> line = std::make_shared<Line>();
  tolvis::session::DeviceSession session{tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                         sim::in_process_transport(device), options()};
};

}  // namespace host_engine_test
