// `serve --audit FILE`: an audit trail of what clients asked of the device,
// one JSON line per request that may change it (a command the description
// marks as a write or a command, or one it does not know), or per request
// with --audit-all:
//
//   {"time":"2026-12-13T16:50:02Z","client":"10.0.0.9:50123","session":3,"command":18,"response_code":0}
//
// "response_code" is null when the device gave no answer. Each line is
// flushed as it is written: a crash loses at most the line being written.
#pragma once

#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "tolvis/links/hart_ip_server.h"

namespace tolvis::cli {

class AuditTrail {
 public:
  // Appends to `file`; UserError when it cannot be opened. The commands in
  // `unaudited` get no line (the reads; empty with --audit-all).
  AuditTrail(const std::string& file, std::set<std::uint16_t> unaudited);
  // Writes the record's line; std::runtime_error when the file cannot take
  // it, which ends the serving: an audit that loses lines is none.
  void record(const tolvis::links::PduRecord& pdu);

 private:
  std::string file_;
  std::set<std::uint16_t> unaudited_;
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace tolvis::cli
