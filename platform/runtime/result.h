// Results of the component runtime's operations, and the error information
// that travels with a failure.
//
// Entry points of a server object return a result code, as the original
// platform's do, and never let an exception cross them. The description of
// a failure goes along through the thread's error information, from which a
// caller rebuilds a host::Error with the full text.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "host/error.h"
#include "platform/runtime/api.h"

namespace platform::runtime {

// The original platform's HRESULT: negative means failure.
using HResult = std::int32_t;

constexpr HResult result_code(std::uint32_t bits) { return static_cast<HResult>(bits); }
constexpr bool succeeded(HResult hr) { return hr >= 0; }
constexpr bool failed(HResult hr) { return hr < 0; }

// The codes this runtime hands out, with the original platform's values.
inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_UNEXPECTED = result_code(0x8000FFFF);
inline constexpr HResult E_NOINTERFACE = result_code(0x80004002);
inline constexpr HResult E_POINTER = result_code(0x80004003);
inline constexpr HResult E_FAIL = result_code(0x80004005);
inline constexpr HResult E_OUTOFMEMORY = result_code(0x8007000E);
inline constexpr HResult E_INVALIDARG = result_code(0x80070057);
inline constexpr HResult CLASS_E_NOAGGREGATION = result_code(0x80040110);
inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = result_code(0x80040111);
inline constexpr HResult REGDB_E_READREGDB = result_code(0x80040150);
inline constexpr HResult REGDB_E_WRITEREGDB = result_code(0x80040151);
inline constexpr HResult REGDB_E_CLASSNOTREG = result_code(0x80040154);
inline constexpr HResult CO_E_DLLNOTFOUND = result_code(0x8004015F);
inline constexpr HResult CO_E_CLASSSTRING = result_code(0x800401F3);
inline constexpr HResult CO_E_ERRORINDLL = result_code(0x800401F9);
inline constexpr HResult ERROR_BAD_EXE_FORMAT = result_code(0x800700C1);
inline constexpr HResult ERROR_INVALID_DATA = result_code(0x8007000D);
inline constexpr HResult ERROR_RESOURCE_DATA_NOT_FOUND = result_code(0x80070714);

// A failure as the runtime reports it to a C++ caller.
[[noreturn]] COM_API void raise(HResult hr, std::string source, std::string description);

struct ErrorInfo {
  std::string source;
  std::string description;
};

// The calling thread's error information, set by the side that fails and
// taken (and cleared) by the side that called it.
COM_API void set_error_info(ErrorInfo info);
COM_API std::optional<ErrorInfo> take_error_info();

// Throws a host::Error for a failed result: the thread's error information
// when the failing side left some, else `source` and `what_failed`.
COM_API void check(HResult hr, const std::string& source, const std::string& what_failed);

// Runs `body` (returning HResult) and turns whatever it throws into a result
// code and the thread's error information, for entry points that must not
// throw.
template <class Body>
HResult guarded(const char* source, Body&& body) noexcept {
  try {
    take_error_info();
    return body();
  } catch (const host::Error& e) {
    set_error_info({e.source(), e.description()});
    return result_code(e.number());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    set_error_info({source, e.what()});
    return E_FAIL;
  } catch (...) {
    set_error_info({source, "unknown failure"});
    return E_UNEXPECTED;
  }
}

}  // namespace platform::runtime
