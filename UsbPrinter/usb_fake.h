// A scripted USB backend for tests: devices with their descriptors, strings and configurations,
// a result for each call that can fail, and a journal of the calls made.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "UsbPrinter/usb_backend.h"

namespace zavropos::usbprinter {

struct FakeUsbDevice {
  UsbDeviceDescriptor descriptor;
  std::map<uint8_t, std::string> strings;  // an index missing here cannot be read
  std::vector<UsbConfig> configs;          // descriptor.bNumConfigurations is set from its size
  std::set<uint8_t> unreadableConfigs;
  bool opens = true;
};

struct FakeUsbScript {
  bool starts = true;
  int listResult = 0;             // negative: the device list fails
  std::vector<int> claimResults;  // one per claim in order; 0 once they run out
  int detachResult = 0;
  int bulkResult = 0;
  int bulkTransferred = -1;  // -1: the whole length
};

// A printer: class 0 device, one interface of class 7 with the given subclass and endpoints.
FakeUsbDevice FakePrinter(uint16_t vid, uint16_t pid, uint8_t subClass,
                          std::vector<UsbEndpoint> endpoints, uint8_t interfaceNumber = 0);

class FakeUsbBackend final : public UsbBackend {
 public:
  std::vector<FakeUsbDevice> devices;
  FakeUsbScript script;
  // Runs inside each bulk transfer, before it answers (tests hold a writer there).
  std::function<void()> duringBulk;

  std::unique_ptr<UsbSession> Start() override;

  // Every call in order, as "start", "open 1234:5678", "claim 0", "bulk 0x02 5", "exit", ...
  std::vector<std::string> calls() const;
  // The bytes of each bulk transfer.
  std::vector<std::vector<uint8_t>> writes() const;
  // The most sessions that were open at once.
  int mostSessionsAtOnce() const;

  void record(std::string call);
  void recordWrite(std::vector<uint8_t> bytes);
  void sessionEnded();
  int nextClaimResult();

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  std::vector<std::vector<uint8_t>> writes_;
  std::size_t claims_ = 0;
  int open_ = 0;
  int most_ = 0;
};

}  // namespace zavropos::usbprinter
