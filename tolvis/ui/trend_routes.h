// The workbench's live trend on the web: the kept samples and their export
// as plain requests, and new samples as a stream of their own. The trend
// menu's variables are read every poll interval while at least one page
// has that stream open (a page that shows the trend), never otherwise,
// and not while a method has the device.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "tolvis/ui/workbench.h"

namespace httplib {
class Server;
}

namespace tolvis::ui {

class TrendFeed {
 public:
  // `device_mutex`: held for every call of the workbench; `method_running`:
  // true while a method has the device to itself.
  TrendFeed(Workbench& workbench, std::mutex& device_mutex, std::function<bool()> method_running,
            std::chrono::milliseconds poll);
  ~TrendFeed();
  TrendFeed(const TrendFeed&) = delete;
  TrendFeed& operator=(const TrendFeed&) = delete;

  // GET /api/trend, /api/trend/export, /api/trend/events.
  void add_routes(httplib::Server& http);
  // Ends the streams and the polling (before the server stops).
  void stop();

 private:
  void poll();
  // An event for the streams: "sample" or "problem".
  void publish(const std::string& kind, const Json& data);

  Workbench& workbench_;
  std::mutex& device_mutex_;
  std::function<bool()> method_running_;
  std::chrono::milliseconds poll_;

  std::mutex mutex_;
  std::condition_variable changed_;
  int watchers_ = 0;
  bool stopping_ = false;
  // The newest events as sent, numbered: a stream that fell behind sends
  // what it missed; a page missing more reads the window again.
  std::deque<std::pair<std::uint64_t, std::string>> recent_;
  std::uint64_t published_ = 0;
  std::thread poller_;
};

}  // namespace tolvis::ui
