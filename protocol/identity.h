// The identity a HART device gives in its reply to command 0 (read unique
// identifier), decoded once by the universal revision the reply announces.
//
// Data after the two status bytes, by universal revision:
//
//   byte   5                 6                      7
//   0      254 (expansion)   254                    254
//   1      manufacturer      manufacturer           expanded device type (16 bits)
//   2      device type       device type            ...
//   3      request preambles (master to device), all revisions
//   4      universal revision
//   5      device revision
//   6      software revision
//   7      hardware revision (5 bits) and physical signaling code (3 bits)
//   8      flags
//   9-11   device id (24 bits)
//   12                       response preambles     response preambles
//   13                       max. device variables  max. device variables
//   14-15                    config change counter  config change counter
//   16                       extended status        extended status
//   17-18                                           manufacturer (16 bits)
//   19-20                                           private label distributor
//   21                                              device profile
//
// Checked against public material: the command 0 tables of ProSoft's
// ProLinx-HART and MVI56-HART driver manuals and Allen-Bradley's 1794-IE8H
// manual (bytes 0-11), the command 11 and 21 tables of Siemens' SITRANS F US
// and Biffi's ICON3000 HART manuals (the identity of command 0, bytes 0-21 of
// a revision 7 reply), and Wireshark's HART-IP dissector (packet-hartip.c,
// dissect_cmd0, which tests/protocol/identity_test.cpp also runs through
// tshark).
//
// Bytes beyond what the revision defines are ignored: a master must accept
// longer replies. A revision below 5 is read by the layout of 5 (its first 12
// bytes are the ones every revision shares), one above 7 by the layout of 7.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "protocol/frame.h"

namespace protocol {

// A command 0 reply that does not hold an identity; the message says why.
class IdentityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DeviceIdentity {
  std::uint8_t universal_revision = 0;
  // 8-bit code before revision 7, the 16-bit code of bytes 17-18 from 7 on.
  std::uint16_t manufacturer = 0;
  // As the device announces it: 8 bits before revision 7, the expanded 16-bit
  // device type from 7 on.
  std::uint16_t device_type = 0;
  // 16 bits in every revision: before 7 the manufacturer in the high byte and
  // the device type in the low one, which is how the expanded codes began.
  std::uint16_t expanded_device_type = 0;
  std::uint8_t device_revision = 0;
  std::uint8_t software_revision = 0;
  std::uint8_t hardware_revision = 0;   // 5 bits
  std::uint8_t physical_signaling = 0;  // 3 bits
  std::uint8_t flags = 0;
  std::uint8_t request_preambles = 0;  // that the device needs in a request
  std::uint32_t device_id = 0;         // 24 bits

  // From revision 6 on.
  std::optional<std::uint8_t> response_preambles;
  std::optional<std::uint8_t> max_device_variables;
  std::optional<std::uint16_t> config_change_counter;
  std::optional<std::uint8_t> extended_status;
  // From revision 7 on.
  std::optional<std::uint16_t> private_label_distributor;
  std::optional<std::uint8_t> device_profile;

  // The long (unique) address that every command after identification goes
  // to: the low 14 bits of the expanded device type (before revision 7: the
  // low 6 bits of the manufacturer and the device type), then the device id.
  Address long_address(bool primary_master = true) const;

  // "Orvatek (17), device type 0x0E, device revision 1, universal revision 5,
  // device id 0x01E240"; an unlisted maker as "manufacturer 0x00C8".
  std::string text() const;

  friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// Data bytes (after the status) that a command 0 reply of this universal
// revision must carry: 12 up to 5, 17 for 6, 22 from 7 on.
std::size_t identity_bytes(std::uint8_t universal_revision);

// The identity in a command 0 reply's data field, the two status bytes first
// (as Frame::data holds them). Throws IdentityError naming what is wrong: no
// status, a communication error or response code instead of an identity, no
// expansion code 254, or fewer bytes than the revision defines (with the
// count).
DeviceIdentity decode_identity(std::span<const std::uint8_t> reply_data);

}  // namespace protocol
