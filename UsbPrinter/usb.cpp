// The two USB calls. Each starts its own session and ends it on every way out.
#include "UsbPrinter/usb.h"

#include <json/json.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace zavropos::usbprinter {
namespace {

// Lists USB devices as JSON and sends raw bytes to a printer's bulk OUT endpoint. Both entry
// points check their arguments, start a session of their own and turn exceptions into result
// codes. Listing builds the whole text before it copies anything into the caller's buffer. Writing
// runs under one process-wide mutex and goes through open, interface search, claim, transfer,
// release and close, in that order.
constexpr uint8_t kPrinterClass = 7;
constexpr unsigned kTransferTimeoutMs = 1000;

std::mutex& usbLock() {
  static std::mutex mu;
  return mu;
}

std::string readString(UsbSession& s, UsbHandle h, uint8_t index) {
  std::string text;
  // In USB, index 0 means the device has no such string; like a failed read, it gives an empty
  // text.
  if (index == 0 || s.GetStringDescriptorAscii(h, index, &text) < 0) return {};
  for (char& c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  if (text.size() > 255) text.resize(255);
  return text;
}

std::string listJson(UsbSession& s, uint8_t wantClass, uint8_t wantSubClass, int32_t* count) {
  Json::Value list;  // null until the first device, as the list's readers expect
  std::vector<UsbDevice> devices;
  *count = 0;
  // A failed device list is not reported as an error: it gives the same "null" and count 0 as no
  // devices.
  if (s.GetDeviceList(&devices) >= 0) {
    for (UsbDevice dev : devices) {
      UsbDeviceDescriptor d;
      if (s.GetDeviceDescriptor(dev, &d) < 0) continue;
      if (wantClass != 0 && wantClass != d.bDeviceClass) continue;
      if (wantSubClass != 0 && wantSubClass != d.bDeviceSubClass) continue;
      UsbHandle h = nullptr;
      if (s.Open(dev, &h) < 0 || !h) continue;
      Json::Value item(Json::objectValue);
      item["idProduct"] = d.idProduct;
      item["idVendor"] = d.idVendor;
      item["Manufacturer"] = readString(s, h, d.iManufacturer);
      item["Product"] = readString(s, h, d.iProduct);
      item["SerialNumber"] = readString(s, h, d.iSerialNumber);
      item["bDeviceClass"] = d.bDeviceClass;
      item["bDeviceSubClass"] = d.bDeviceSubClass;
      s.Close(h);
      list.append(item);
      ++*count;
    }
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  return Json::writeString(builder, list) + "\n";
}

struct PrinterInterface {
  int number = -1;
  uint8_t in = 0;
  uint8_t out = 0;
};

bool isPrinterSetting(const UsbAltSetting& alt) {
  // Standard printers declare subclass 1; some declare 7.
  return alt.bInterfaceClass == kPrinterClass &&
         (alt.bInterfaceSubClass == 1 || alt.bInterfaceSubClass == 7);
}

PrinterInterface findPrinterInterface(UsbSession& s, UsbDevice dev) {
  UsbDeviceDescriptor d;
  if (s.GetDeviceDescriptor(dev, &d) < 0) return {};
  for (uint8_t c = 0; c < d.bNumConfigurations; ++c) {
    UsbConfig config;
    // One unreadable configuration ends the search; later ones are not tried.
    if (s.GetConfigDescriptor(dev, c, &config) < 0) return {};
    for (const auto& settings : config.interfaces) {
      for (const UsbAltSetting& alt : settings) {
        if (!isPrinterSetting(alt)) continue;
        // Starts empty for each setting, so an IN and an OUT of different settings are never
        // combined.
        PrinterInterface found;
        for (const UsbEndpoint& ep : alt.endpoints) {
          // Type 2 is bulk, and bit 0x80 of the address means IN: 0x81 goes to in, 0x02 to out.
          if ((ep.bmAttributes & 0x03) != 0x02) continue;
          (ep.bEndpointAddress & 0x80 ? found.in : found.out) = ep.bEndpointAddress;
        }
        if (found.in && found.out) {
          found.number = alt.bInterfaceNumber;
          return found;
        }
      }
    }
  }
  return {};
}

int32_t writeLocked(UsbSession& s, uint16_t vid, uint16_t pid, const uint8_t* data,
                    int32_t length) {
  s.SetLogLevelErrors();
  UsbHandle h = s.OpenDeviceWithIds(vid, pid);
  if (!h) return kUsbNoDevice;
  PrinterInterface itf = findPrinterInterface(s, s.DeviceOf(h));
  if (itf.number < 0) {
    s.Close(h);
    return kUsbNoInterface;
  }
  bool detached = false;
  // The returns below go through this, so a detached driver is handed back while the handle is
  // still open, and then the handle is closed.
  auto finish = [&](int32_t result) {
    if (detached) s.AttachKernelDriver(h, itf.number);
    s.Close(h);
    return result;
  };
  // Detaching is tried only after a refused claim, so an interface that is free keeps its state.
  if (s.ClaimInterface(h, itf.number) < 0) {
    if (s.DetachKernelDriver(h, itf.number) < 0) return finish(kUsbDetachFailed);
    detached = true;
    if (s.ClaimInterface(h, itf.number) < 0) return finish(kUsbClaimFailed);
  }
  int transferred = 0;
  int rc = s.BulkTransfer(h, itf.out, data, length, &transferred, kTransferTimeoutMs);
  int32_t result = rc < 0 ? kUsbTransferFailed : transferred;
  // Must come before finish, since a kernel driver cannot be attached to an interface that is
  // still claimed.
  s.ReleaseInterface(h, itf.number);
  return finish(result);
}

}  // namespace

int32_t ListUsbDevices(UsbBackend& backend, int32_t devClass, int32_t devSubClass, char16_t* buffer,
                       int32_t bufferChars) {
  if (buffer && bufferChars > 0) std::fill(buffer, buffer + bufferChars, u'\0');
  if (!buffer || bufferChars <= 0) return kUsbBufferTooSmall;
  std::string text;
  int32_t count = 0;
  try {
    std::unique_ptr<UsbSession> session = backend.Start();
    if (!session) return kUsbNoContext;
    text = listJson(*session, static_cast<uint8_t>(devClass & 0xFF),
                    static_cast<uint8_t>(devSubClass & 0xFF), &count);
  } catch (...) {
    return kUsbNoContext;
  }
  // The + 1 is the terminating zero: "null" and its line break need 6 units.
  if (text.size() + 1 > static_cast<std::size_t>(bufferChars)) return kUsbBufferTooSmall;
  // The text is ASCII: the descriptors' strings are, and JSON escapes the rest.
  for (std::size_t i = 0; i < text.size(); ++i) {
    buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
  buffer[text.size()] = u'\0';
  return count;
}

int32_t WriteUsbDevice(UsbBackend& backend, int32_t vid, int32_t pid, const uint8_t* data,
                       int32_t length) {
  // Null data with length 0 passes and runs as an empty transfer.
  if (length < 0 || (!data && length > 0)) return kUsbBadArguments;
  try {
    // Declared before the session, so it is destroyed after it: the session has ended when the
    // next writer gets in.
    std::lock_guard lock(usbLock());
    std::unique_ptr<UsbSession> session = backend.Start();
    if (!session) return kUsbNoContext;
    return writeLocked(*session, static_cast<uint16_t>(vid & 0xFFFF),
                       static_cast<uint16_t>(pid & 0xFFFF), data, length);
  } catch (...) {
    return kUsbTransferFailed;
  }
}

}  // namespace zavropos::usbprinter
