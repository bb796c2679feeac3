// Failures of host operations.
//
// A host operation that fails throws; the server catches nothing, so the
// failure reaches the caller of the entry operation, as an automation error
// (number, source, description) would.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/api.h"

namespace host {

// Automation error numbers used by this system.
inline constexpr std::uint32_t E_INVALIDARG = 0x80070057u;
inline constexpr std::uint32_t E_NOINTERFACE = 0x80004002u;
inline constexpr std::uint32_t E_POINTER = 0x80004003u;
inline constexpr std::uint32_t E_FAIL = 0x80004005u;
inline constexpr std::uint32_t E_UNEXPECTED = 0x8000FFFFu;

class HOST_API Error : public std::runtime_error {
 public:
  Error(std::uint32_t number, std::string source, std::string description);

  std::uint32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }

 private:
  std::uint32_t number_;
  std::string source_;
  std::string description_;
};

}  // namespace host
