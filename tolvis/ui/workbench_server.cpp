#include "tolvis/ui/workbench_server.h"

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tolvis/ui/access_guard.h"
#include "tolvis/ui/assets.h"
#include "tolvis/ui/config_routes.h"
#include "tolvis/ui/login.h"
#include "tolvis/ui/method_runner.h"
#include "tolvis/ui/trend_routes.h"

namespace tolvis::ui {

namespace {

using namespace std::chrono_literals;

// The page may load its own files and talk to its own server, nothing else:
// no inline script, no other origin, not framed.
constexpr const char* content_security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr const char* report_security_policy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// A method waits this long for a page that lost its event stream before it
// takes its abort path.
constexpr auto page_patience = 10s;

// An event stream says it is still there this often while nothing changes.
constexpr auto keep_alive_interval = 15s;

std::string authority_of(const std::string& host, int port) {
  const auto shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

// Plain HTTP, or HTTPS with the certificate and key given.
std::unique_ptr<httplib::Server> make_http(const ServerOptions& options) {
  if (!options.tls) return std::make_unique<httplib::Server>();
  std::string problem;
  auto server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
    problem = configure_tls(context, *options.tls);
    return problem.empty();
  });
  if (!server->is_valid()) throw std::runtime_error(problem.empty() ? "TLS cannot be set up" : problem);
  return server;
}

void send_json(httplib::Response& response, const Json& body, int status = 200) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=utf-8");
}

}  // namespace

struct WorkbenchServer::Impl {
  Impl(Workbench& bench, ServerOptions opts)
      : workbench(bench), options(std::move(opts)), server(make_http(options)), http(*server) {}

  Workbench& workbench;
  ServerOptions options;
  std::unique_ptr<httplib::Server> server;
  httplib::Server& http;
  std::unique_ptr<AccessGuard> guard;
  std::mutex guard_mutex;
  std::unique_ptr<PasswordDesk> password_desk;
  // One exchange with the device at a time, whoever asks.
  std::mutex device_mutex;
  std::thread listener, poller;

  // The live values as last read, numbered; the streams send each new one.
  std::mutex events_mutex;
  std::condition_variable events_changed;
  std::uint64_t event_number = 0;
  std::string last_event;
  int watchers = 0;
  std::chrono::steady_clock::time_point unwatched_since = std::chrono::steady_clock::now();
  bool stopping = false;
  // The running method's dialogs and end, numbered as the live values are.
  std::uint64_t method_number = 0;
  std::string last_method_event;
  std::unique_ptr<MethodRunner> method;
  std::unique_ptr<TrendFeed> trend;

  void publish_method(const Json& event) {
    {
      std::lock_guard lock(events_mutex);
      last_method_event = event.dump();
      ++method_number;
    }
    events_changed.notify_all();
  }

  std::chrono::steady_clock::duration unwatched_for() {
    std::lock_guard lock(events_mutex);
    return watchers > 0 ? std::chrono::steady_clock::duration::zero()
                        : std::chrono::steady_clock::now() - unwatched_since;
  }

  void make_method_runner() {
    MethodRunner::Hooks hooks;
    hooks.run = [this](const std::string& name, DialogChannel& channel) {
      std::lock_guard lock(device_mutex);
      return workbench.run_method(name, channel);
    };
    hooks.publish = [this](const Json& event) { publish_method(event); };
    hooks.unwatched_for = [this] { return unwatched_for(); };
    method = std::make_unique<MethodRunner>(std::move(hooks), page_patience);
  }

  void answer(httplib::Response& response, const std::function<Json()>& work) {
    try {
      // The method has the device to itself until it ends.
      if (method->running()) {
        send_json(response, Json{{"error", "a method is running: answer or abort it first"}}, 409);
        return;
      }
      std::lock_guard lock(device_mutex);
      send_json(response, work());
    } catch (const RequestError& e) {
      send_json(response, Json{{"error", e.what()}}, 400);
    } catch (const std::exception& e) {
      send_json(response, Json{{"error", e.what()}}, 502);
    }
  }

  static Json body_of(const httplib::Request& request) {
    auto body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw RequestError("the request's body is no JSON object");
    return body;
  }

  static std::string name_in(const Json& body) {
    if (!body.contains("name") || !body["name"].is_string()) throw RequestError("the request names no item");
    return body["name"].get<std::string>();
  }

  httplib::Server::HandlerResponse admit(const httplib::Request& request, httplib::Response& response) {
    RequestFacts facts{request.get_header_value("Host"), std::nullopt, request.get_header_value("Cookie"),
                       std::nullopt};
    if (request.has_header("Origin")) facts.origin = request.get_header_value("Origin");
    if (request.has_param("token")) facts.token = request.get_param_value("token");
    facts.path = request.path;
    Verdict verdict;
    {
      std::lock_guard lock(guard_mutex);
      verdict = guard->check(facts);
    }
    if (verdict.kind == Verdict::Kind::allow) {
      // What changes something comes as JSON, which no plain cross-site form can send.
      if (request.method == "POST" && request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        response.status = 415;
        response.set_content("send JSON (Content-Type: application/json)\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    }
    if (verdict.kind == Verdict::Kind::exchange || (verdict.kind == Verdict::Kind::password && request.path == "/")) {
      response.status = 303;
      if (verdict.kind == Verdict::Kind::exchange) response.set_header("Set-Cookie", guard->exchange_cookie());
      response.set_header("Location", guard->exchange_target());
      return httplib::Server::HandlerResponse::Handled;
    }
    if (verdict.kind == Verdict::Kind::password) {
      response.status = 401;
      response.set_content(verdict.reason + "\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    response.status = 403;
    response.set_content("403 Forbidden: " + verdict.reason + "\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  }

  void add_routes() {
    http.set_default_headers({{"Content-Security-Policy", content_security_policy},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cache-Control", "no-store"},
                              {"Cross-Origin-Resource-Policy", "same-origin"}});
    http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) { return admit(request, response); });
    for (const auto& asset : web_assets()) {
      const auto path = asset.path == "/index.html" ? std::string("/") : std::string(asset.path);
      http.Get(path, [&asset](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(asset.body), std::string(asset.content_type));
      });
    }
    http.Get("/api/device", [this](const httplib::Request&, httplib::Response& response) {
      answer(response, [this] { return workbench.device(); });
    });
    http.Get("/api/menu", [this](const httplib::Request& request, httplib::Response& response) {
      answer(response, [&] { return workbench.menu(request.get_param_value("name")); });
    });
    http.Post("/api/refresh", [this](const httplib::Request& request, httplib::Response& response) {
      answer(response, [&] { return workbench.refresh(name_in(body_of(request))); });
    });
    http.Post("/api/review", [this](const httplib::Request& request, httplib::Response& response) {
      answer(response, [&] { return workbench.review(body_of(request)); });
    });
    http.Post("/api/send", [this](const httplib::Request& request, httplib::Response& response) {
      answer(response, [&] {
        const auto body = body_of(request);
        if (!body.contains("review") || !body["review"].is_string()) throw RequestError("the request names no review");
        return workbench.send(body["review"].get<std::string>());
      });
    });
    add_method_routes();
    add_config_routes(http, workbench, [this](httplib::Response& r, const std::function<Json()>& work) { answer(r, work); });
    trend = std::make_unique<TrendFeed>(workbench, device_mutex, [this] { return method->running(); }, options.poll);
    trend->add_routes(http);
    http.Get("/report", [this](const httplib::Request&, httplib::Response& response) { send_report(response); });
    http.Get("/api/events", [this](const httplib::Request&, httplib::Response& response) { stream_events(response); });
  }

  void add_method_routes() {
    http.Post("/api/method", [this](const httplib::Request& request, httplib::Response& response) {
      try {
        const auto name = name_in(body_of(request));
        method->start(name);
        send_json(response, Json{{"started", name}}, 202);
      } catch (const RequestError& e) {
        send_json(response, Json{{"error", e.what()}}, 409);
      }
    });
    http.Post("/api/method/answer", [this](const httplib::Request& request, httplib::Response& response) {
      try {
        const auto body = body_of(request);
        if (!body.contains("step") || !body["step"].is_number_unsigned() || !body.contains("answer") ||
            !body["answer"].is_object())
          throw RequestError("the request needs the dialog's step and an answer");
        method->answer(body["step"].get<std::uint64_t>(), body["answer"]);
        send_json(response, Json{{"answered", body["step"]}});
      } catch (const RequestError& e) {
        send_json(response, Json{{"error", e.what()}}, 409);
      }
    });
    http.Get("/api/method", [this](const httplib::Request&, httplib::Response& response) {
      send_json(response, method->state());
    });
  }

  // The report is a page of its own, styled inline and without script.
  void send_report(httplib::Response& response) {
    std::string page;
    try {
      std::lock_guard lock(device_mutex);
      page = workbench.report();
    } catch (const std::exception& e) {
      response.status = 502;
      response.set_content(std::string("the report could not be made: ") + e.what() + "\n", "text/plain; charset=utf-8");
      return;
    }
    response.headers.erase("Content-Security-Policy");
    response.set_header("Content-Security-Policy", report_security_policy);
    response.set_content(page, "text/html; charset=utf-8");
  }

  void stream_events(httplib::Response& response) {
    {
      std::lock_guard lock(events_mutex);
      ++watchers;
    }
    events_changed.notify_all();  // the poller reads at once for the new page
    // What this stream has sent: the live values' and the method's numbers.
    auto seen = std::make_shared<std::pair<std::uint64_t, std::uint64_t>>(0, 0);
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, seen](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(events_mutex);
          events_changed.wait_for(lock, keep_alive_interval, [&] {
            return stopping || event_number != seen->first || method_number != seen->second;
          });
          if (stopping) return false;
          std::string message;
          if (event_number != seen->first) message += "event: live\ndata: " + last_event + "\n\n";
          if (method_number != seen->second) message += "event: method\ndata: " + last_method_event + "\n\n";
          *seen = {event_number, method_number};
          if (message.empty()) message = ": still here\n\n";
          lock.unlock();
          return sink.write(message.data(), message.size());
        },
        [this](bool) {
          std::lock_guard lock(events_mutex);
          if (--watchers == 0) unwatched_since = std::chrono::steady_clock::now();
        });
  }

  // Reads the live values while a page watches: at once for a new page,
  // then every poll interval.
  void poll() {
    std::unique_lock lock(events_mutex);
    int watched_before = 0;
    while (!stopping) {
      const bool new_watcher = watchers > watched_before;
      watched_before = watchers;
      if (watchers > 0 && !method->running()) {
        lock.unlock();
        Json live;
        try {
          std::lock_guard device(device_mutex);
          live = workbench.live();
        } catch (const std::exception& e) {
          live = Json{{"error", e.what()}};
        }
        lock.lock();
        if (auto text = live.dump(); text != last_event || new_watcher) {
          last_event = std::move(text);
          ++event_number;
          events_changed.notify_all();
        }
      }
      events_changed.wait_for(lock, options.poll, [&] { return stopping || watchers > watched_before; });
    }
  }
};

WorkbenchServer::WorkbenchServer(Workbench& workbench, ServerOptions options)
    : impl_(std::make_unique<Impl>(workbench, std::move(options))) {}

WorkbenchServer::~WorkbenchServer() {
  {
    std::lock_guard lock(impl_->events_mutex);
    impl_->stopping = true;
  }
  impl_->events_changed.notify_all();
  if (impl_->trend) impl_->trend->stop();
  impl_->http.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  if (impl_->poller.joinable()) impl_->poller.join();
}

std::string WorkbenchServer::start() {
  auto& impl = *impl_;
  const auto& host = impl.options.host == "localhost" ? std::string("127.0.0.1") : impl.options.host;
  impl.http.set_keep_alive_timeout(1);
  impl.http.set_payload_max_length(1 << 20);
  const int port = impl.options.port == 0 ? impl.http.bind_to_any_port(host)
                                          : (impl.http.bind_to_port(host, impl.options.port) ? impl.options.port : -1);
  if (port <= 0)
    throw std::runtime_error("cannot listen on " + authority_of(impl.options.host, impl.options.port) +
                             " (in use, or not an address of this computer)");
  const auto authority = authority_of(impl.options.host, port);
  const bool password = !impl.options.password_hash.empty();
  impl.guard = std::make_unique<AccessGuard>(authority, random_hex(16), random_hex(32),
                                             GuardOptions{impl.options.tls.has_value(), password ? random_hex(32) : ""});
  impl.make_method_runner();
  impl.add_routes();
  if (password) {
    impl.password_desk = std::make_unique<PasswordDesk>(impl.options.password_hash, [] { return std::chrono::steady_clock::now(); });
    add_login_routes(impl.http, *impl.password_desk, *impl.guard, impl.guard_mutex);
  }
  impl.listener = std::thread([&impl] { impl.http.listen_after_bind(); });
  impl.poller = std::thread([&impl] { impl.poll(); });
  return (impl.options.tls ? "https://" : "http://") + authority + "/?token=" + impl.guard->token();
}

void WorkbenchServer::serve_until(const std::atomic<bool>& stop) {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  while (!stop.load()) never.wait_for(lock, 100ms);
}

}  // namespace tolvis::ui
