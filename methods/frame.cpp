/*
 * Implements Frame. The constructor creates the buffers, fetches the method runtime for the call's
 * object and name, and sets reactions of 0, so that the body itself decides after each step. Each
 * wrapped runtime call is followed by abort_test. Once the host reports an abort, abort_test runs
 * the registered abort methods through execute and throws BodyEnded to unwind the body.
 * send_checked takes the response code from byte 0 of the status buffer that Send filled.
 * hand_over passes pointers to the Frame's own fields, not copies of their values.
 */
#include "methods/frame.h"

#include "methods/methods.h"

namespace methods {

namespace {

// Byte 0 holds the response code that response_code reads.
constexpr std::int32_t status_length = 3;
// Also becomes slen1, so the length the host is told matches the array.
constexpr std::int32_t text_length = 60;
// Every one of the 8 status bits set, so each reaction covers every bit.
constexpr std::uint8_t all_bits = 255;
constexpr std::int32_t go_on = 0;  // neither abort nor retry: the body decides

host::Ptr<host::IDDByteArray> character_array(std::int32_t length) {
  auto array = host::create<host::IDDByteArray>();
  array->SetLength(length);
  return array;
}

}  // namespace

// With Buffers::none, status stays null. Such a body may only use calls that do not touch it, as
// post_download does with send_command_trans.
Frame::Frame(const Call& c, Buffers buffers, Reactions reactions) : call(c) {
  if (buffers != Buffers::none) status = character_array(status_length);
  if (buffers == Buffers::status_and_text) disp_string1 = character_array(text_length);

  rt = call.component_model->MethodRuntime(call.obj, std::string(call.name));
  rt2_ = host::query_interface<host::IDDMethodRuntime2>(rt, "IDDMethodRuntime2");
  // slen1 stays 0 when there is no text buffer.
  if (disp_string1) slen1 = text_length;

  // Reactions that a case does not name keep the host's defaults. For example, response_code
  // leaves the device-status and communication reactions untouched.
  switch (reactions) {
    case Reactions::response_code: rt->SetResponseCodeReaction(go_on); break;
    case Reactions::response_code_and_status:
      rt->SetResponseCodeReaction(go_on);
      rt->SetDeviceStatusReaction(all_bits, go_on);
      rt->SetCommStatusReaction(all_bits, go_on);
      break;
    case Reactions::all:
      rt->SetResponseCodeReaction(go_on);
      rt->SetCommErrorReaction(go_on);
      rt->SetDeviceStatusReaction(all_bits, go_on);
      rt->SetCommStatusReaction(all_bits, go_on);
      break;
    case Reactions::status_and_comm_error:
      rt->SetDeviceStatusReaction(all_bits, go_on);
      rt->SetCommErrorReaction(go_on);
      break;
  }
}

// Bitwise on 16 bits, as the generated code has always done: an abort method
// runs with InAbort = -1 and so never stops here, but a host that passes 1
// for true leaves every other bit of Aborted standing.
void Frame::abort_test() {
  const host::Bool16 aborted = rt->Aborted();
  // In an ordinary run in_abort is 0, so any nonzero Aborted ends the body: -1 gives 0xFFFF and 1
  // gives 1. Under in_abort -1 the mask is 0 and the outcome is always 0.
  const auto outcome = static_cast<std::uint16_t>(aborted.bits & ~call.in_abort.bits);
  if (outcome == 0) return;
  abort_sequence();
  throw BodyEnded{};
}

// Runs every abort method, nested, for the same Obj; then walks the list,
// asked afresh, once more through the kernel. What an abort method does to
// the list shows in the second pass.
void Frame::abort_sequence() {
  // The count is read once, so this pass runs exactly that many items.
  const auto to_run = rt->AbortMethods();
  const auto run_count = to_run->Count();
  for (std::int32_t i = 0; i < run_count; ++i) {
    const auto ref = to_run->Item(i);
    const auto item = call.component_model->ItemTable()->Find(ref);
    // An unknown reference throws host::Error rather than BodyEnded, so execute does not catch it
    // and it leaves the body's caller.
    if (!item)
      throw host::Error(host::E_POINTER, "methods.abort_sequence",
                        "abort method " + ref->Name() + " is not in the item table");
    item->AsMethod();
    const std::string name = ref->Name();
    // Runs nested with True16, so every bit of the nested body's own abort test is masked off and
    // it runs to its end.
    execute(name, call.kernel, call.component_model, call.obj, host::True16);
  }
  const auto to_look_up = rt->AbortMethods();
  const auto look_up_count = to_look_up->Count();
  for (std::int32_t i = 0; i < look_up_count; ++i) call.kernel->LookupMethod(to_look_up->Item(i));
}

void Frame::send(std::int16_t command) {
  rt->Send(command, status);
  abort_test();
}

// A nonzero code is only shown. The body goes on either way, because the reactions were set to 0.
void Frame::send_checked(std::int16_t command) {
  send(command);
  if (response_code() != 0) display_response_status(command);
}

void Frame::send_command_trans(std::int16_t command, std::int16_t transaction) {
  rt->SendCommandTrans(command, transaction);
  abort_test();
}

std::int32_t Frame::var_id(const std::string& variable) {
  const std::int32_t id = rt->VarId(variable);
  abort_test();
  return id;
}

std::int32_t Frame::select_from_list(const text::TaggedText& prompt, const host::Value& ids,
                                     const text::TaggedText& options) {
  const std::int32_t result = rt->SelectFromList(prompt.str(), ids, options.str());
  abort_test();
  return result;
}

void Frame::acknowledge(const std::string& prompt, const host::Value& ids) {
  rt->Acknowledge(prompt, ids);
  abort_test();
}

void Frame::get_dev_var_value(const text::TaggedText& prompt, const host::Value& ids, const std::string& variable) {
  rt->GetDevVarValue(prompt.str(), ids, variable);
  abort_test();
}

std::int32_t Frame::get_local_var_value(const text::TaggedText& prompt, const host::Value& ids) {
  const std::int32_t result = rt->GetLocalVarValue(prompt.str(), ids, fval);
  abort_test();
  return result;
}

void Frame::delay_for(std::int32_t seconds, const text::TaggedText& prompt, const host::Value& ids) {
  rt->DelayFor(seconds, prompt.str(), ids);
  abort_test();
}

void Frame::display_response_status(std::int16_t command) {
  rt->DisplayResponseStatus(command, response_code());
  abort_test();
}

// Valid only after send has filled this status buffer.
std::uint8_t Frame::response_code() {
  std::uint8_t code = 0;
  status->Element(0, code);
  return code;
}

// SetLocals replaces whatever collection was handed over before, so each dialog sees exactly the
// locals listed for it, under their DDL names.
void Frame::hand_over(std::initializer_list<Local> locals) {
  auto collection = host::create<host::IKeyedCollection>();
  for (const Local local : locals) {
    switch (local) {
      case Local::status: collection->Add(host::Value(status), "status"); break;
      case Local::disp_string1: collection->Add(host::Value(disp_string1), "disp_string1"); break;
      case Local::slen1: collection->Add(host::Int32Ref{&slen1}, "slen1"); break;
      case Local::rc: collection->Add(host::Int32Ref{&rc}, "rc"); break;
      case Local::varid: collection->Add(host::Int32ArrayRef{varid}, "varid"); break;
      case Local::fval: collection->Add(host::FloatRef{&fval}, "fval"); break;
    }
  }
  rt->SetLocals(collection);
}

}  // namespace methods
