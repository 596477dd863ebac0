// Listing USB devices as JSON and writing raw bytes to a USB printer, over a UsbBackend.
#pragma once

#include <cstdint>

#include "UsbPrinter/usb_backend.h"

namespace zavropos::usbprinter {

// Result codes of the USB calls.
inline constexpr int32_t kUsbNoContext = -1;
inline constexpr int32_t kUsbNoDevice = -2;  // UsbDeviceList: buffer missing or too small
inline constexpr int32_t kUsbBadArguments = -3;
inline constexpr int32_t kUsbNoInterface = -4;
inline constexpr int32_t kUsbDetachFailed = -5;
inline constexpr int32_t kUsbClaimFailed = -6;
inline constexpr int32_t kUsbTransferFailed = -7;
inline constexpr int32_t kUsbBufferTooSmall = -2;

// The devices matching the filters (low 8 bits, 0 = any) that open, as indented JSON with its
// zero in `buffer` ("null" and a line break for none). Returns the count, kUsbNoContext, or
// kUsbBufferTooSmall when the buffer is null, not positive in size or too small; every failure
// leaves the buffer all zeros, and nothing is written past `bufferChars`. Takes no lock.
int32_t ListUsbDevices(UsbBackend& backend, int32_t devClass, int32_t devSubClass, char16_t* buffer,
                       int32_t bufferChars);

// One bulk transfer of `length` bytes to the OUT endpoint of the first printer interface (class
// 7, subclass 1 or 7, with bulk IN and OUT) of the device with these ids (low 16 bits). Returns
// the bytes written or a code above. Holds the process-wide USB lock for the whole call; a
// kernel driver it detached is attached again before it returns.
int32_t WriteUsbDevice(UsbBackend& backend, int32_t vid, int32_t pid, const uint8_t* data,
                       int32_t length);

}  // namespace zavropos::usbprinter
