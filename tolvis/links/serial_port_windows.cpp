// The serial port on Windows: a COM port through the communications API.
// Windows reports parity and framing errors per read, not per byte, so
// every byte of a read that saw one counts as damaged.
#include "tolvis/links/serial_link.h"

#include <algorithm>

// After our own headers: it defines as macros names that they use.
#include <windows.h>

namespace tolvis::links {

namespace {

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string system_error() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message(text ? text : "", length);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return (message.empty() ? std::string("error") : message) + " (" + std::to_string(code) + ")";
}

// "COM3" as the device name that also reaches COM10 and above.
std::wstring device_name(const std::string& path) {
  std::wstring name(path.begin(), path.end());
  if (name.rfind(L"\\\\.\\", 0) != 0) name = L"\\\\.\\" + name;
  return name;
}

}  // namespace

SerialPort::SerialPort(std::string path, bool rts_keying) : path_(std::move(path)), rts_keying_(rts_keying) {
  // Opened for this program alone: a COM port cannot be shared.
  HANDLE port = CreateFileW(device_name(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const bool busy = GetLastError() == ERROR_ACCESS_DENIED;
    throw LinkError("cannot open the serial port " + path_ + ": " +
                    (busy ? std::string("it is in use by another program") : system_error()));
  }
  handle_ = reinterpret_cast<std::intptr_t>(port);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) fail("is no serial port: " + system_error());
  // 1200 bit/s, 8 data bits, odd parity, 1 stop bit; parity checked; no flow
  // control; RTS ours to key (or left on for modems that key themselves).
  dcb.BaudRate = CBR_1200;
  dcb.ByteSize = 8;
  dcb.Parity = ODDPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = rts_keying_ ? RTS_CONTROL_DISABLE : RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(port, &dcb)) fail("cannot set 1200 bit/s, 8 data bits, odd parity: " + system_error());
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  // Unkeyed until there is something to send. A port without modem lines
  // (a pseudo-terminal behind Wine, some virtual ports) has no RTS to key.
  if (rts_keying_ && !EscapeCommFunction(port, CLRRTS)) modem_lines_ = false;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  if (handle_ == -1) return;
  CloseHandle(handle_of(handle_));
  handle_ = -1;
}

void SerialPort::fail(const std::string& what) {
  close();
  throw LinkError("serial port " + path_ + ": " + what);
}

void SerialPort::send(const protocol::Bytes& bytes) {
  if (handle_ == -1) throw LinkError("serial port " + path_ + ": closed after an earlier failure");
  HANDLE port = handle_of(handle_);
  // Five times the wire time of the frame, at least a second.
  COMMTIMEOUTS timeouts{};
  timeouts.WriteTotalTimeoutConstant =
      static_cast<DWORD>(std::max(1000.0, protocol::wire_seconds(bytes.size()) * 5000.0));
  if (!SetCommTimeouts(port, &timeouts)) fail("cannot set its time-outs: " + system_error());
  const bool key = rts_keying_ && modem_lines_;
  if (key && !EscapeCommFunction(port, SETRTS)) fail("cannot key the modem (RTS): " + system_error());
  DWORD written = 0;
  const bool sent =
      WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  if (!sent) fail("cannot send: " + (written < bytes.size() ? std::string("the port takes no bytes") : system_error()));
  FlushFileBuffers(port);  // until the last byte is on the line
  if (key) EscapeCommFunction(port, CLRRTS);
}

std::vector<LineByte> SerialPort::receive(std::chrono::milliseconds timeout) {
  if (handle_ == -1) throw LinkError("serial port " + path_ + ": closed after an earlier failure");
  HANDLE port = handle_of(handle_);
  // A read that returns as soon as a byte is there, or after `timeout`.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(std::max<std::int64_t>(1, timeout.count()));
  if (!SetCommTimeouts(port, &timeouts)) fail("the port is gone: " + system_error());
  std::uint8_t buffer[256];
  DWORD count = 0;
  if (!ReadFile(port, buffer, sizeof buffer, &count, nullptr)) fail("the port is gone: " + system_error());
  DWORD errors = 0;
  ClearCommError(port, &errors, nullptr);
  const bool damaged = (errors & (CE_RXPARITY | CE_FRAME | CE_BREAK | CE_OVERRUN | CE_RXOVER)) != 0;
  std::vector<LineByte> out;
  for (DWORD i = 0; i < count; ++i) out.push_back({buffer[i], damaged});
  return out;
}

}  // namespace tolvis::links
