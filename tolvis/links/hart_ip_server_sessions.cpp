// The HART-IP server's share of its sessions among the clients: the timers
// that close a session or a connection, and the places given up for a
// newcomer, so that a few clients (or one client at many ports) cannot lock
// the others out.
#include <algorithm>

#include "tolvis/links/hart_ip_server_impl.h"

namespace tolvis::links {

std::vector<HartIpServer::Impl::SessionRef> HartIpServer::Impl::sessions() {
  std::vector<SessionRef> out;
  for (auto& [endpoint, state] : udp_sessions) {
    const auto client = endpoint;
    out.push_back({&state, describe_endpoint(endpoint) + " (UDP)", [this, client](const std::string& why) {
                     log("session closed for " + describe_endpoint(client) + " (UDP): " + why);
                     udp_sessions.erase(client);
                   }});
  }
  for (const auto& c : connections) {
    if (!c->state.open) continue;
    out.push_back({&c->state, c->name + " (TCP)", [c](const std::string& why) { c->drop(why); }});
  }
  return out;
}

std::size_t HartIpServer::Impl::session_total() const {
  std::size_t n = udp_sessions.size();
  for (const auto& c : connections) n += c->state.open ? 1 : 0;
  return n;
}

const HartIpServer::Impl::SessionRef* HartIpServer::Impl::yielding(const std::vector<SessionRef>& among,
                                                                   std::chrono::milliseconds evictable_idle) {
  const SessionRef* unused = nullptr;
  const SessionRef* idle = nullptr;
  for (const auto& s : among) {
    if (!s.state->used && (!unused || s.state->opened < unused->state->opened)) unused = &s;
    if (s.state->used && (!idle || s.state->last < idle->state->last)) idle = &s;
  }
  if (unused) return unused;
  if (idle && ServerClock::now() - idle->state->last >= evictable_idle) return idle;
  return nullptr;
}

std::optional<std::string> HartIpServer::Impl::make_room(const asio::ip::address& peer) {
  auto all = sessions();
  std::vector<SessionRef> own;
  std::copy_if(all.begin(), all.end(), std::back_inserter(own),
               [&](const SessionRef& s) { return s.state->peer == peer; });
  if (own.size() >= options.max_sessions_per_address) {
    const auto* given = yielding(own, options.evictable_idle);
    if (!given)
      return "all " + std::to_string(options.max_sessions_per_address) + " sessions of " + peer.to_string() +
             " in use";
    given->close("a newer session of the same address needs its place");
    all = sessions();
  }
  if (all.size() >= options.max_sessions) {
    const auto* given = yielding(all, options.evictable_idle);
    if (!given) return "all " + std::to_string(options.max_sessions) + " in use";
    record_ending(*given->state, hip::session_status::aborted);
    given->close("a new session needs its place");
  }
  return std::nullopt;
}

void HartIpServer::Impl::make_room_for_connection(const asio::ip::address& peer) {
  // The oldest connection without a session, among those of `peer` or all.
  const auto oldest_idle = [this](const asio::ip::address* of) {
    std::shared_ptr<Connection> oldest;
    std::size_t n = 0;
    for (const auto& c : connections) {
      if (c->state.open || (of && c->state.peer != *of)) continue;
      ++n;
      if (!oldest || c->accepted < oldest->accepted) oldest = c;
    }
    return std::make_pair(oldest, n);
  };
  if (auto [oldest, n] = oldest_idle(&peer); n >= options.max_sessions_per_address)
    oldest->drop("no session initiated, and a newer connection of the same address came");
  if (auto [oldest, n] = oldest_idle(nullptr); n >= options.max_idle_connections)
    oldest->drop("no session initiated, and a newer connection needs room");
}

void HartIpServer::Impl::sweep() {
  sweeper.expires_after(options.sweep_interval);
  sweeper.async_wait([self = shared_from_this()](const asio::error_code& ec) {
    if (ec || self->stopped) return;
    const auto now = ServerClock::now();
    const auto& o = self->options;
    // Why a session ends now; empty while it goes on.
    const auto ending = [&](const SessionState& s) -> std::string {
      if (now - s.last > s.inactivity) return "inactivity timer ran off";
      if (!s.used && now - s.opened > o.first_pdu_timeout) return "no PDU since the initiate";
      return {};
    };
    for (const auto& s : self->sessions()) {
      const auto why = ending(*s.state);
      if (why.empty()) continue;
      self->record_ending(*s.state, hip::session_status::timed_out);
      s.close("timed out, " + why);
    }
    const auto open = self->connections;  // drop() changes the set
    for (const auto& c : open)
      if (!c->state.open && now - c->accepted > o.initiate_timeout) c->drop("no session initiated in time");
    self->sweep_dtls();
    self->count();
    self->record_ended();
    self->sweep();
  });
}

}  // namespace tolvis::links
