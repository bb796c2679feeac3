/*
 * Sends registration reads and writes to one of two places: a store file, which each call loads
 * and, when writing, saves whole through Registry; or, on Windows when no file is chosen, the
 * system registry through the win32 helpers. name() gives the target for error messages.
 */
#include "platform/runtime/registration_store.h"

#include <cstdlib>

#include "platform/runtime/registry.h"
#include "platform/runtime/result.h"
#if defined(_WIN32)
#include "platform/runtime/win32.h"
#endif

namespace platform::runtime {

RegistrationStore RegistrationStore::of_process() {
#if defined(_WIN32)
  // On Windows an empty variable counts as unset. Elsewhere, Registry::location() decides which
  // file is used.
  if (const char* chosen = std::getenv("TOLVIS_REGISTRY"); chosen && *chosen)
    return RegistrationStore(std::filesystem::path(chosen));
  return RegistrationStore(std::nullopt);
#else
  return RegistrationStore(Registry::location());
#endif
}

void RegistrationStore::record(const std::vector<RegistrationRecord>& records) const {
  // The file is read, changed in memory and saved once, so a failure before save leaves it as it
  // was.
  if (file_) {
    auto registry = Registry::load(*file_);
    for (const auto& record : records) registry.set(record.key, record.name, record.value);
    registry.save(*file_);
    return;
  }
#if defined(_WIN32)
  std::vector<win32::RegistryValue> values;
  for (const auto& record : records) values.push_back({record.key, record.name, record.value});
  // A non-empty text names what failed. It is raised together with the registry key being written.
  if (const auto failure = win32::write_class_values(values); !failure.empty())
    raise(REGDB_E_WRITEREGDB, "Registry", failure + " under " + name());
#endif
}

void RegistrationStore::remove(const std::vector<std::string>& roots) const {
  if (file_) {
    auto registry = Registry::load(*file_);
    for (const auto& root : roots) registry.remove_tree(root);
    registry.save(*file_);
    return;
  }
#if defined(_WIN32)
  for (const auto& root : roots)
    if (const auto failure = win32::delete_class_tree(root); !failure.empty())
      raise(REGDB_E_WRITEREGDB, "Registry", failure + " under " + name());
#endif
}

std::optional<std::string> RegistrationStore::get(const std::string& key, const std::string& name) const {
  // Each lookup loads the store file again, so writes from other processes show up.
  if (file_) return Registry::load(*file_).get(key, name);
#if defined(_WIN32)
  return win32::read_class_value(key, name);
#else
  // Outside Windows there is no system registry to fall back on.
  return std::nullopt;
#endif
}

std::string RegistrationStore::name() const {
  if (file_) return file_->string();
#if defined(_WIN32)
  return win32::classes_root_name();
#else
  return {};
#endif
}

}  // namespace platform::runtime
