// Pressure calibration against a pressure that the user applies: the bias
// (zero) point, and the lower and upper sensor calibration points.
#include "methods/bodies.h"

namespace methods {

namespace {

using text::TaggedText;

// SelectFromList returns the position of the chosen option. Choosing "Set as bias value" gives 0,
// the only result that leads on to zeroing.
constexpr TaggedText bias_options{"Set as bias value;Read new value", text::de049,
                                  "Als BIAS-Druck setzen;Wert neu einlesen"};

constexpr TaggedText pressure_stable{
    "Press OK when pressure is stable",           text::fr, "Appuyer sur OK quand la pression est stable.",   text::de,
    "OK drücken wenn Druck stabil beaufschlagt.", text::kt, "aturyokuga annteisitara .b.OK.e.wo ositekudasai"};

// One calibration point: the variable that holds the value being entered, the array element that
// the write command selects for it, and the prompt of its entry dialog.
struct SensorPoint {
  const char* variable;
  std::int16_t element;
  TaggedText prompt;  // phrases padded to the transmitter's 21-character display lines
};

constexpr SensorPoint low_point{variable("low_sensor_cal"),
                                element::low_sensor_cal,
                                {"LOW SENSOR CAL.      DAMPED PRESSURE      >%{0} %{1}", text::de049,
                                 "LOW SENSOR CAL.      GEDÄMPFTER DRUCK     >%{0} %{1}"}};
constexpr SensorPoint high_point{variable("high_sensor_cal"),
                                 element::high_sensor_cal,
                                 {"HIGH SENSOR CAL.     DAMPED PRESSURE      >%{0} %{1}", text::de049,
                                  "HIGH SENSOR CAL.     GEDÄMPFTER DRUCK     >%{0} %{1}"}};

static_assert(process_value_prompt.well_formed() && pressure_stable.well_formed() && low_point.prompt.well_formed() &&
              high_point.prompt.well_formed());

// Leaves variable_array_index at damped_pressure. A caller that writes afterwards must select its
// own element first.
void read_damped_pressure(Frame& f) {
  f.rt->IntAssign(variable_array_index, element::damped_pressure);
  f.send(command::read_unit_parameter);  // shown as it comes: no response-code check
}

// The user first confirms that the pressure is steady, then the damped pressure is read, then the
// entry dialog opens. Only a value that the user confirms with rc 0 reaches the device.
void sensor_calibration(const Call& call, const SensorPoint& point) {
  Frame f(call, Buffers::status_and_text, Reactions::response_code);
  f.disp_string1->SetText(f.rt->DictionaryText(pressure_stable.str()));
  // The locals go over before the acknowledgement too, although it names no variables.
  f.hand_over({Local::fval, Local::rc, Local::varid, Local::status, Local::disp_string1, Local::slen1});
  f.acknowledge(f.disp_string1->Text(), Frame::no_ids());

  // varid[0] and varid[1] fill %{0} and %{1} of the prompt, for example ">12.5 bar" when the
  // damped pressure is 12.5 and the unit is bar.
  f.varid[0] = f.var_id(variable("damped_pressure"));
  f.varid[1] = f.var_id(variable("pressure_unit"));
  f.fval = f.rt->FloatValue(point.variable);  // the entry starts from the present calibration value
  read_damped_pressure(f);

  f.hand_over({Local::fval, Local::rc, Local::varid, Local::status, Local::disp_string1, Local::slen1});
  f.rc = f.get_local_var_value(point.prompt, f.ids());
  if (f.rc != 0) return;  // nothing entered: nothing is written

  f.rt->AssignFloat(point.variable, f.fval);
  // This must be set again here, because read_damped_pressure left the index at damped_pressure
  // and the write would otherwise go to that element.
  f.rt->IntAssign(variable_array_index, point.element);
  f.send_checked(command::write_unit_parameter);
}

}  // namespace

// Each pass reads the pressure afresh and offers the two options. On the first option it zeroes
// the PV, then reads back the bias pressure and both range values. The loop is left only when
// abort_test throws BodyEnded.
void automatic_bias(const Call& call) {
  Frame f(call, Buffers::status, Reactions::response_code);
  f.varid[0] = f.var_id(variable("damped_pressure"));
  f.varid[1] = f.var_id(variable("pressure_unit"));

  // Ends only through the abort sequence.
  for (;;) {
    read_damped_pressure(f);
    f.hand_over({Local::rc, Local::varid, Local::status});
    f.rc = f.select_from_list(process_value_prompt, f.ids(), bias_options);
    if (f.rc != 0) continue;  // "Read new value", or anything but the first option

    f.send_checked(command::set_pv_zero);
    for (const std::int16_t read_back :
         {element::bias_pressure, element::lower_range_value, element::upper_range_value}) {
      f.rt->IntAssign(variable_array_index, read_back);
      f.send_checked(command::read_unit_parameter);
    }
  }
}

void automatic_low_sensor_cal(const Call& call) { sensor_calibration(call, low_point); }
void automatic_high_sensor_cal(const Call& call) { sensor_calibration(call, high_point); }

}  // namespace methods
