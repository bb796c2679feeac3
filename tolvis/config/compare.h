// What differs between two configurations of the device.
#pragma once

#include <string>
#include <vector>

#include "platform/hostlib/model.h"
#include "tolvis/config/dataset.h"
#include "tolvis/session/language.h"

namespace tolvis::config {

struct Difference {
  std::string name;
  std::string label;
  // Each side's value with its unit; "(not in it)" when the side lacks it.
  std::string file_text;
  std::string other_text;
};

// The configuration variables (model_check.h: is_configuration) whose value
// or unit differs between `file` and `other`, in the order of `file`, then
// those only `other` has. Values are the same when they encode to the same
// bytes on the wire (tolvis/values/equality.h: 0.4 and 0.4000000059604645 are
// the same float, a text the same without its filling blanks); units count
// where a unit variable gives them. Both datasets must have passed
// check_dataset.
std::vector<Difference> compare(const platform::hostlib::Model& model, const Dataset& file, const Dataset& other,
                                tolvis::session::Language language);

}  // namespace tolvis::config
