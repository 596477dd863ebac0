// The scripted USB backend's sessions; handles are the fake devices themselves.
#include "UsbPrinter/usb_fake.h"

#include <cstdio>

namespace zavropos::usbprinter {
namespace {

// Plays a USB bus from data set up by a test. Start hands out sessions that refer back to the one
// backend, and they answer from its devices and script while noting calls in a shared journal. The
// journal, the written bytes, the claim counter and the session counts sit behind one mutex, which
// the small backend methods take for themselves. The backend must outlive its sessions, because
// they keep a reference to it.
std::string ids(const UsbDeviceDescriptor& d) {
  // Two 16-bit ids take at most 4 hex digits each: 9 characters with the colon, plus the zero.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x:%04x", d.idVendor, d.idProduct);
  return buf;
}

class FakeSession final : public UsbSession {
 public:
  explicit FakeSession(FakeUsbBackend& b) : b_(b) {}
  ~FakeSession() override {
    b_.record("exit");
    b_.sessionEnded();
  }

  void SetLogLevelErrors() override { b_.record("loglevel error"); }

  int GetDeviceList(std::vector<UsbDevice>* devices) override {
    b_.record("list");
    devices->clear();
    if (b_.script.listResult < 0) return b_.script.listResult;
    // These point into the devices vector, so a test must not add or remove devices while a
    // session is in use.
    for (const FakeUsbDevice& d : b_.devices) devices->push_back(&d);
    return static_cast<int>(devices->size());
  }

  // Not journaled, so expected call lists show no descriptor reads.
  int GetDeviceDescriptor(UsbDevice device, UsbDeviceDescriptor* out) override {
    const FakeUsbDevice& d = dev(device);
    *out = d.descriptor;
    out->bNumConfigurations = static_cast<uint8_t>(d.configs.size());
    return 0;
  }

  int GetConfigDescriptor(UsbDevice device, uint8_t index, UsbConfig* out) override {
    const FakeUsbDevice& d = dev(device);
    // Noted before the checks, so a failed read shows in the journal too.
    b_.record("config " + std::to_string(index));
    if (index >= d.configs.size() || d.unreadableConfigs.count(index)) return -1;
    *out = d.configs[index];
    return 0;
  }

  int Open(UsbDevice device, UsbHandle* handle) override {
    const FakeUsbDevice& d = dev(device);
    b_.record("open " + ids(d.descriptor));
    *handle = d.opens ? const_cast<FakeUsbDevice*>(&d) : nullptr;
    return d.opens ? 0 : -3;
  }

  UsbHandle OpenDeviceWithIds(uint16_t vid, uint16_t pid) override {
    // Built only so that the wanted ids are journaled even if no device has them.
    UsbDeviceDescriptor want;
    want.idVendor = vid;
    want.idProduct = pid;
    b_.record("open " + ids(want));
    for (FakeUsbDevice& d : b_.devices) {
      if (d.descriptor.idVendor == vid && d.descriptor.idProduct == pid && d.opens) return &d;
    }
    return nullptr;
  }

  UsbDevice DeviceOf(UsbHandle handle) override { return handle; }

  void Close(UsbHandle handle) override { b_.record("close " + ids(dev(handle).descriptor)); }

  int GetStringDescriptorAscii(UsbHandle handle, uint8_t index, std::string* out) override {
    const FakeUsbDevice& d = dev(handle);
    auto it = d.strings.find(index);
    if (it == d.strings.end()) return -9;
    *out = it->second;
    return static_cast<int>(out->size());
  }

  int ClaimInterface(UsbHandle, int iface) override {
    b_.record("claim " + std::to_string(iface));
    return b_.nextClaimResult();
  }
  int ReleaseInterface(UsbHandle, int iface) override {
    b_.record("release " + std::to_string(iface));
    return 0;
  }
  int DetachKernelDriver(UsbHandle, int iface) override {
    b_.record("detach " + std::to_string(iface));
    return b_.script.detachResult;
  }
  int AttachKernelDriver(UsbHandle, int iface) override {
    b_.record("attach " + std::to_string(iface));
    return 0;
  }

  int BulkTransfer(UsbHandle, uint8_t endpoint, const uint8_t* data, int length, int* transferred,
                   unsigned timeoutMs) override {
    char buf[64];
    // Gives for example "bulk 0x02 5 1000ms"; the length is the one asked for, not the number of
    // bytes taken.
    std::snprintf(buf, sizeof buf, "bulk 0x%02x %d %ums", endpoint, length, timeoutMs);
    b_.record(buf);
    // Runs with the mutex free, so a callback may block here while another thread uses the
    // backend.
    if (b_.duringBulk) b_.duringBulk();
    if (b_.script.bulkResult < 0) return b_.script.bulkResult;
    int n = b_.script.bulkTransferred < 0 ? length : b_.script.bulkTransferred;
    // Reads n bytes from data, so a scripted count must not exceed length. A scripted failure has
    // returned by now and leaves no write.
    b_.recordWrite(std::vector<uint8_t>(data, data + n));
    *transferred = n;
    return 0;
  }

 private:
  static const FakeUsbDevice& dev(const void* p) { return *static_cast<const FakeUsbDevice*>(p); }

  FakeUsbBackend& b_;
};

}  // namespace

FakeUsbDevice FakePrinter(uint16_t vid, uint16_t pid, uint8_t subClass,
                          std::vector<UsbEndpoint> endpoints, uint8_t interfaceNumber) {
  FakeUsbDevice d;
  d.descriptor.idVendor = vid;
  d.descriptor.idProduct = pid;
  UsbAltSetting alt;
  alt.bInterfaceNumber = interfaceNumber;
  alt.bInterfaceClass = 7;
  alt.bInterfaceSubClass = subClass;
  alt.endpoints = std::move(endpoints);
  UsbConfig config;
  config.interfaces.push_back({alt});
  d.configs.push_back(config);
  return d;
}

std::unique_ptr<UsbSession> FakeUsbBackend::Start() {
  // Journaled before the script is asked: a refused start leaves "start" without an "exit".
  record("start");
  if (!script.starts) return nullptr;
  {
    // record() locks the same non-recursive mutex, so it has to be called outside this block.
    std::lock_guard lock(mu_);
    ++open_;
    // Keeps the peak: sessionEnded lowers open_ but leaves most_ alone.
    if (open_ > most_) most_ = open_;
  }
  return std::make_unique<FakeSession>(*this);
}

std::vector<std::string> FakeUsbBackend::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<std::vector<uint8_t>> FakeUsbBackend::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

int FakeUsbBackend::mostSessionsAtOnce() const {
  std::lock_guard lock(mu_);
  return most_;
}

void FakeUsbBackend::record(std::string call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
}

void FakeUsbBackend::recordWrite(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mu_);
  writes_.push_back(std::move(bytes));
}

void FakeUsbBackend::sessionEnded() {
  std::lock_guard lock(mu_);
  --open_;
}

int FakeUsbBackend::nextClaimResult() {
  std::lock_guard lock(mu_);
  // Counts claims over all sessions of this backend. With claimResults {-3}, the first claim gives
  // -3 and the later ones 0.
  std::size_t i = claims_++;
  return i < script.claimResults.size() ? script.claimResults[i] : 0;
}

}  // namespace zavropos::usbprinter
