// The HART-IP server's binding and end; the messages are answered in
// hart_ip_server_messages.cpp, the timers and the share of the sessions kept
// in hart_ip_server_sessions.cpp, the sockets served in
// hart_ip_server_sockets.cpp.
#include "tolvis/links/hart_ip_server.h"

#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

hip::Message answer_to(const hip::Header& request, std::uint8_t type, std::uint8_t status, protocol::Bytes body) {
  hip::Message m;
  m.header.type = type;
  m.header.id = request.id;
  m.header.status = status;
  m.header.sequence = request.sequence;
  m.body = std::move(body);
  return m;
}

void HartIpServer::Impl::bind() {
  asio::error_code ec;
  const auto address = asio::ip::make_address(options.host, ec);
  if (ec) throw LinkError("cannot listen on '" + options.host + "': not an IP address");
  // A free port for UDP first, then the same number for TCP; another
  // program may hold that number for TCP, so a few tries.
  for (int attempt = 0;; ++attempt) {
    udp.open(address.is_v4() ? asio::ip::udp::v4() : asio::ip::udp::v6(), ec);
    if (!ec) udp.bind({address, options.port}, ec);
    if (ec)
      throw LinkError("cannot listen on " + options.host + ":" + std::to_string(options.port) +
                      " (UDP): " + ec.message());
    bound_port = udp.local_endpoint().port();
    const asio::ip::tcp::endpoint endpoint{address, bound_port};
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) return;
    asio::error_code ignored;
    acceptor.close(ignored);
    udp.close(ignored);
    if (options.port != 0 || attempt == 8)
      throw LinkError("cannot listen on " + options.host + ":" + std::to_string(bound_port) +
                      " (TCP): " + ec.message());
  }
}

void HartIpServer::Impl::shut_down() {
  if (stopped) return;
  stopped = true;
  asio::error_code ignored;
  acceptor.close(ignored);
  udp.close(ignored);
  sweeper.cancel();
  if (!udp_sessions.empty() || !connections.empty()) log("closing " + std::to_string(session_total()) + " session(s)");
  udp_sessions.clear();
  dtls_peers.clear();
  for (const auto& c : connections) {
    c->state.open = false;
    c->socket.shutdown(asio::socket_base::shutdown_both, ignored);
    c->socket.close(ignored);
  }
  connections.clear();
  count();
}

HartIpServer::HartIpServer(std::shared_ptr<protocol::Transport> device, HartIpServerOptions options)
    : impl_(std::make_shared<Impl>(std::move(device), std::move(options))) {
  if (!impl_->device) throw LinkError("a HART-IP server needs a device to serve");
  if (impl_->options.psk) {
    impl_->tls = make_tls_context(*impl_->options.psk, /*server=*/true);
    impl_->dtls = make_dtls_context(*impl_->options.psk, /*server=*/true);
    impl_->dtls_listener = std::make_unique<DtlsListener>(impl_->dtls);
  }
  impl_->bind();
  impl_->started = impl_->wall_now();
}

HartIpServer::~HartIpServer() {
  impl_->shut_down();
  impl_->io.restart();
  impl_->io.poll();
}

std::uint16_t HartIpServer::port() const { return impl_->bound_port; }

void HartIpServer::run() {
  auto& impl = *impl_;
  impl.receive_datagram();
  impl.accept();
  impl.sweep();
  impl.io.run();
}

void HartIpServer::stop() {
  asio::post(impl_->io, [self = impl_] { self->shut_down(); });
}

std::size_t HartIpServer::session_count() const { return impl_->open_sessions; }

std::size_t HartIpServer::dtls_association_count() const { return impl_->open_associations; }

protocol::Bytes HartIpServer::answer(std::span<const std::uint8_t> message) {
  bool close_after = false;
  const auto answer = impl_->handle(message, impl_->direct, close_after);
  if (close_after) impl_->direct = {};
  impl_->record_ended();
  return answer ? hip::encode_message(*answer) : protocol::Bytes{};
}

}  // namespace tolvis::links
