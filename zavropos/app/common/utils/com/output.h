// Printer output: composed lines to the serial receipt printer (GB18030 text, one write) or to
// the system printer through the printer helper library Quillport.dll of the Posdll folder, and
// the printer test text. Every printing path takes DeviceLock while it queues or prints.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/model/print_records.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::com {

// Guards DriverLines, the library's pending lines, the no-printer mark and the drawer kick. Taken
// by every print (jobs, held bills, the tests, the drawer), never while waiting for the job slot.
extern std::mutex DeviceLock;
// The lines queued for the system printer (under DeviceLock).
extern std::vector<model::TPosPrinterOut> DriverLines;

// The printer named by the settings: win_printer or PrinterName as the loader left it.
bool PrinterConfigured(const gfunc::PrintSettings& s);

// A failure of a printer kind ("serial", "library", ...): logged at error level every time and
// shown in the pages once per kind and run.
void ReportPrinterFailure(const std::string& kind, const std::string& text);
// Replaces how shown failures and notices reach the pages (tests); default gfunc's notice.
void SetNotice(void (*notice)(const std::string& text));
void ResetShownFailures();  // tests
// Shows a notice in the pages (through the replaced notice in tests).
void ShowNotice(const std::string& text);

class PrintImpl {
 public:
  // Prints composed lines on the configured printer. No printer: shows the set-up message once
  // per run and prints nothing. Caller holds DeviceLock.
  void PrintOut(const Lines& lines, const gfunc::PrintSettings& s);
};

class WinPrintImpl {
 public:
  // Loads AppDir/Posdll/Quillport.dll (once; later loads reach the loaded copy) and binds its
  // functions; false when AddPrintData or WinDrvPrint cannot be bound (logged at Info).
  bool InitDll(std::string& error);
  // Passes the lines to AddPrintData (kind 2 picture, 1 big, 0 normal) and prints them with
  // WinDrvPrint as one document; a failure told by WinDrvPrintResult is reported. `pictures`
  // allows kind 2 (the drawer's own binding has none). Caller holds DeviceLock.
  void PrintOut(const std::vector<model::TPosPrinterOut>& lines, const gfunc::PrintSettings& s,
                bool pictures = true, const char* bigLog = "WinPrintImpl：PrintOut1:",
                const char* lineLog = "WinPrintImpl：PrintOut2:");
};

// Sends DriverLines to the system printer in chunks of 50 lines and empties it (DeviceLock held).
void FlushDriverLines(const gfunc::PrintSettings& s);

// Writes one block of text, GB18030, and a line feed to the serial printer PrinterPort. A line
// that cannot be converted prints with its bad bytes replaced. Failures are reported.
Status PrintPOS(const std::string& text, const gfunc::PrintSettings& s);

// The printer test text: "打印测试:", "ABCDEFG1234567890", "*===================*" on the
// configured kind of printer. Takes DeviceLock.
void PrintText();

// The path of the library file: AppDir + "Posdll/Quillport.dll".
std::string LibraryPath();

// GB18030 bytes of UTF-8 text; invalid or unmappable bytes become "?".
std::string ToPrinterBytes(const std::string& utf8);

}  // namespace zavropos::com
