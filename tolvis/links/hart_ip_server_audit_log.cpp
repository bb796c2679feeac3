// The HART-IP server's audit log (message id 5, "Read Audit Log"): a record
// of each session from its initiate to its end, kept by the session's
// number; ended ones kept up to `ended_sessions_kept`, the oldest giving way.
#include <algorithm>
#include <set>

#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

hip::WallTime HartIpServer::Impl::wall_now() const {
  return options.wall_clock ? options.wall_clock() : std::chrono::system_clock::now();
}

void HartIpServer::Impl::record_opened(const SessionState& state) {
  hip::SessionRecord r;
  auto address = state.peer;
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  if (address.is_v4())
    r.ipv4 = address.to_v4().to_bytes();
  else
    r.ipv6 = address.to_v6().to_bytes();
  r.client_port = state.port;
  r.server_port = bound_port;
  r.began = wall_now();
  r.start_changes = r.end_changes = config_changes;
  if (state.version != hip::secure_version) r.status |= hip::session_status::insecure;
  if (!state.stream) r.status |= hip::session_status::udp;
  open_records[state.number] = r;
}

void HartIpServer::Impl::record_ending(const SessionState& state, std::uint16_t why) {
  const auto found = open_records.find(state.number);
  constexpr std::uint16_t endings = hip::session_status::timed_out | hip::session_status::aborted;
  // The first reason told is the one.
  if (found != open_records.end() && !(found->second.status & endings)) found->second.status |= why;
}

void HartIpServer::Impl::record_pdu(const SessionState& state, bool responded) {
  const auto found = open_records.find(state.number);
  if (found == open_records.end()) return;
  ++found->second.request_pdus;
  if (responded) ++found->second.response_pdus;
}

void HartIpServer::Impl::record_ended() {
  std::set<std::uint64_t> open;
  for (const auto& s : sessions()) open.insert(s.state->number);
  if (direct.open) open.insert(direct.number);
  for (auto it = open_records.begin(); it != open_records.end();) {
    if (open.contains(it->first)) {
      ++it;
      continue;
    }
    it->second.ended = wall_now();
    it->second.end_changes = config_changes;
    ended_records.emplace_back(it->first, it->second);
    if (ended_records.size() > ended_sessions_kept) ended_records.pop_front();
    it = open_records.erase(it);
  }
}

hip::Message HartIpServer::Impl::read_audit_log(const hip::Header& h, const protocol::Bytes& body) {
  hip::AuditRequest asked;
  try {
    asked = hip::decode_audit_request(body);
  } catch (const hip::MessageError&) {
    return answer_to(h, hip::message_type::error, hip::status::too_few_bytes);
  }
  record_ended();
  // Every record kept, in the order the sessions began.
  std::vector<std::pair<std::uint64_t, hip::SessionRecord>> all(ended_records.begin(), ended_records.end());
  for (auto [number, record] : open_records) {
    record.end_changes = config_changes;  // so far
    all.emplace_back(number, record);
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  hip::AuditLog log;
  log.first = asked.first;
  log.powered_up = log.security_changed = started;
  for (std::size_t i = asked.first; i < all.size() && log.sessions.size() < asked.count; ++i)
    log.sessions.push_back(all[i].second);
  return answer_to(h, hip::message_type::response, hip::status::success, hip::encode_audit_log(log));
}

}  // namespace tolvis::links
