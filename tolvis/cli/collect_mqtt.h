// `collect`'s side of MQTT: libmosquitto (a general-purpose MQTT client)
// with its own network thread, reconnecting by itself with a bounded
// back-off. Messages wait in a bounded queue until the broker has them;
// when the queue is full the oldest goes, and the count of those lost is
// published once the broker is back. QoS 1 throughout.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tolvis/cli/collect_gateway.h"

struct mosquitto;

namespace tolvis::cli::collect {

struct MqttOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 1883;
  std::string client_id;
  // The collector's "online" topic: its last will is "offline" there (retained).
  std::string will_topic;
  // Where the count of messages lost while the broker was away goes
  // (retained: the last loss).
  std::string dropped_topic;
  std::size_t queue_limit = 100000;
  // Subscribed to on every connection; what comes is told to on_message,
  // from the network thread.
  std::vector<std::string> subscriptions;
  std::function<void(const std::string& topic, const std::string& payload)> on_message;
};

// "mqtt://HOST[:PORT]" (port 1883 by default); throws UserError.
MqttOptions parse_mqtt(const std::string& text);

// What pump() found about the connection to the broker.
enum class NewConnection {
  none,   // the same as before, or none at all
  first,  // the first: what is queued goes now, once
  // A reconnection (or the first connection after the queue lost messages):
  // the broker may lack what went before, so the caller publishes its
  // retained state again.
  again,
};

struct MqttCounters {
  std::uint64_t published = 0, dropped = 0, connections = 0;
};

class MqttPublisher final : public Publisher {
 public:
  // Starts connecting; throws UserError when libmosquitto refuses the options.
  explicit MqttPublisher(MqttOptions options);
  ~MqttPublisher() override;
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Queued; pump() hands it to the broker.
  void publish(Message message) override;
  // Hands what is queued to the broker while connected; says, once, that a
  // connection is new.
  NewConnection pump();
  bool connected() const { return connected_.load(); }
  // Waits at most `bound` for a connection to the broker; whether there is one.
  bool wait_connected(std::chrono::milliseconds bound);
  // Waits at most `wait` for the broker, hands it what is queued and
  // `last`, waits (within the same bound) for its acknowledgements, and
  // disconnects. False when something was not acknowledged in time.
  bool finish(Message last, std::chrono::milliseconds wait);
  MqttCounters counters() const;

 private:
  void publish_now(std::deque<Message>& batch);
  void start();

  MqttOptions options_;
  mosquitto* client_ = nullptr;
  bool started_ = false;  // the first connection made, the network thread running
  std::chrono::steady_clock::time_point next_start_{};
  std::chrono::seconds start_back_off_{1};
  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> queue_;
  std::uint64_t dropped_ = 0, dropped_unreported_ = 0;
  std::uint64_t sent_ = 0, acknowledged_ = 0;
  NewConnection fresh_ = NewConnection::none;

  friend struct MqttCallbacks;
};

}  // namespace tolvis::cli::collect
