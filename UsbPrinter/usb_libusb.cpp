// The USB role over libusb-1.0: each session is one libusb context.
#include <libusb.h>

#include "UsbPrinter/usb_backend.h"

namespace zavropos::usbprinter {
namespace {

// Maps the session role onto libusb calls, copying descriptors into plain structs so that callers
// hold only opaque device and handle pointers. A session owns its context and its latest device
// list, and the listed pointers rely on that list, so they must not be used after it is fetched
// again or the session ends. Start creates the context and the destructor ends it, so handles have
// to be closed before that. One stateless backend object serves the whole process.
class LibusbSession final : public UsbSession {
 public:
  explicit LibusbSession(libusb_context* ctx) : ctx_(ctx) {}
  ~LibusbSession() override {
    // The list has to go while its context still exists; the 1 also drops the reference held on
    // each device.
    if (list_) libusb_free_device_list(list_, 1);
    libusb_exit(ctx_);
  }

  void SetLogLevelErrors() override {
    libusb_set_option(ctx_, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_ERROR);
  }

  int GetDeviceList(std::vector<UsbDevice>* devices) override {
    devices->clear();
    // A second call would otherwise overwrite the only pointer to the earlier list and leak it.
    if (list_) {
      libusb_free_device_list(list_, 1);
      list_ = nullptr;
    }
    ssize_t n = libusb_get_device_list(ctx_, &list_);
    if (n < 0) {
      // Keeps the destructor from freeing a list that was never made.
      list_ = nullptr;
      return static_cast<int>(n);
    }
    for (ssize_t i = 0; i < n; ++i) devices->push_back(list_[i]);
    return static_cast<int>(n);
  }

  int GetDeviceDescriptor(UsbDevice device, UsbDeviceDescriptor* out) override {
    libusb_device_descriptor d{};
    int rc = libusb_get_device_descriptor(dev(device), &d);
    // On failure the caller's struct is left as it was.
    if (rc < 0) return rc;
    out->idVendor = d.idVendor;
    out->idProduct = d.idProduct;
    out->bDeviceClass = d.bDeviceClass;
    out->bDeviceSubClass = d.bDeviceSubClass;
    out->iManufacturer = d.iManufacturer;
    out->iProduct = d.iProduct;
    out->iSerialNumber = d.iSerialNumber;
    out->bNumConfigurations = d.bNumConfigurations;
    return 0;
  }

  int GetConfigDescriptor(UsbDevice device, uint8_t index, UsbConfig* out) override {
    libusb_config_descriptor* config = nullptr;
    int rc = libusb_get_config_descriptor(dev(device), index, &config);
    if (rc < 0) return rc;
    // A reused UsbConfig would otherwise keep the interfaces of the configuration read before.
    out->interfaces.clear();
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& itf = config->interface[i];
      std::vector<UsbAltSetting> settings;
      for (int a = 0; a < itf.num_altsetting; ++a) {
        const libusb_interface_descriptor& alt = itf.altsetting[a];
        UsbAltSetting s;
        s.bInterfaceNumber = alt.bInterfaceNumber;
        s.bInterfaceClass = alt.bInterfaceClass;
        s.bInterfaceSubClass = alt.bInterfaceSubClass;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
          s.endpoints.push_back({alt.endpoint[e].bEndpointAddress, alt.endpoint[e].bmAttributes});
        }
        settings.push_back(std::move(s));
      }
      out->interfaces.push_back(std::move(settings));
    }
    // libusb allocated this; what callers need has been copied by value above.
    libusb_free_config_descriptor(config);
    return 0;
  }

  int Open(UsbDevice device, UsbHandle* handle) override {
    libusb_device_handle* h = nullptr;
    // On failure the caller gets both the error code and a null handle.
    int rc = libusb_open(dev(device), &h);
    *handle = rc < 0 ? nullptr : h;
    return rc;
  }

  UsbHandle OpenDeviceWithIds(uint16_t vid, uint16_t pid) override {
    return libusb_open_device_with_vid_pid(ctx_, vid, pid);
  }

  // libusb_get_device adds no reference, so the caller has nothing to give back.
  UsbDevice DeviceOf(UsbHandle handle) override { return libusb_get_device(h(handle)); }

  void Close(UsbHandle handle) override { libusb_close(h(handle)); }

  int GetStringDescriptorAscii(UsbHandle handle, uint8_t index, std::string* out) override {
    unsigned char buf[256] = {};
    // rc is the number of characters read, and it sets the string's length below, so no
    // terminating zero is relied on.
    int rc = libusb_get_string_descriptor_ascii(h(handle), index, buf, sizeof buf - 1);
    if (rc < 0) return rc;
    out->assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(rc));
    return rc;
  }

  int ClaimInterface(UsbHandle handle, int iface) override {
    return libusb_claim_interface(h(handle), iface);
  }
  int ReleaseInterface(UsbHandle handle, int iface) override {
    return libusb_release_interface(h(handle), iface);
  }
  int DetachKernelDriver(UsbHandle handle, int iface) override {
    return libusb_detach_kernel_driver(h(handle), iface);
  }
  int AttachKernelDriver(UsbHandle handle, int iface) override {
    return libusb_attach_kernel_driver(h(handle), iface);
  }

  int BulkTransfer(UsbHandle handle, uint8_t endpoint, const uint8_t* data, int length,
                   int* transferred, unsigned timeoutMs) override {
    // libusb takes a writable buffer for both directions; an OUT transfer only reads it.
    return libusb_bulk_transfer(h(handle), endpoint, const_cast<unsigned char*>(data), length,
                                transferred, timeoutMs);
  }

 private:
  // The role passes devices as const pointers, while libusb takes mutable ones.
  static libusb_device* dev(UsbDevice d) {
    return static_cast<libusb_device*>(const_cast<void*>(d));
  }
  static libusb_device_handle* h(UsbHandle handle) {
    return static_cast<libusb_device_handle*>(handle);
  }

  libusb_context* ctx_;
  libusb_device** list_ = nullptr;
};

class Libusb final : public UsbBackend {
 public:
  std::unique_ptr<UsbSession> Start() override {
    libusb_context* ctx = nullptr;
    // A failed init leaves no context, so there is nothing to end.
    if (libusb_init(&ctx) < 0) return nullptr;
    return std::make_unique<LibusbSession>(ctx);
  }
};

}  // namespace

UsbBackend& LibusbBackend() {
  // Built on the first call, once even if threads race for it.
  static Libusb backend;
  return backend;
}

}  // namespace zavropos::usbprinter
