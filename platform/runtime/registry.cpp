#include "platform/runtime/registry.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/runtime/result.h"

namespace platform::runtime {

namespace {

// The first line of every store file; the number is the format's version.
constexpr std::string_view store_header = "TOLVIS REGISTRY 1";

std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out += '"';
}

// Reads one quoted text at `at`, leaving `at` after its closing quote.
std::optional<std::string> unquoted(std::string_view line, std::size_t& at) {
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  std::string out;
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (c == '\\') {
      if (++at == line.size()) return std::nullopt;
      switch (line[at]) {
        case '\\': c = '\\'; break;
        case '"': c = '"'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        default: return std::nullopt;
      }
    }
    out += c;
  }
  return std::nullopt;
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::filesystem::path environment_path(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path Registry::location() {
  if (auto chosen = environment_path("TOLVIS_REGISTRY"); !chosen.empty()) return chosen;
  const std::filesystem::path file = std::filesystem::path("tolvis") / "components.reg";
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  if (auto config = environment_path("XDG_CONFIG_HOME"); config.is_absolute()) return config / file;
  if (auto home = environment_path("HOME"); !home.empty()) return home / ".config" / file;
  raise(E_FAIL, "Registry", "no place for the registration store: set TOLVIS_REGISTRY or HOME");
}

Registry Registry::load(const std::filesystem::path& file) {
  Registry registry;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return registry;

  std::ifstream in(file, std::ios::binary);
  if (!in || std::filesystem::is_directory(file, error))
    raise(REGDB_E_READREGDB, "Registry", "cannot read the registration store " + file.string());

  const auto corrupt = [&](int line_number, std::string_view what) {
    raise(REGDB_E_READREGDB, "Registry",
          file.string() + ":" + std::to_string(line_number) + ": not a registration store (" + std::string(what) + ")");
  };

  std::string line;
  int line_number = 0;
  if (!std::getline(in, line) || line != store_header) corrupt(1, "no header");
  ++line_number;
  Values* current = nullptr;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.size() < 3 || line.back() != ']') corrupt(line_number, "malformed key");
      current = &registry.keys_[line.substr(1, line.size() - 2)];
      continue;
    }
    if (!current) corrupt(line_number, "value outside any key");
    std::size_t at = 0;
    std::string name;
    if (line.front() == '@') {
      at = 1;
    } else {
      auto quoted_name = unquoted(line, at);
      if (!quoted_name || quoted_name->empty()) corrupt(line_number, "malformed value name");
      name = std::move(*quoted_name);
    }
    if (at >= line.size() || line[at] != '=') corrupt(line_number, "missing '='");
    ++at;
    auto value = unquoted(line, at);
    if (!value || at != line.size()) corrupt(line_number, "malformed value");
    (*current)[name] = std::move(*value);
  }
  if (in.bad()) raise(REGDB_E_READREGDB, "Registry", "cannot read the registration store " + file.string());
  return registry;
}

void Registry::save(const std::filesystem::path& file) const {
  std::ostringstream out;
  out << store_header << "\n";
  for (const auto& [key, values] : keys_) {
    out << "\n[" << key << "]\n";
    for (const auto& [name, value] : values)
      out << (name.empty() ? "@" : escaped(name)) << "=" << escaped(value) << "\n";
  }

  const auto fail = [&](const std::string& why) {
    raise(REGDB_E_WRITEREGDB, "Registry", "cannot write the registration store " + file.string() + ": " + why);
  };
  std::error_code error;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) fail(error.message());
  }
  auto temporary = file;
  temporary += ".new-" + std::to_string(::getpid());
  {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    stream << out.str();
    stream.flush();
    if (!stream) {
      std::filesystem::remove(temporary, error);
      fail("writing failed");
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    fail(error.message());
  }
}

void Registry::set(const std::string& key, const std::string& name, const std::string& value) {
  if (key.empty() || has_control_character(key) || has_control_character(name))
    raise(E_INVALIDARG, "Registry", "not a key or value name: " + escaped(key) + " " + escaped(name));
  keys_[key][name] = value;
}

std::optional<std::string> Registry::get(const std::string& key, const std::string& name) const {
  const auto found_key = keys_.find(key);
  if (found_key == keys_.end()) return std::nullopt;
  const auto found_value = found_key->second.find(name);
  if (found_value == found_key->second.end()) return std::nullopt;
  return found_value->second;
}

void Registry::remove_tree(std::string_view key) {
  const std::string below = std::string(key) + "\\";
  std::erase_if(keys_, [&](const auto& entry) {
    const std::string& name = entry.first;
    return name == key || name.starts_with(below);
  });
}

}  // namespace platform::runtime
