#include "protocol/hart_ip_audit.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace protocol::hart_ip {

namespace {

constexpr std::size_t log_header_size = 2 + 2 * 8 + 2 + 2;

void put_time(Bytes& out, WallTime time) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  const auto seconds = micros < 0 ? 0 : micros / 1'000'000;
  put_unsigned(out, static_cast<std::uint32_t>(seconds), 4);
  put_unsigned(out, static_cast<std::uint32_t>(micros < 0 ? 0 : micros % 1'000'000), 4);
}

// Reads a record's fields in order from `in`.
struct Reader {
  std::span<const std::uint8_t> in;
  std::uint32_t take(std::size_t width) {
    const auto value = get_unsigned(in.first(width));
    in = in.subspan(width);
    return value;
  }
  WallTime time() {
    const std::uint64_t seconds = take(4);
    const std::uint64_t micros = take(4);
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(seconds) +
                                                                    std::chrono::microseconds(micros)));
  }
  template <std::size_t N>
  std::array<std::uint8_t, N> bytes() {
    std::array<std::uint8_t, N> out{};
    std::copy_n(in.begin(), N, out.begin());
    in = in.subspan(N);
    return out;
  }
};

}  // namespace

Bytes encode_audit_request(const AuditRequest& request) { return {request.first, request.count}; }

AuditRequest decode_audit_request(std::span<const std::uint8_t> body) {
  if (body.size() < 2) throw MessageError("a Read Audit Log request needs 2 bytes, got " + std::to_string(body.size()));
  return {body[0], body[1]};
}

Bytes encode_audit_log(const AuditLog& log) {
  const auto count = std::min<std::size_t>(log.sessions.size(), 255);
  Bytes out{log.first, static_cast<std::uint8_t>(count)};
  put_time(out, log.powered_up);
  put_time(out, log.security_changed);
  put_unsigned(out, log.server_status, 2);
  put_unsigned(out, session_record_size, 2);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& s = log.sessions[i];
    out.insert(out.end(), s.ipv4.begin(), s.ipv4.end());
    out.insert(out.end(), s.ipv6.begin(), s.ipv6.end());
    put_unsigned(out, s.client_port, 2);
    put_unsigned(out, s.server_port, 2);
    put_time(out, s.began);
    put_time(out, s.ended);
    put_unsigned(out, s.status, 2);
    put_unsigned(out, s.start_changes, 2);
    put_unsigned(out, s.end_changes, 2);
    put_unsigned(out, s.publish_pdus, 4);
    put_unsigned(out, s.request_pdus, 4);
    put_unsigned(out, s.response_pdus, 4);
  }
  return out;
}

AuditLog decode_audit_log(std::span<const std::uint8_t> body) {
  if (body.size() < log_header_size)
    throw MessageError("a Read Audit Log response needs " + std::to_string(log_header_size) + " bytes, got " +
                       std::to_string(body.size()));
  Reader r{body};
  AuditLog log;
  log.first = static_cast<std::uint8_t>(r.take(1));
  const auto count = r.take(1);
  log.powered_up = r.time();
  log.security_changed = r.time();
  log.server_status = static_cast<std::uint16_t>(r.take(2));
  const auto size = r.take(2);
  if (size < session_record_size)
    throw MessageError("session records of " + std::to_string(size) + " bytes, fewer than " +
                       std::to_string(session_record_size));
  if (r.in.size() < count * size)
    throw MessageError(std::to_string(count) + " session records of " + std::to_string(size) + " bytes in " +
                       std::to_string(r.in.size()) + " bytes");
  for (std::uint32_t i = 0; i < count; ++i) {
    Reader record{r.in.first(size)};
    r.in = r.in.subspan(size);
    SessionRecord s;
    s.ipv4 = record.bytes<4>();
    s.ipv6 = record.bytes<16>();
    s.client_port = static_cast<std::uint16_t>(record.take(2));
    s.server_port = static_cast<std::uint16_t>(record.take(2));
    s.began = record.time();
    s.ended = record.time();
    s.status = static_cast<std::uint16_t>(record.take(2));
    s.start_changes = static_cast<std::uint16_t>(record.take(2));
    s.end_changes = static_cast<std::uint16_t>(record.take(2));
    s.publish_pdus = record.take(4);
    s.request_pdus = record.take(4);
    s.response_pdus = record.take(4);
    log.sessions.push_back(s);
  }
  return log;
}

std::string format_wall_time(WallTime time) {
  if (time == WallTime{}) return "";
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(micros % 1'000'000 / 1000));
  return text;
}

}  // namespace protocol::hart_ip
