// The USB facilities the library uses, as a role: libusb in the library, a scripted fake in
// tests. Results follow libusb's convention: 0 or more is success, a negative value an error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zavropos::usbprinter {

struct UsbDeviceDescriptor {
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
  uint8_t bDeviceClass = 0;
  uint8_t bDeviceSubClass = 0;
  uint8_t iManufacturer = 0;
  uint8_t iProduct = 0;
  uint8_t iSerialNumber = 0;
  uint8_t bNumConfigurations = 0;
};

struct UsbEndpoint {
  uint8_t bEndpointAddress = 0;
  uint8_t bmAttributes = 0;  // the low two bits: 2 = bulk
};

struct UsbAltSetting {
  uint8_t bInterfaceNumber = 0;
  uint8_t bInterfaceClass = 0;
  uint8_t bInterfaceSubClass = 0;
  std::vector<UsbEndpoint> endpoints;
};

struct UsbConfig {
  std::vector<std::vector<UsbAltSetting>> interfaces;  // each interface's alternate settings
};

// A device of the session's list and an opened device; valid until the session ends.
using UsbDevice = const void*;
using UsbHandle = void*;

// One started context; ending it (the destructor) frees its device list.
class UsbSession {
 public:
  virtual ~UsbSession() = default;
  virtual void SetLogLevelErrors() = 0;
  // The attached devices in the order the system lists them, or a negative error.
  virtual int GetDeviceList(std::vector<UsbDevice>* devices) = 0;
  virtual int GetDeviceDescriptor(UsbDevice device, UsbDeviceDescriptor* out) = 0;
  virtual int GetConfigDescriptor(UsbDevice device, uint8_t index, UsbConfig* out) = 0;
  virtual int Open(UsbDevice device, UsbHandle* handle) = 0;
  // The first device with these ids opened, or null.
  virtual UsbHandle OpenDeviceWithIds(uint16_t vid, uint16_t pid) = 0;
  virtual UsbDevice DeviceOf(UsbHandle handle) = 0;
  virtual void Close(UsbHandle handle) = 0;
  // The string descriptor in ASCII form (others as '?', at most 255 characters), or an error.
  virtual int GetStringDescriptorAscii(UsbHandle handle, uint8_t index, std::string* out) = 0;
  virtual int ClaimInterface(UsbHandle handle, int iface) = 0;
  virtual int ReleaseInterface(UsbHandle handle, int iface) = 0;
  virtual int DetachKernelDriver(UsbHandle handle, int iface) = 0;
  virtual int AttachKernelDriver(UsbHandle handle, int iface) = 0;
  virtual int BulkTransfer(UsbHandle handle, uint8_t endpoint, const uint8_t* data, int length,
                           int* transferred, unsigned timeoutMs) = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // A new context, or null when USB cannot be started.
  virtual std::unique_ptr<UsbSession> Start() = 0;
};

// The backend over libusb-1.0.
UsbBackend& LibusbBackend();

}  // namespace zavropos::usbprinter
