#include "tolvis/ui/trend_routes.h"

#include <httplib.h>

namespace tolvis::ui {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t recent_kept = 64;
constexpr auto keep_alive_interval = 15s;
// The page's windows go up to 8 hours.
constexpr double longest_window_s = 8 * 3600;

void send_json(httplib::Response& response, const Json& body, int status = 200) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=utf-8");
}

// ?window=SECONDS (more than 0, at most 8 h) and ?until=NUMBER (0: the newest).
std::pair<double, std::uint64_t> window_of(const httplib::Request& request) {
  double window = 60;
  std::uint64_t until = 0;
  try {
    std::size_t used = 0;
    if (request.has_param("window")) {
      const auto text = request.get_param_value("window");
      window = std::stod(text, &used);
      if (used != text.size()) throw std::invalid_argument(text);
    }
    if (request.has_param("until")) {
      const auto text = request.get_param_value("until");
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) throw std::invalid_argument(text);
      until = std::stoull(text, &used);
    }
  } catch (const std::exception&) {
    throw RequestError("give window as seconds and until as a sample number");
  }
  if (!(window > 0 && window <= longest_window_s)) throw RequestError("the window is from 1 second to 8 hours");
  return {window, until};
}

}  // namespace

TrendFeed::TrendFeed(Workbench& workbench, std::mutex& device_mutex, std::function<bool()> method_running,
                     std::chrono::milliseconds poll)
    : workbench_(workbench), device_mutex_(device_mutex), method_running_(std::move(method_running)), poll_(poll) {
  poller_ = std::thread([this] { this->poll(); });
}

TrendFeed::~TrendFeed() { stop(); }

void TrendFeed::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (poller_.joinable()) poller_.join();
}

void TrendFeed::add_routes(httplib::Server& http) {
  // The kept samples and their export: no exchange with the device but
  // the range values' at first use, and the workbench is asked one at a time.
  auto answer = [this](httplib::Response& response, const std::function<void()>& work) {
    try {
      if (method_running_()) {
        send_json(response, Json{{"error", "a method is running: answer or abort it first"}}, 409);
        return;
      }
      std::lock_guard lock(device_mutex_);
      work();
    } catch (const RequestError& e) {
      send_json(response, Json{{"error", e.what()}}, 400);
    } catch (const std::exception& e) {
      send_json(response, Json{{"error", e.what()}}, 502);
    }
  };
  http.Get("/api/trend", [this, answer](const httplib::Request& request, httplib::Response& response) {
    answer(response, [&] {
      const auto [window, until] = window_of(request);
      send_json(response, workbench_.trend(window, until));
    });
  });
  http.Get("/api/trend/export", [this, answer](const httplib::Request& request, httplib::Response& response) {
    answer(response, [&] {
      const auto [window, until] = window_of(request);
      const auto format = request.get_param_value("format");
      if (format != "csv" && format != "svg") throw RequestError("export as csv or svg");
      const auto text = workbench_.trend_export(format, window, until);
      response.set_header("Content-Disposition", "attachment; filename=\"trend." + format + "\"");
      response.set_content(text, format == "csv" ? "text/csv; charset=utf-8" : "image/svg+xml; charset=utf-8");
    });
  });
  http.Get("/api/trend/events", [this](const httplib::Request&, httplib::Response& response) {
    {
      std::lock_guard lock(mutex_);
      ++watchers_;
    }
    changed_.notify_all();  // the poller reads at once for the new page
    auto seen = std::make_shared<std::uint64_t>(0);
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, seen](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(mutex_);
          changed_.wait_for(lock, keep_alive_interval,
                            [&] { return stopping_ || (!recent_.empty() && recent_.back().first > *seen); });
          if (stopping_) return false;
          std::string message;
          for (const auto& [number, event] : recent_)
            if (number > *seen) message += event;
          if (!recent_.empty()) *seen = recent_.back().first;
          if (message.empty()) message = ": still here\n\n";
          lock.unlock();
          return sink.write(message.data(), message.size());
        },
        [this](bool) {
          std::lock_guard lock(mutex_);
          --watchers_;
        });
  });
}

void TrendFeed::publish(const std::string& kind, const Json& data) {
  std::lock_guard lock(mutex_);
  recent_.emplace_back(++published_, "event: " + kind + "\ndata: " + data.dump() + "\n\n");
  while (recent_.size() > recent_kept) recent_.pop_front();
}

// Reads a sample while a page watches: at once for a new page, then every
// poll interval.
void TrendFeed::poll() {
  std::unique_lock lock(mutex_);
  int watched_before = 0;
  bool resumed = true;  // nothing read since the last sample
  while (!stopping_) {
    watched_before = watchers_;
    if (watchers_ == 0 || method_running_()) {
      resumed = true;
    } else {
      lock.unlock();
      try {
        Json sample;
        {
          std::lock_guard device(device_mutex_);
          sample = workbench_.trend_sample(resumed);
        }
        resumed = false;
        publish("sample", sample);
      } catch (const std::exception& e) {
        publish("problem", Json{{"error", e.what()}});
      }
      lock.lock();
      changed_.notify_all();
    }
    changed_.wait_for(lock, poll_, [&] { return stopping_ || watchers_ > watched_before; });
  }
}

}  // namespace tolvis::ui
