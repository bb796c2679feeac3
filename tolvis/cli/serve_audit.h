// `serve --audit FILE`: an audit trail of what clients asked of the device,
// one JSON line per request that may change it (a command the description
// marks as a write or a command, or one it does not know), or per request
// with --audit-all:
//
//   {"time":"2026-12-13T16:50:02Z","client":"10.0.0.9:50123","session":3,"command":18,
//    "name":"write_tag_descriptor_date","request":{"tag":"X",...},
//    "before":{"tag":"OLD",...},"after":{"tag":"X",...},"response_code":0}
//
// "name" and "request" (the request's values decoded by the description)
// when the description has the command; "before" and "after" for a write:
// before, the last value of each variable seen in a reply through this
// server ("unknown" when none came: nothing is read for the trail); after,
// what the reply brought ("unknown" when it brought none).
// "response_code" is null when the device gave no answer. Each line is
// flushed as it is written: a crash loses at most the line being written.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "tolvis/codec/frame_layout.h"
#include "tolvis/links/hart_ip_server.h"

namespace tolvis::cli {

// What the description says of a command, for the audit lines.
struct CommandDecoding {
  std::string name;
  bool write = false;
  tolvis::codec::FrameLayout request, reply;  // of its first transaction
};
// A command's decoding by its number; none when the description lacks it.
using CommandDecoder = std::function<std::optional<CommandDecoding>(std::uint16_t command)>;

// The decoder of the description in `server_file`.
CommandDecoder description_decoder(const std::string& server_file);

class AuditTrail {
 public:
  // Appends to `file`; UserError when it cannot be opened. The commands in
  // `unaudited` get no line (the reads; empty with --audit-all). Without a
  // decoder, the lines carry no names or values.
  AuditTrail(const std::string& file, std::set<std::uint16_t> unaudited, CommandDecoder decoder = {});
  // Writes the record's line; std::runtime_error when the file cannot take
  // it, which ends the serving: an audit that loses lines is none.
  void record(const tolvis::links::PduRecord& pdu);

 private:
  const std::optional<CommandDecoding>& decoding(std::uint16_t command);

  std::string file_;
  std::set<std::uint16_t> unaudited_;
  CommandDecoder decoder_;
  std::map<std::uint16_t, std::optional<CommandDecoding>> decodings_;
  // The last value of each variable seen in a reply.
  std::map<std::string, nlohmann::ordered_json> last_seen_;
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace tolvis::cli
