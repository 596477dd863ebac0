// The built Quillport.dll loaded from a Posdll folder by path, as the till loads it: its exports
// by name, and nothing else visible.
#include "UsbPrinter/quillport.h"

#include <elf.h>
#include <gmock/gmock.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "UsbPrinter/private_cups.h"
#include "UsbPrinter/test_pages.h"
#include "platform/os/dynlib.h"

namespace zavropos::usbprinter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The defined global symbols of an ELF file's dynamic symbol table.
std::set<std::string> exportedSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // Too short for a header: the empty set then fails the comparison in the test.
  if (elf.size() < sizeof(Elf64_Ehdr)) return names;
  // The headers are read in place, so the input has to be a 64-bit ELF file in the host's byte
  // order.
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(elf.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(elf.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    // For a symbol table sh_link is the index of the section holding its names; st_name is an
    // offset into that.
    const char* strings = elf.data() + sections[sections[i].sh_link].sh_offset;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(elf.data() + sections[i].sh_offset);
    for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
      int bind = ELF64_ST_BIND(syms[k].st_info);
      // Undefined entries are imports, and local ones cannot be bound from outside. Weak symbols
      // count, because inline and template C++ code would leak out that way.
      if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      names.insert(strings + syms[k].st_name);
    }
  }
  return names;
}

// SetUp copies the built library into a new Posdll folder, opens that copy and binds the five
// exports; the tests then call only through these pointers. Queue and last result live in the
// library, not in the fixture, so a test that adds lines also prints them to leave nothing
// pending.
class QuillportDll : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string posdll = pagecheck::NewFolder("work") + "/Posdll";
    std::filesystem::create_directories(posdll);
    path_ = posdll + "/Quillport.dll";
    std::filesystem::copy_file(QUILLPORT_DLL, path_);
    // A fatal failure in SetUp skips the test body, so no test calls through an unbound pointer
    // when the library does not open.
    ASSERT_EQ(lib_.Open(path_), "");
    add_ = bind<AddPrintDataFn>("AddPrintData");
    print_ = bind<WinDrvPrintFn>("WinDrvPrint");
    result_ = bind<WinDrvPrintResultFn>("WinDrvPrintResult");
    list_ = bind<UsbDeviceListFn>("UsbDeviceList");
    write_ = bind<UsbDeviceWriteFn>("UsbDeviceWrite");
  }
  template <class Fn>
  Fn bind(const char* name) {
    auto sym = lib_.Symbol(name);
    EXPECT_TRUE(sym.ok()) << name << ": " << sym.error;
    return reinterpret_cast<Fn>(sym.value);
  }

  std::string path_;
  os::SharedLibrary lib_;
  AddPrintDataFn add_ = nullptr;
  WinDrvPrintFn print_ = nullptr;
  WinDrvPrintResultFn result_ = nullptr;
  UsbDeviceListFn list_ = nullptr;
  UsbDeviceWriteFn write_ = nullptr;
};

TEST_F(QuillportDll, ExportsTheFiveFunctionsAndNothingElse) {
  // Compares whole sets, so an extra visible symbol fails the test just as a missing one does.
  EXPECT_EQ(exportedSymbols(path_),
            (std::set<std::string>{"AddPrintData", "WinDrvPrint", "WinDrvPrintResult",
                                   "UsbDeviceList", "UsbDeviceWrite"}));
}

TEST_F(QuillportDll, PrintsThreeQueuedLinesToAFilePrinterOnceAndThenNothing) {
  const std::string folder = pagecheck::NewFolder("printer");
  // Widens byte by byte, which is right only for an ASCII folder path.
  const std::u16string printer = u"file:" + std::u16string(folder.begin(), folder.end());
  EXPECT_EQ(result_(), -3);
  EXPECT_EQ(add_(u"样例门店", 3), 1);
  EXPECT_EQ(add_(u"可乐 3.50", 0), 2);
  EXPECT_EQ(add_(u"合计 3.50", 1), 3);
  EXPECT_EQ(print_(printer.c_str(), u"宋体", 9), 3);
  EXPECT_EQ(result_(), 0);
  EXPECT_THAT(pagecheck::FilesIn(folder), ElementsAre("1.pdf", "1.png"));
  EXPECT_THAT(pagecheck::PdfText(folder + "/1.pdf"), ::testing::HasSubstr("可乐 3.50"));
  // The first print took the lines, so this one counts 0, sets the result back to -3 and must add
  // no 2.pdf.
  EXPECT_EQ(print_(printer.c_str(), u"宋体", 9), 0);
  EXPECT_EQ(result_(), -3);
  EXPECT_THAT(pagecheck::FilesIn(folder), ElementsAre("1.pdf", "1.png"));
}

TEST_F(QuillportDll, StaysLoadedWithItsPendingLinesWhenItsHandleIsClosed) {
  EXPECT_EQ(add_(u"一", 0), 1);
  // From here the old function pointers are not used; both needed ones are bound again after the
  // reopening.
  lib_.Close();
  ASSERT_EQ(lib_.Open(path_), "");
  add_ = bind<AddPrintDataFn>("AddPrintData");
  print_ = bind<WinDrvPrintFn>("WinDrvPrint");
  // A count of 2 shows that the line added before the close is still pending.
  EXPECT_EQ(add_(u"二", 0), 2);
  // Without a printer nothing is printed, but both lines are still counted and taken, which
  // empties the queue.
  EXPECT_EQ(print_(nullptr, nullptr, 9), 2);
}

TEST_F(QuillportDll, NullTextsAndNamesNeitherCrashNorPrint) {
  const std::string folder = pagecheck::NewFolder("nulls");
  const std::u16string printer = u"file:" + std::u16string(folder.begin(), folder.end());
  EXPECT_EQ(add_(nullptr, 0), 1);
  EXPECT_EQ(print_(nullptr, nullptr, 9), 1);
  EXPECT_EQ(result_(), -1);
  // Back to 1: the failed print above dropped its line instead of keeping it for another try.
  EXPECT_EQ(add_(nullptr, 0), 1);
  EXPECT_EQ(add_(u"x", 0), 2);
  // A null face name does not stop the page; only the missing printer did above.
  EXPECT_EQ(print_(printer.c_str(), nullptr, 9), 2);
  EXPECT_EQ(result_(), 0);
  EXPECT_THAT(pagecheck::FilesIn(folder), ElementsAre("1.pdf", "1.png"));
}

TEST_F(QuillportDll, APrinterTheSystemDoesNotKnowPrintsNothing) {
  ::setenv("CUPS_SERVER", (pagecheck::NewFolder("cups") + "/none.sock").c_str(), 1);
  int32_t count = 0, result = 0;
  // The variable has to be set before this thread starts and stay until the join, since the lookup
  // happens inside it.
  std::thread t([&] {
    add_(u"一", 0);
    add_(u"二", 0);
    count = print_(u"No-Such-Printer", u"宋体", 9);
    result = result_();
  });
  t.join();
  ::unsetenv("CUPS_SERVER");
  // The count tells what was pending, not what was printed; only the result shows the failure.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(result, -1);
}

TEST_F(QuillportDll, AReceiptThroughARealSchedulerArrivesAsOneTitledJobWithItsLines) {
  std::string why;
  auto cups = PrivateCups::Start("Receipt-80", &why);
  // Start also returns nullptr where cupsd or the filter is not installed, so this counts as a
  // skip and not as a failure.
  if (!cups) GTEST_SKIP() << "no private CUPS scheduler: " << why;
  const std::u16string lines[] = {u"样例门店", u"可乐 2 x 3.50  7.00", u"薯片 1 x 5.80  5.80",
                                  u"合计 12.80", u"谢谢惠顾"};
  const int32_t kinds[] = {3, 0, 0, 1, 0};
  int32_t count = 0, result = 0;
  // CUPS reads its server once per thread: a thread of its own sees the private one.
  ::setenv("CUPS_SERVER", cups->Server().c_str(), 1);
  std::thread t([&] {
    for (size_t i = 0; i < std::size(lines); ++i) add_(lines[i].c_str(), kinds[i]);
    count = print_(u"Receipt-80", u"宋体", 9);
    result = result_();
  });
  t.join();
  ::unsetenv("CUPS_SERVER");
  EXPECT_EQ(count, 5);
  EXPECT_EQ(result, 0);

  // The output file is read only after this wait, as the scheduler writes it after the submission
  // has returned.
  auto jobs = cups->WaitJobsEnded();
  // Fatal, because jobs[0] is read next.
  ASSERT_EQ(jobs.size(), 1u) << cups->ErrorLog();
  EXPECT_EQ(jobs[0].title, "小票打印");
  EXPECT_EQ(jobs[0].state, 9) << cups->ErrorLog();
  EXPECT_EQ(pagecheck::PdfInfo(cups->OutputFile(), "Pages"), "1");
  EXPECT_EQ(pagecheck::PdfInfo(cups->OutputFile(), "Title"), "小票打印");
  // The page is as wide as the queue's 80 mm roll at its 203 dpi (639 dots), read from CUPS.
  double w = 0, h = 0;
  ASSERT_EQ(
      std::sscanf(pagecheck::PdfInfo(cups->OutputFile(), "Page size").c_str(), "%lf x %lf", &w, &h),
      2);
  // 80 / 25.4 * 203 = 639.37, cut to 639 whole dots, which is 226.64 points. The tolerance of 0.01
  // tells that from the 226.77 of the raw media width.
  EXPECT_NEAR(w, 639 * 72.0 / 203, 0.01);
  const std::string text = pagecheck::PdfText(cups->OutputFile());
  // The strings stop before the double space and the amount: pdftotext -layout sets column gaps by
  // position, so their width is not fixed.
  for (const char* line :
       {"样例门店", "可乐 2 x 3.50", "薯片 1 x 5.80", "合计 12.80", "谢谢惠顾"}) {
    EXPECT_THAT(text, ::testing::HasSubstr(line));
  }
}

TEST_F(QuillportDll, ListsUsbDevicesOrSaysUsbCannotBeStarted) {
  // Filled with x so that the zeros checked below must have been written by the call.
  std::u16string buffer(1 << 16, u'x');
  int32_t n = list_(0, 0, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (n == -1) {
    EXPECT_EQ(buffer, std::u16string(buffer.size(), u'\0'));
    return;
  }
  ASSERT_GE(n, 0);
  // The list ends at the first zero; behind it the buffer may hold anything.
  std::u16string text = buffer.substr(0, buffer.find(u'\0'));
  std::string ascii(text.begin(), text.end());
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  ASSERT_TRUE(reader->parse(ascii.data(), ascii.data() + ascii.size(), &v, &errors)) << ascii;
  // With no devices the text has to parse as JSON null, not as an empty array; otherwise it is an
  // array of exactly n entries.
  EXPECT_EQ(n == 0 ? v.isNull() : v.isArray() && v.size() == static_cast<unsigned>(n), true);
}

// Expects -3 whether or not USB starts or such a device is attached, so the arguments have to be
// checked before either is tried.
TEST_F(QuillportDll, RefusesAWriteWithoutData) {
  EXPECT_EQ(write_(0x0fe6, 0x811e, 0, 0, nullptr, 4), -3);
  EXPECT_EQ(write_(0x0fe6, 0x811e, 0, 0, reinterpret_cast<const uint8_t*>("ab"), -2), -3);
}

}  // namespace
}  // namespace zavropos::usbprinter
