#include "tolvis/cli/collect_mqtt.h"

#include <mosquitto.h>

#include <algorithm>
#include <charconv>

#include "tolvis/cli/model_items.h"

namespace tolvis::cli::collect {

namespace {

constexpr int qos = 1;
constexpr int keep_alive_s = 30;
// libmosquitto's own reconnection: 1 s, doubling, at most 30 s apart.
constexpr unsigned reconnect_first_s = 1, reconnect_last_s = 30;
constexpr std::string_view scheme = "mqtt://";

struct Library {
  Library() { mosquitto_lib_init(); }
  ~Library() { mosquitto_lib_cleanup(); }
};

void need(int rc, const char* what) {
  if (rc != MOSQ_ERR_SUCCESS) throw UserError(std::string("MQTT: ") + what + ": " + mosquitto_strerror(rc));
}

}  // namespace

// The network thread's calls: they only note what happened.
struct MqttCallbacks {
  static MqttPublisher& self(void* p) { return *static_cast<MqttPublisher*>(p); }
  static void connected(mosquitto* client, void* p, int rc) {
    if (rc != 0) return;
    auto& s = self(p);
    for (const auto& filter : s.options_.subscriptions) mosquitto_subscribe(client, nullptr, filter.c_str(), qos);
    {
      std::lock_guard lock(s.mutex_);
      s.connected_ = true;
      // Counted before this one: a broker that had us before may have lost
      // our retained messages; so may one whose messages the queue dropped.
      const bool again = s.connections_ > 0 || s.dropped_unreported_ > 0;
      s.fresh_ = again ? NewConnection::again : NewConnection::first;
      ++s.connections_;
    }
    s.changed_.notify_all();
  }
  static void disconnected(mosquitto*, void* p, int) {
    auto& s = self(p);
    {
      std::lock_guard lock(s.mutex_);
      s.connected_ = false;
    }
    s.changed_.notify_all();
  }
  static void received(mosquitto*, void* p, const mosquitto_message* message) {
    auto& s = self(p);
    if (!s.options_.on_message || !message->topic) return;
    const auto* bytes = static_cast<const char*>(message->payload);
    s.options_.on_message(message->topic,
                          std::string(bytes, bytes ? static_cast<std::size_t>(message->payloadlen) : 0));
  }
  static void published(mosquitto*, void* p, int) {
    auto& s = self(p);
    {
      std::lock_guard lock(s.mutex_);
      ++s.acknowledged_;
    }
    s.changed_.notify_all();
  }
};

MqttOptions parse_mqtt(const std::string& text) {
  const auto bad = [&](const std::string& why) { return UserError("--mqtt '" + text + "': " + why); };
  if (text.rfind(scheme, 0) != 0) throw bad("give mqtt://HOST[:PORT]");
  std::string rest = text.substr(scheme.size());
  MqttOptions options;
  std::string port;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string::npos) throw bad("no ']' after the IPv6 address");
    options.host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') throw bad("give mqtt://HOST[:PORT]");
    port = rest.empty() ? "" : rest.substr(1);
  } else {
    const auto colon = rest.rfind(':');
    options.host = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  if (options.host.empty()) throw bad("no host");
  if (port.empty()) return options;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
    throw bad("the port is a number from 1 to 65535");
  options.port = static_cast<std::uint16_t>(number);
  return options;
}

MqttPublisher::MqttPublisher(MqttOptions options) : options_(std::move(options)) {
  static Library library;
  client_ = mosquitto_new(options_.client_id.c_str(), true, this);
  if (!client_) throw UserError("MQTT: no client could be made for " + options_.client_id);
  try {
    need(mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311), "protocol version");
    need(mosquitto_will_set(client_, options_.will_topic.c_str(), 7, "offline", qos, true), "last will");
    need(mosquitto_reconnect_delay_set(client_, reconnect_first_s, reconnect_last_s, true), "reconnect delay");
    mosquitto_connect_callback_set(client_, MqttCallbacks::connected);
    mosquitto_disconnect_callback_set(client_, MqttCallbacks::disconnected);
    mosquitto_publish_callback_set(client_, MqttCallbacks::published);
    mosquitto_message_callback_set(client_, MqttCallbacks::received);
    start();
  } catch (...) {
    mosquitto_destroy(client_);
    throw;
  }
}

MqttPublisher::~MqttPublisher() {
  if (started_) {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
  }
  mosquitto_destroy(client_);
}

// libmosquitto's network thread reconnects a connection that was lost, but
// not one that never was: until the first connection is made, it is tried
// here, 1 s after a failure, doubling up to 30 s.
void MqttPublisher::start() {
  const auto now = std::chrono::steady_clock::now();
  if (started_ || now < next_start_) return;
  if (mosquitto_connect_async(client_, options_.host.c_str(), options_.port, keep_alive_s) != MOSQ_ERR_SUCCESS) {
    next_start_ = now + start_back_off_;
    start_back_off_ = std::min(start_back_off_ * 2, std::chrono::seconds(reconnect_last_s));
    return;
  }
  need(mosquitto_loop_start(client_), "network thread");
  started_ = true;
}

void MqttPublisher::publish(Message message) {
  std::lock_guard lock(mutex_);
  if (queue_.size() >= options_.queue_limit) {
    queue_.pop_front();
    ++dropped_;
    ++dropped_unreported_;
  }
  queue_.push_back(std::move(message));
}

// Without our lock: libmosquitto's thread takes its own locks and calls back
// into ours. What the broker does not take goes back to the queue's front.
void MqttPublisher::publish_now(std::deque<Message>& batch) {
  while (!batch.empty() && connected_) {
    const auto& m = batch.front();
    const int rc = mosquitto_publish(client_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                     m.payload.data(), qos, m.retained);
    if (rc != MOSQ_ERR_SUCCESS) break;
    {
      std::lock_guard lock(mutex_);
      ++sent_;
    }
    batch.pop_front();
  }
  std::lock_guard lock(mutex_);
  queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
}

NewConnection MqttPublisher::pump() {
  start();
  if (!connected_) return NewConnection::none;
  NewConnection fresh = NewConnection::none;
  std::deque<Message> batch;
  {
    std::lock_guard lock(mutex_);
    fresh = std::exchange(fresh_, NewConnection::none);
    if (dropped_unreported_ > 0) {
      queue_.push_front({options_.dropped_topic, std::to_string(dropped_unreported_), true});
      dropped_unreported_ = 0;
    }
    batch.swap(queue_);
  }
  publish_now(batch);
  return fresh;
}

bool MqttPublisher::wait_connected(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  std::unique_lock lock(mutex_);
  while (!connected_ && std::chrono::steady_clock::now() < until) {
    lock.unlock();
    start();
    lock.lock();
    // A tenth of a second at most: start() has its turn again.
    changed_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
                        [&] { return connected_.load(); });
  }
  return connected_;
}

bool MqttPublisher::finish(Message last, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  wait_connected(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
  publish(std::move(last));
  pump();
  bool all = false;
  {
    std::unique_lock lock(mutex_);
    all = changed_.wait_until(lock, until, [&] { return queue_.empty() && acknowledged_ >= sent_; });
  }
  if (started_ && mosquitto_disconnect(client_) == MOSQ_ERR_SUCCESS) {
    // Until the broker has our DISCONNECT (bounded): a network thread stopped
    // before would drop the connection, and the broker publish the will too.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(2), [&] { return !connected_.load(); });
  }
  return all;
}

MqttCounters MqttPublisher::counters() const {
  std::lock_guard lock(mutex_);
  return MqttCounters{sent_, dropped_, connections_.load()};
}

}  // namespace tolvis::cli::collect
