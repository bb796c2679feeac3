// The registration store: what servers record about their classes and type
// libraries, and where a host looks up the file that serves a class.
//
// It stands in for the original platform's registry: keys named by paths
// ("CLSID\{...}\InprocServer32"), each holding named text values, the empty
// name being the key's default value. The store is one text file that is
// read whole and replaced whole, so an interrupted or failed update leaves
// the previous store as it was.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/api.h"

namespace platform::runtime {

class COM_API Registry {
 public:
  using Values = std::map<std::string, std::string>;  // value name -> text

  // The store file of this process: $TOLVIS_REGISTRY when set, otherwise
  // tolvis/components.reg under $XDG_CONFIG_HOME, otherwise under ~/.config.
  static std::filesystem::path location();

  // Reads a store file; a file that does not exist is an empty store. A file
  // that is not a store fails (REGDB_E_READREGDB) naming the file and line.
  static Registry load(const std::filesystem::path& file);
  // Writes the store beside the file and renames it over the file.
  void save(const std::filesystem::path& file) const;

  void set(const std::string& key, const std::string& name, const std::string& value);
  std::optional<std::string> get(const std::string& key, const std::string& name = "") const;
  // Removes the key and every key below it.
  void remove_tree(std::string_view key);

  const std::map<std::string, Values>& keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }
  friend bool operator==(const Registry&, const Registry&) = default;

 private:
  std::map<std::string, Values> keys_;
};

}  // namespace platform::runtime
