// Serial ports on termios for the scales, the receipt printer and the cash drawer: a named device
// opened exclusively in raw mode without flow control, blocking reads bounded by a time-out, and
// the device's earlier line settings put back when the port is closed.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/os/result.h"

namespace zavropos::serial {

// The settings of OpenPort. Zero fields take the defaults: 8 data bits, parity N, 1 stop bit.
struct PortConfig {
  std::string Name;          // "/dev/..." a device path; "COMn" or "\\.\COMn" a mapped port
  int Baud = 0;              // bits per second; one the system lacks fails the open
  int64_t ReadTimeout = 0;   // nanoseconds a read waits for its first byte; <= 0: no limit
  int64_t WriteTimeout = 0;  // nanoseconds a write may take in all; <= 0: no limit
  uint8_t Size = 0;          // data bits 5..8
  uint8_t Parity = 0;        // 'N', 'O', 'E', 'M' (mark) or 'S' (space)
  uint8_t StopBits = 0;      // 1 or 2 (15, one and a half, has no termios form and fails)
};

// The port names of config.json "SerialPorts": "COMn" -> device path.
using PortMap = std::map<std::string, std::string>;

// Installs where the port map comes from; it is asked at every open (the program reads
// config.json). Without one every COMn is /dev/ttyS(n-1). Thread-safe.
void SetPortMapSource(std::function<PortMap()> source);

// The device path of a port name: a name beginning with "/" is itself; "COMn" and "\\.\COMn"
// (n >= 1) are the map's entry for "COMn" when it has one, else /dev/ttyS(n-1). Any other name,
// the empty one too, fails with "invalid port name <name>".
os::OsResult<std::string> DevicePath(const std::string& name, const PortMap& map);

// The read time-out in whole milliseconds: nanoseconds / 1e6 toward zero, at least 1 and at most
// 0xFFFFFFFE; no time-out (<= 0) gives 0xFFFFFFFE.
uint32_t ReadTimeoutMillis(int64_t readTimeout);

// The error of a write that did not go out within its time-out.
inline constexpr const char* kWriteTimedOut = "write timed out";

// One open serial device. A read and a write may run at the same time; two reads (or two writes)
// run one after the other. A Port that never had a device answers every call with an error.
class Port {
 public:
  Port() = default;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port();  // closes the device when still open

  // Waits up to the read time-out for the first byte, then takes at once whatever has arrived,
  // at most buf.size() bytes. No byte within the time-out: 0 and no error. Never-opened port:
  // "Invalid port on read"; closed port: "port closed". Holds the read lock.
  os::OsResult<size_t> Read(std::span<uint8_t> buf);
  // Writes every byte, waiting at most the write time-out in all; gives the count written and,
  // when not all went out, the error (kWriteTimedOut or the system's). A write that timed out
  // discards what it had handed to the device but not yet sent, so that neither a later write nor
  // the close waits behind it. Holds the write lock.
  os::OsResult<size_t> Write(std::span<const uint8_t> data);
  // As Write, within `timeout` nanoseconds in all instead of the port's write time-out (<= 0: no
  // limit); for writers whose bound depends on what they send.
  os::OsResult<size_t> Write(std::span<const uint8_t> data, int64_t timeout);
  // Puts back the device's earlier line settings and closes it. A port closed before, or never
  // opened, gives an error and changes nothing. Waits for a running read or write.
  os::OsResult<bool> Close();

  // The device path the port was opened on.
  const std::string& Path() const { return path_; }

 private:
  friend os::OsResult<std::unique_ptr<Port>> OpenPort(const PortConfig& config);
  std::mutex rl_;  // one Read at a time
  std::mutex wl_;  // one Write at a time
  std::mutex state_;
  int fd_ = -1;
  bool hadDevice_ = false;
  std::string path_;
  uint32_t readMillis_ = 0;
  int64_t writeTimeout_ = 0;
  struct termios saved_ {};
};

// Opens the named device with read and write access and no sharing (the system's exclusive mode
// and an advisory lock, so a second open fails while this one lasts, also for root), applies the
// line settings and returns the port. Errors: the system's open or set-up error, "device busy",
// "unsupported baud rate", "unsupported data size", "unsupported parity setting",
// "unsupported stop bit setting" (parity is checked before stop bits); nothing stays open.
os::OsResult<std::unique_ptr<Port>> OpenPort(const PortConfig& config);

// The raw line settings of a configuration on top of the device's current ones (the errors of
// OpenPort). A pseudo-terminal keeps only some of them: it always reads back 8 bits, no parity.
os::OsResult<struct termios> LineSettings(struct termios base, const PortConfig& config);

// The line speed constant of termios for bits per second; 0 when there is none.
speed_t SpeedConstant(int baud);

}  // namespace zavropos::serial
