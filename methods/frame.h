// What every method body shares: its opening, its locals, the abort test,
// the abort sequence and the response-code check.
//
// A body talks to the device and the user only through the host's method
// services (IDDMethodRuntime, the HART DD method built-ins). It opens a Frame,
// then follows its step list, calling the runtime directly for assignments
// and value reads and through the Frame for every operation that is followed
// by the abort test.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/host.h"
#include "text/tagged_text.h"

namespace methods {

// What the host passed to ExecuteMethodBody, handed to the body unchanged.
struct Call {
  host::Ptr<host::IDDKernel> kernel;
  host::Ptr<host::IDDHartComponentModel> component_model;
  std::string_view name;
  host::Ptr<host::Unknown> obj;
  host::Bool16 in_abort;  // true (-1) when the method runs as another method's abort method
};

using Body = void (*)(const Call&);

// The character arrays that a body's definition declares.
enum class Buffers {
  none,             // __NDQ__post_download has no locals at all
  status,           // status[3], the status buffer of Send
  status_and_text,  // status[3] and disp_string1[60]
};

// The reactions that a body's definition sets when it opens, all with
// reaction 0: the runtime neither aborts nor retries, and the body looks at
// the response code itself.
enum class Reactions {
  response_code,             // SetResponseCodeReaction
  response_code_and_status,  // SetResponseCodeReaction, SetDeviceStatusReaction, SetCommStatusReaction
  all,  // SetResponseCodeReaction, SetCommErrorReaction, SetDeviceStatusReaction, SetCommStatusReaction
  status_and_comm_error,  // SetDeviceStatusReaction, SetCommErrorReaction
};

// The locals that a body hands to the runtime before a dialog, by their DDL
// names.
enum class Local { status, disp_string1, slen1, rc, varid, fval };

// Ends a body once the abort sequence has run; caught only by the dispatch.
struct BodyEnded {};

class Frame {
 public:
  // Sizes the character arrays, obtains the runtime and its second
  // interface, and sets the reactions, in this order.
  Frame(const Call& call, Buffers buffers, Reactions reactions);
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // The ids argument: the varid array by reference, or no variables at all.
  host::Value ids() { return host::Int32ArrayRef{varid}; }
  static host::Value no_ids() { return host::Value(std::int16_t{0}); }

  // Reads Aborted; when the method is aborted and does not run as an abort
  // method itself, runs the abort sequence and ends the body.
  void abort_test();

  // Operations followed by the abort test.
  void send(std::int16_t command);
  // Send, then show a response code other than 0 to the user.
  void send_checked(std::int16_t command);
  void send_command_trans(std::int16_t command, std::int16_t transaction);
  std::int32_t var_id(const std::string& variable);
  std::int32_t select_from_list(const text::TaggedText& prompt, const host::Value& ids,
                                const text::TaggedText& options);
  void acknowledge(const std::string& prompt, const host::Value& ids);
  void get_dev_var_value(const text::TaggedText& prompt, const host::Value& ids, const std::string& variable);
  // The entered value lands in fval.
  std::int32_t get_local_var_value(const text::TaggedText& prompt, const host::Value& ids);
  void delay_for(std::int32_t seconds, const text::TaggedText& prompt, const host::Value& ids);
  // Shows the response code held in the status buffer for `command`.
  void display_response_status(std::int16_t command);

  // Byte 0 of the status buffer: the response code of the last Send.
  std::uint8_t response_code();

  // A new locals collection with these entries, in this order, handed over
  // with SetLocals. Called before every dialog.
  void hand_over(std::initializer_list<Local> locals);

  const Call& call;
  host::Ptr<host::IDDMethodRuntime> rt;

  // The body's locals (only those its definition declares are handed over).
  host::Ptr<host::IDDByteArray> status;
  host::Ptr<host::IDDByteArray> disp_string1;
  std::int32_t slen1 = 0;
  std::int32_t rc = 0;
  std::array<std::int32_t, 3> varid{};
  float fval = 0;

 private:
  void abort_sequence();

  host::Ptr<host::IDDMethodRuntime2> rt2_;  // held while the body runs, never called
};

}  // namespace methods
