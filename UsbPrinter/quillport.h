// The exports of the printer helper library Quillport.dll, which the till loads by path from its
// Posdll folder and binds by name. Texts are zero-terminated UTF-16; every answer is an integer.
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUILLPORT_BUILDING)
#define QUILLPORT_EXPORT __attribute__((visibility("default")))
#else
#define QUILLPORT_EXPORT
#endif

// Queues one line for the next WinDrvPrint: kind 0 normal text, 1 double height, 2 a picture whose
// text is the file's path, 3 bold one point larger and centred, any other kind as 0. A null text
// is an empty line. Returns the number of pending lines after adding.
QUILLPORT_EXPORT int32_t AddPrintData(const char16_t* text, int32_t kind);

// Prints every pending line on one page of one document on the named printer ("file:<folder>"
// writes <n>.pdf and <n>.png there; any other name is a CUPS destination) in the face `font` at
// `sizePt` points, then forgets the lines. Returns the number of lines that were pending, also
// when nothing printed: WinDrvPrintResult tells that.
QUILLPORT_EXPORT int32_t WinDrvPrint(const char16_t* printer, const char16_t* font, int32_t sizePt);

// What became of the last WinDrvPrint: 0 printed, -1 no such printer or it cannot be reached,
// -2 the page or the job failed, -3 nothing was pending (also before the first call).
QUILLPORT_EXPORT int32_t WinDrvPrintResult(void);

// Writes the attached USB devices matching the class and subclass filters (low 8 bits, 0 = any)
// into `buffer` as indented JSON text with its terminating zero. Returns the number listed, -1
// when USB cannot be started, -2 when the buffer is missing or too small (it is then all zeros).
QUILLPORT_EXPORT int32_t UsbDeviceList(int32_t devClass, int32_t devSubClass, char16_t* buffer,
                                       int32_t bufferChars);

// Sends `length` bytes in one bulk transfer to the printer interface of the USB device with these
// ids (low 16 bits). Returns the bytes written, or -1 USB cannot be started, -2 no such device
// opens, -3 bad data or length, -4 no printer interface with bulk IN and OUT, -5 claim and detach
// failed, -6 claim failed after detaching, -7 the transfer failed. Calls run one at a time.
QUILLPORT_EXPORT int32_t UsbDeviceWrite(int32_t vid, int32_t pid, int32_t reserved1,
                                        int32_t reserved2, const uint8_t* data, int32_t length);

// The exports' types, for callers that bind them by name.
typedef int32_t (*AddPrintDataFn)(const char16_t* text, int32_t kind);
typedef int32_t (*WinDrvPrintFn)(const char16_t* printer, const char16_t* font, int32_t sizePt);
typedef int32_t (*WinDrvPrintResultFn)(void);
typedef int32_t (*UsbDeviceListFn)(int32_t devClass, int32_t devSubClass, char16_t* buffer,
                                   int32_t bufferChars);
typedef int32_t (*UsbDeviceWriteFn)(int32_t vid, int32_t pid, int32_t reserved1, int32_t reserved2,
                                    const uint8_t* data, int32_t length);

#ifdef __cplusplus
}
#endif
