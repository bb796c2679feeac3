// Current-output simulation and the last diagnostic code. Both run until the
// user aborts them, and leave their last step to an abort method.
#include "methods/bodies.h"

namespace methods {

namespace {

using text::TaggedText;

constexpr const char* switch_sim = "switch_sim";
constexpr std::int16_t sim_off = 0;
constexpr std::int16_t sim_on = 1;

constexpr TaggedText reset_question{"Reset value?", text::de049, "Wert zuruecksetzen?"};
constexpr TaggedText yes_no{"Yes;No", text::de049, "Ja;Nein"};
// One display line of 21 characters per phrase.
constexpr TaggedText last_diagnostic_display{"LAST DIAGNOSTIC      >%{0}", text::de049, "LETZT. DIAGN. CODE   >%{0}"};
constexpr std::int32_t refresh_seconds = 3;

}  // namespace

void sim_current(const Call& call) {
  Frame f(call, Buffers::status, Reactions::response_code_and_status);
  f.rt->AddAbortMethod(abort_method::simulation);
  f.rt->AssignInt(switch_sim, sim_on);
  f.rt->IntAssign(variable_array_index, element::switch_sim);
  f.send(command::write_unit_parameter);
  if (f.response_code() != 0) {
    // Refused: nothing to switch off any more, so the abort method goes
    // before the response is shown.
    f.rt->RemoveAbortMethod(abort_method::simulation);
    f.display_response_status(command::write_unit_parameter);
    return;
  }

  // Ends only through the abort sequence, which switches the simulation off.
  for (;;) {
    f.hand_over({Local::status});
    f.get_dev_var_value(sim_current_label, Frame::no_ids(), variable("simulation_current"));
    f.rt->IntAssign(variable_array_index, element::simulation_current);
    f.send_checked(command::write_unit_parameter);
  }
}

void abort_simulation(const Call& call) {
  Frame f(call, Buffers::status, Reactions::response_code_and_status);
  f.rt->AssignInt(switch_sim, sim_off);
  f.rt->IntAssign(variable_array_index, element::switch_sim);
  f.send_checked(command::write_unit_parameter);
}

void last_diag_meth(const Call& call) {
  Frame f(call, Buffers::status, Reactions::response_code_and_status);
  f.rt->AddAbortMethod(abort_method::dynamic);
  f.varid[0] = f.var_id(variable("last_diagnostic"));
  // Set once: abort_dynamic writes whatever parameter the index selects.
  f.rt->IntAssign(variable_array_index, element::last_diagnostic);

  // Ends only through the abort sequence.
  for (;;) {
    f.send_checked(command::read_unit_parameter);
    f.hand_over({Local::rc, Local::varid, Local::status});
    f.delay_for(refresh_seconds, last_diagnostic_display, f.ids());
  }
}

void abort_dynamic(const Call& call) {
  Frame f(call, Buffers::status, Reactions::response_code_and_status);
  f.hand_over({Local::rc, Local::status});
  f.rc = f.select_from_list(reset_question, Frame::no_ids(), yes_no);
  if (f.rc != 0) return;  // "No", or anything but the first option
  // The index is the one that the aborted last_diag_meth left: last_diagnostic.
  f.send_checked(command::write_unit_parameter);
}

}  // namespace methods
