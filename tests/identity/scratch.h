// Test helpers: a scratch folder, environment settings restored on exit, and
// a registration store of the test's own.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace identity_test {

using test_support::ScratchFolder;

// Sets or clears environment variables; restores them on exit.
class ScopedEnvironment {
 public:
  ScopedEnvironment& set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    put(name, value);
    return *this;
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) put(name, value);
  }

 private:
  static void put(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    _putenv_s(name.c_str(), value ? value->c_str() : "");  // an empty value removes it
#else
    value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
#endif
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// The process's registration store, pointed at a file in a scratch folder.
class TemporaryStore {
 public:
  TemporaryStore() : file_(folder_.path() / "components.reg") { environment_.set("TOLVIS_REGISTRY", file_.string()); }

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  ScratchFolder folder_;
  std::filesystem::path file_;
  ScopedEnvironment environment_;
};

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace identity_test
