// Where a printed page goes: a file printer ("file:<folder>[?width=<px>&dpi=<n>]") that keeps
// each document as <n>.pdf and <n>.png, or a print system's destination behind the Spooler role.
#pragma once

#include <optional>
#include <string>

namespace zavropos::usbprinter {

struct PrinterGeometry {
  int widthPx = 576;  // printable width in printer pixels
  int dpi = 203;
};

// The print system. The real one is CUPS; tests install a recorder.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // The destination's printable width and resolution (the file printer's defaults for what it
  // does not say), or nullopt when there is no such destination or the system cannot be reached.
  virtual std::optional<PrinterGeometry> Lookup(const std::string& name) = 0;
  // Hands one PDF document to the destination as one job titled `title`; false when refused.
  virtual bool Submit(const std::string& name, const std::string& title,
                      const std::string& pdf) = 0;
};

// The geometry of a destination whose default media is `mediaWidth` wide with these margins (all
// in hundredths of a millimetre; 0 or less: unknown) at `dotsPerUnit` dots per inch, or per
// centimetre when `perCm` (0: unknown). What is unknown or out of range keeps the defaults.
PrinterGeometry GeometryOf(int mediaWidth, int left, int right, int dotsPerUnit, bool perCm);

// The CUPS spooler (the server named by CUPS_SERVER or the client configuration).
Spooler& CupsSpooler();

struct FilePrinter {
  std::string folder;
  PrinterGeometry geometry;
};

inline constexpr char kFilePrinterPrefix[] = "file:";

// True when `name` names a file printer.
bool IsFilePrinterName(const std::string& name);

// The file printer named by `name`, or nullopt when the folder does not exist or the width or
// resolution is not a whole number in range (width 1…10000 px, 50…2400 dpi).
std::optional<FilePrinter> ParseFilePrinter(const std::string& name);

// Stores one document as <n>.pdf and <n>.png in the printer's folder, n one above the highest
// number there; both appear whole or not at all and no earlier document is replaced.
bool StoreDocument(const FilePrinter& printer, const std::string& pdf, const std::string& png);

}  // namespace zavropos::usbprinter
