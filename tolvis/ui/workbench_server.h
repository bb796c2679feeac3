// `tolvis ui`'s web server: the page (built into the program), the JSON
// API over the one device session, and live values as Server-Sent Events.
// Loopback only in this slice: no TLS, no passwords; the access guard keeps
// other programs' and other sites' requests out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tolvis/ui/workbench.h"

namespace tolvis::ui {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;  // 0: any free port
  // How often the header's live values are read while a page watches.
  std::chrono::milliseconds poll{2000};
};

// "HOST:PORT" of --listen, HOST a loopback address (127.0.0.1, ::1 in
// brackets, localhost); std::invalid_argument with the reason otherwise.
std::pair<std::string, std::uint16_t> parse_listen_address(std::string_view text);

class WorkbenchServer {
 public:
  // `workbench` must outlive the server; the server calls it one request at
  // a time.
  WorkbenchServer(Workbench& workbench, ServerOptions options);
  ~WorkbenchServer();
  WorkbenchServer(const WorkbenchServer&) = delete;
  WorkbenchServer& operator=(const WorkbenchServer&) = delete;

  // Listens (std::runtime_error when the address cannot be had) and returns
  // the URL to open, with the access token and the port bound.
  std::string start();
  // Serves until `stop` turns true, looking at it at least every tenth of a
  // second; then ends every stream and connection.
  void serve_until(const std::atomic<bool>& stop);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvis::ui
