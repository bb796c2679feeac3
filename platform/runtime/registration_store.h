// Where servers record their classes and type libraries, and where a host
// looks a class up: the registration store file (registry.h) or, on
// Windows, the system registry under HKEY_CLASSES_ROOT. $TOLVIS_REGISTRY
// chooses a store file on every system (tests, a portable installation).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/api.h"

namespace platform::runtime {

struct RegistrationRecord {
  std::string key;   // "CLSID\{...}\InprocServer32"
  std::string name;  // empty: the key's default value
  std::string value;
};

class COM_API RegistrationStore {
 public:
  // The store of this process: $TOLVIS_REGISTRY when set; otherwise the
  // system registry on Windows, and Registry::location() elsewhere.
  static RegistrationStore of_process();
  static RegistrationStore file(std::filesystem::path file) { return RegistrationStore(std::move(file)); }

  // All or nothing for a store file (replaced whole); in the system registry
  // each value is written in turn, and the first failure stops.
  void record(const std::vector<RegistrationRecord>& records) const;
  // Removes each key and every key below it.
  void remove(const std::vector<std::string>& roots) const;
  std::optional<std::string> get(const std::string& key, const std::string& name = "") const;

  // For messages: the file, or the registry key that registrations go to.
  std::string name() const;

 private:
  explicit RegistrationStore(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}
  std::optional<std::filesystem::path> file_;  // none: the system registry
};

}  // namespace platform::runtime
