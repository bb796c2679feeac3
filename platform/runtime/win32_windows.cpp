#include <windows.h>

#include "platform/runtime/win32.h"

namespace platform::runtime::win32 {

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

std::string error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", length);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return (message.empty() ? std::string("error") : narrow(message)) + " (" + std::to_string(code) + ")";
}

HKEY writable_root() { return is_elevated() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

const wchar_t* classes = L"Software\\Classes\\";

}  // namespace

const void* image_base(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

std::size_t image_size(const void* base) {
  const auto* bytes = static_cast<const unsigned char*>(base);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes + dos->e_lfanew);
  return nt->OptionalHeader.SizeOfImage;
}

std::wstring image_file_name(const void* base) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(static_cast<HMODULE>(const_cast<void*>(base)), name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

void* load_library(const std::wstring& file, std::string& why) {
  HMODULE handle = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!handle) why = error_text(GetLastError());
  return handle;
}

void* library_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void free_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

bool is_elevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

std::string classes_root_name() {
  return is_elevated() ? "HKEY_LOCAL_MACHINE\\Software\\Classes" : "HKEY_CURRENT_USER\\Software\\Classes";
}

std::string write_class_values(const std::vector<RegistryValue>& values) {
  const HKEY root = writable_root();
  for (const RegistryValue& entry : values) {
    HKEY key = nullptr;
    const std::wstring path = classes + wide(entry.key);
    LSTATUS status =
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return "cannot create " + entry.key + ": " + error_text(static_cast<DWORD>(status));
    const std::wstring name = wide(entry.name), value = wide(entry.value);
    status = RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "cannot write " + entry.key + ": " + error_text(static_cast<DWORD>(status));
  }
  return {};
}

std::string delete_class_tree(const std::string& key) {
  const std::wstring path = classes + wide(key);
  const LSTATUS status = RegDeleteTreeW(writable_root(), path.c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return {};
  return "cannot remove " + key + ": " + error_text(static_cast<DWORD>(status));
}

std::optional<std::string> read_class_value(const std::string& key, const std::string& name) {
  const std::wstring path = classes + wide(key), value_name = wide(name);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    DWORD type = 0, size = 0;
    if (RegGetValueW(root, path.c_str(), value_name.empty() ? nullptr : value_name.c_str(), RRF_RT_REG_SZ, &type,
                     nullptr, &size) != ERROR_SUCCESS)
      continue;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, path.c_str(), value_name.empty() ? nullptr : value_name.c_str(), RRF_RT_REG_SZ, &type,
                     value.data(), &size) != ERROR_SUCCESS)
      continue;
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return narrow(value);
  }
  return std::nullopt;
}

}  // namespace platform::runtime::win32
