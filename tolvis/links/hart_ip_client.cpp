#include "tolvis/links/hart_ip_client.h"

#include "tolvis/links/hart_ip_client_impl.h"

namespace tolvis::links {

void HartIpClient::Impl::dtls_handshake(Clock::time_point deadline) {
  asio::error_code ec;
  udp.connect(peer, ec);
  if (ec) fail("cannot send to it: " + ec.message());
  udp_connected = true;
  dtls = std::make_unique<DtlsAssociation>(dtls_context);
  const auto identity = " (identity " + options.psk->identity + ")";
  const auto send_flight = [&] {
    for (const auto& datagram : dtls->outgoing()) udp.send(asio::buffer(datagram), 0, ec);
  };
  std::vector<std::uint8_t> buffer(options.max_message + 1024);
  try {
    dtls->start();
    send_flight();
    while (!dtls->established()) {
      const auto now = Clock::now();
      if (now >= deadline)
        fail("the server refused the key" + identity + ", or none answers: no DTLS handshake in time");
      // A flight without an answer goes out again when OpenSSL's timer says.
      const auto retry = dtls->timer().value_or(std::chrono::milliseconds(250));
      bool done = false;
      asio::error_code result;
      std::size_t size = 0;
      udp.async_receive(asio::buffer(buffer), [&](const asio::error_code& e, std::size_t n) {
        result = e;
        size = n;
        done = true;
      });
      if (!run_until(done, std::min(deadline, now + retry))) {
        dtls->timer_ran_off();
        send_flight();
        continue;
      }
      if (result) continue;  // nothing listens there (yet): the timer sends again
      dtls->take(std::span(buffer.data(), size));
      send_flight();
    }
  } catch (const LinkError& e) {
    if (!dtls) throw;  // fail() above, the connection dropped already
    fail("the server refused the key" + identity + ": the DTLS handshake failed (" + e.what() + ")");
  }
}

bool HartIpClient::Impl::open_datagram(protocol::Bytes& bytes) {
  std::vector<protocol::Bytes> records;
  try {
    records = dtls->take(bytes);
  } catch (const LinkError& e) {
    fail(std::string("the DTLS association failed: ") + e.what());
  }
  for (const auto& datagram : dtls->outgoing()) {
    asio::error_code ignored;
    udp.send(asio::buffer(datagram), 0, ignored);
  }
  // Every record of the datagram, every message of a record.
  for (const auto& record : records)
    for (const auto message : messages_of(record)) unread.emplace_back(message.begin(), message.end());
  if (unread.empty()) return false;
  bytes = std::move(unread.front());
  unread.pop_front();
  return true;
}

HartIpClient::HartIpClient(HartIpClientOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->start_keeper();
}

HartIpClient::~HartIpClient() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->keeper.join();
  std::lock_guard lock(impl_->mutex);
  impl_->close_session();
}

void HartIpClient::open() {
  std::lock_guard lock(impl_->mutex);
  impl_->open();
  impl_->wake.notify_all();
}

protocol::Bytes HartIpClient::transact(const protocol::Bytes& request) {
  std::lock_guard lock(impl_->mutex);
  impl_->open();
  impl_->wake.notify_all();
  // The token-passing PDU is the frame from its delimiter on: preambles
  // belong to an FSK line and are never sent over IP.
  const auto frame = protocol::without_preambles(request);
  const protocol::Bytes pdu(frame.begin(), frame.end());
  std::optional<hip::Message> answer;
  try {
    answer = impl_->exchange(hip::message_id::pdu, pdu, impl_->options.reply_timeout);
  } catch (const SessionLost&) {
    // The session ran off its timer (the program stood still longer than
    // the keep-alives allow): a new session, and the request once more.
    impl_->drop_connection();
    impl_->open();
    answer = impl_->exchange(hip::message_id::pdu, pdu, impl_->options.reply_timeout);
  }
  if (!answer) return {};
  return std::move(answer->body);
}

void HartIpClient::keep_alive() {
  std::lock_guard lock(impl_->mutex);
  impl_->open();
  if (!impl_->exchange(hip::message_id::keep_alive, {}, impl_->options.reply_timeout))
    throw LinkError(impl_->where() + ": no answer to the keep-alive");
}

protocol::hart_ip::AuditLog HartIpClient::read_audit_log(std::uint8_t first, std::uint8_t count) {
  std::lock_guard lock(impl_->mutex);
  impl_->open();
  const auto answer =
      impl_->exchange(hip::read_audit_log, hip::encode_audit_request({first, count}), impl_->options.reply_timeout);
  if (!answer) throw LinkError(impl_->where() + ": no answer to Read Audit Log");
  try {
    return hip::decode_audit_log(answer->body);
  } catch (const hip::MessageError& e) {
    throw LinkError(impl_->where() + ": the answer to Read Audit Log is none: " + e.what());
  }
}

void HartIpClient::close() {
  std::lock_guard lock(impl_->mutex);
  impl_->close_session();
}

std::chrono::milliseconds HartIpClient::inactivity() const { return impl_->granted; }

std::string HartIpClient::where() const { return impl_->where(); }

}  // namespace tolvis::links
