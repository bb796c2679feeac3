// Working on a dataset instead of a device: the values shown from the file,
// writes checked as they are for the device and kept in the file. Nothing is
// sent anywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hostlib/model.h"
#include "tolvis/config/dataset.h"
#include "tolvis/session/language.h"

namespace tolvis::config {

// The menu that stands for the device's root menu when working offline.
inline constexpr std::string_view offline_root_menu = "offline_root_menu";

class OfflineConfiguration {
 public:
  // Reads the file and checks it against the model (DatasetError), then sets
  // the model's host values from it, so that attributes which follow other
  // values (a display format) follow the dataset's.
  OfflineConfiguration(std::filesystem::path file, const platform::hostlib::Model& model,
                       tolvis::session::Language language);

  const Dataset& dataset() const { return dataset_; }
  const std::filesystem::path& file() const { return file_; }

  // The dataset's value with its unit, or "(not in the dataset)".
  std::string show(std::string_view name) const;

  // Checks every assignment first (a variable of the dataset, not read only,
  // the value fitting its type, limits, enumeration and text length; throws
  // tolvis::session::SessionError naming the variable), then sets them all
  // and rewrites the file atomically. A unit variable written carries the
  // values expressed in it along: they keep their numbers, now in the new
  // unit, as a download would write them.
  void write(const std::vector<std::pair<std::string, std::string>>& assignments);

 private:
  void set_host_values() const;
  // The values that follow `unit` converted from `from` to `to`.
  void change_unit(Dataset& changed, const std::string& unit, std::int64_t from, std::int64_t to) const;

  std::filesystem::path file_;
  const platform::hostlib::Model& model_;
  tolvis::session::Language language_;
  Dataset dataset_;
};

}  // namespace tolvis::config
