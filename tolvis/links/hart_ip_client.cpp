#include "tolvis/links/hart_ip_client.h"

#include "tolvis/links/hart_ip_client_impl.h"

namespace tolvis::links {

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

void HartIpClient::close() {
  std::lock_guard lock(impl_->mutex);
  impl_->close_session();
}

std::chrono::milliseconds HartIpClient::inactivity() const { return impl_->granted; }

std::string HartIpClient::where() const { return impl_->where(); }

}  // namespace tolvis::links
