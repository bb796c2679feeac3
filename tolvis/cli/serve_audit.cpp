#include "tolvis/cli/serve_audit.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "tolvis/cli/model_items.h"
#include "tolvis/config/dataset.h"

namespace tolvis::cli {

AuditTrail::AuditTrail(const std::string& file, std::set<std::uint16_t> unaudited)
    : file_(file), unaudited_(std::move(unaudited)), out_(file, std::ios::app | std::ios::binary) {
  if (!out_) throw UserError("serve: cannot open the audit file " + file + " to append to it");
}

void AuditTrail::record(const tolvis::links::PduRecord& pdu) {
  if (unaudited_.contains(pdu.command)) return;
  nlohmann::ordered_json line;
  line["time"] = tolvis::config::utc_now();
  line["client"] = pdu.client;
  line["session"] = pdu.session;
  line["command"] = pdu.command;
  line["response_code"] = pdu.response_code ? nlohmann::ordered_json(*pdu.response_code) : nullptr;
  std::lock_guard lock(mutex_);
  out_ << line.dump() << '\n' << std::flush;
  if (!out_) throw std::runtime_error("the audit file " + file_ + " cannot be written: serving stopped");
}

}  // namespace tolvis::cli
