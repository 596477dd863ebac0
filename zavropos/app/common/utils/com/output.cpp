// Printer output: the serial receipt printer through the installed port, the system printer
// through Quillport.dll, the shown-once messages and the printer test text.
#include "zavropos/app/common/utils/com/output.h"

#include <atomic>
#include <cstdio>
#include <set>

#include "UsbPrinter/quillport.h"
#include "platform/os/dynlib.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/layout_text.h"
#include "zavropos/app/common/utils/com/port.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::com {

// Sends composed lines to one of two places, chosen in PrintImpl::PrintOut by select_win_print.
// Serial text is joined, converted by ToPrinterBytes and written to a port that the installed
// opener supplies. System printer lines are queued in DriverLines and passed to the library in
// chunks. Failures on both ways go to ReportPrinterFailure. DeviceLock is the outer lock; the
// opener, notice and library mutexes are held briefly inside it.
std::mutex DeviceLock;
std::vector<model::TPosPrinterOut> DriverLines;

namespace {

std::mutex openerMutex;
PortOpener portOpener;

std::mutex shownMutex;
std::set<std::string> shownKinds;
bool noPrinterShown = false;  // under DeviceLock
void (*noticeFn)(const std::string&) = nullptr;

// Copies the pointer under the lock and calls it after release, so a notice function may itself
// use SetNotice without locking shownMutex twice.
void notify(const std::string& text) {
  void (*fn)(const std::string&);
  {
    std::lock_guard lock(shownMutex);
    fn = noticeFn;
  }
  if (fn)
    fn(text);
  else
    gfunc::ShowMessageText(text);
}

// The library stays loaded for the run once loaded, so its pending lines outlive any binding.
std::mutex libMutex;
os::SharedLibrary library;

// One UTF-8 character's length at s[i], 0 when the bytes there are not a valid character.
size_t utf8Char(const std::string& s, size_t i, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xE8 >> 4 is 14, so 3 bytes. A continuation byte
  // such as 0x8C matches no case and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A character cut off by the end of the string is refused here, before the loop reads its
  // missing bytes.
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E8 8C B6 goes 0x8, 0x20C, 0x8336.
    cp = (cp << 6) | (b & 0x3F);
  }
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses forms longer than needed (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
  // surrogate halves.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// UTF-16 with its closing zero; invalid bytes become U+FFFD, a zero character is left out so
// the library never sees a text cut short.
std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t n = utf8Char(s, i, cp);
    if (n == 0) {
      cp = 0xFFFD;
      // Moves on by one byte only, so valid text right after a bad byte is still decoded.
      n = 1;
    }
    i += n;
    if (cp == 0) continue;
    // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace

void SetPortOpener(PortOpener opener) {
  std::lock_guard lock(openerMutex);
  portOpener = std::move(opener);
}

// Works on a copy of the opener, so a slow open does not keep openerMutex. With no opener
// installed the caller gets an error status.
Result<std::unique_ptr<PrinterPort>> OpenPrinterPort(const std::string& name) {
  PortOpener opener;
  {
    std::lock_guard lock(openerMutex);
    opener = portOpener;
  }
  if (!opener) return Status::Error("串口不可用");
  return opener(name);
}

namespace {
std::atomic<int> timeoutRate{9600};
std::atomic<int64_t> timeoutSlackMs{5000};
}  // namespace

// Counts 11 bits for each byte at the set rate and adds the slack: 960 bytes at 9600 give 1100 +
// 5000 = 6100 ms. The product is 64-bit, as large jobs pass the 32-bit range.
std::chrono::milliseconds WriteTimeout(size_t bytes) {
  return std::chrono::milliseconds(static_cast<int64_t>(bytes) * 11 * 1000 / timeoutRate.load() +
                                   timeoutSlackMs.load());
}

void SetWriteTimeoutRule(int bitsPerSecond, std::chrono::milliseconds slack) {
  // A rate of zero or less falls back to 9600, which also keeps WriteTimeout from dividing by
  // zero.
  timeoutRate = bitsPerSecond > 0 ? bitsPerSecond : 9600;
  timeoutSlackMs = slack.count();
}

bool PrinterConfigured(const gfunc::PrintSettings& s) { return !s.PrinterName.empty(); }

void ShowNotice(const std::string& text) { notify(text); }

void SetNotice(void (*notice)(const std::string& text)) {
  std::lock_guard lock(shownMutex);
  noticeFn = notice;
}

// The two locks are taken one after the other, never nested. PrintImpl::PrintOut holds DeviceLock
// when notify takes shownMutex, so nesting them in the opposite order could deadlock.
void ResetShownFailures() {
  {
    std::lock_guard lock(shownMutex);
    shownKinds.clear();
  }
  std::lock_guard lock(DeviceLock);
  noPrinterShown = false;
}

void ReportPrinterFailure(const std::string& kind, const std::string& text) {
  logger::Error("打印失败[%s]:%s", kind, text);
  bool first = false;
  {
    std::lock_guard lock(shownMutex);
    // insert tells whether the kind is new. The notice waits until the lock is released, because
    // notify takes shownMutex itself. A later failure of the same kind with another text is only
    // logged.
    first = shownKinds.insert(kind).second;
  }
  if (first) notify("打印失败:" + text);
}

// Tries the whole text first and goes character by character only when that fails, so one bad byte
// costs one "?" and the text around it still prints.
std::string ToPrinterBytes(const std::string& utf8) {
  if (auto r = crypto::UTF8TOGB2312(utf8); r.ok()) return *r;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    size_t n = utf8Char(utf8, i, cp);
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    auto r = crypto::UTF8TOGB2312(std::string_view(utf8).substr(i, n));
    out += r.ok() ? *r : std::string("?");
    i += n;
  }
  return out;
}

std::string LibraryPath() { return gvar::AppDir() + "Posdll/Quillport.dll"; }

bool WinPrintImpl::InitDll(std::string& error) {
  std::lock_guard lock(libMutex);
  // A failed load leaves the library unloaded, so the next call tries again.
  if (!library.loaded()) {
    std::string err = library.Open(LibraryPath());
    if (!err.empty()) {
      logger::Info("WinPrintImpl：InitDll1:%s", err);
      error = err;
      return false;
    }
  }
  return true;
}

void WinPrintImpl::PrintOut(const std::vector<model::TPosPrinterOut>& lines,
                            const gfunc::PrintSettings& s, bool pictures, const char* bigLog,
                            const char* lineLog) {
  std::string error;
  InitDll(error);
  AddPrintDataFn add = nullptr;
  WinDrvPrintFn print = nullptr;
  WinDrvPrintResultFn result = nullptr;
  {
    std::lock_guard lock(libMutex);
    if (auto sym = library.Symbol("AddPrintData"); sym.ok()) {
      add = reinterpret_cast<AddPrintDataFn>(sym.value);
    } else {
      error = sym.error;
    }
    if (auto sym = library.Symbol("WinDrvPrint"); sym.ok()) {
      print = reinterpret_cast<WinDrvPrintFn>(sym.value);
    } else if (error.empty()) {
      error = sym.error;
    }
    // Optional: without this function the lines still print, but a failure cannot be told.
    if (auto sym = library.Symbol("WinDrvPrintResult"); sym.ok()) {
      result = reinterpret_cast<WinDrvPrintResultFn>(sym.value);
    }
  }
  for (const auto& l : lines) {
    // A file name wins over BigFont, so a line with both goes out as a picture.
    const bool picture = pictures && !l.FileName.empty();
    if (add == nullptr) {
      logger::Info("%s%s", picture || !l.BigFont ? lineLog : bigLog, error);
      return;
    }
    // The converted string is a temporary; its pointer is valid only during the call.
    if (picture)
      add(toUtf16(l.FileName).c_str(), 2);
    else
      add(toUtf16(l.Text).c_str(), l.BigFont ? 1 : 0);
  }
  if (print == nullptr) {
    // Lines already handed over stay pending; printing them needs the missing function.
    logger::Info("WinPrintImpl：PrintOut3:%s", error);
    return;
  }
  print(toUtf16(s.PrinterName).c_str(), toUtf16(s.print_fontname).c_str(),
        layout::Num(s.print_fontsize));
  if (result != nullptr) {
    const int32_t r = result();
    // Both codes share the kind "library", so once one has been shown the other is only logged.
    // Other results are passed over.
    if (r == -1)
      ReportPrinterFailure("library", "打印机[" + s.PrinterName + "]无法连接");
    else if (r == -2)
      ReportPrinterFailure("library", "打印机[" + s.PrinterName + "]打印出错");
  }
}

void FlushDriverLines(const gfunc::PrintSettings& s) {
  WinPrintImpl win;
  // Each chunk is printed before the next is handed over: 51 lines make two documents, of 50 lines
  // and 1 line.
  for (size_t i = 0; i < DriverLines.size(); i += 50) {
    const size_t end = std::min(DriverLines.size(), i + 50);
    std::vector<model::TPosPrinterOut> chunk(DriverLines.begin() + static_cast<long>(i),
                                             DriverLines.begin() + static_cast<long>(end));
    win.PrintOut(chunk, s);
  }
  // Emptied whether or not printing worked, so these lines do not come out again with the next
  // job.
  DriverLines.clear();
}

Status PrintPOS(const std::string& text, const gfunc::PrintSettings& s) {
  auto port = OpenPrinterPort(s.PrinterPort);
  if (!port.ok()) {
    std::printf("%s\n", port.status().message().c_str());
    ReportPrinterFailure("serial", port.status().message());
    return port.status();
  }
  // Text from PrintImpl::PrintOut already ends in a line feed, so this one leaves a blank line
  // after the job.
  const std::string bytes = ToPrinterBytes(text) + "\n";
  Status st = (*port)->Write(bytes, WriteTimeout(bytes.size()));
  (*port)->Close();
  if (!st.ok()) {
    std::printf("%s\n", st.message().c_str());
    ReportPrinterFailure("serial", st.message());
  }
  return st;
}

void PrintImpl::PrintOut(const Lines& lines, const gfunc::PrintSettings& s) {
  if (!PrinterConfigured(s)) {
    if (!noPrinterShown) {
      noPrinterShown = true;
      notify("请先在设置-打印/钱箱-打印设置中选择设备型号/端口/打印驱动后再打印");
    }
    return;
  }
  if (s.select_win_print) {
    // Appended behind anything already queued; the flush sends the whole queue.
    for (const auto& l : lines) DriverLines.push_back({l, false, ""});
    FlushDriverLines(s);
    return;
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  (void)PrintPOS(text, s);
}

void PrintText() {
  const Lines lines = {"打印测试:", "ABCDEFG1234567890", "*===================*"};
  auto s = gfunc::CurPrintParams.Load();
  std::lock_guard lock(DeviceLock);
  if (s->select_win_print) {
    for (const auto& l : lines) DriverLines.push_back({l, false, ""});
    WinPrintImpl().PrintOut(DriverLines, *s);
    DriverLines.clear();
    return;
  }
  // Failures here go to standard output only and leave the once-per-run mark of "serial" unused.
  auto port = OpenPrinterPort(s->PrinterPort);
  if (!port.ok()) {
    std::printf("%s\n", port.status().message().c_str());
    return;
  }
  // Each line is its own write with its own time-out, and no blank line follows the last.
  for (const auto& l : lines) {
    const std::string bytes = ToPrinterBytes(l) + "\n";
    (void)(*port)->Write(bytes, WriteTimeout(bytes.size()));
  }
  (*port)->Close();
}

}  // namespace zavropos::com
