// Printing through the spooler role: the job it gets, and every way a print fails.
#include "UsbPrinter/winprint.h"

#include <gmock/gmock.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "UsbPrinter/print_queue.h"
#include "UsbPrinter/test_pages.h"

namespace zavropos::usbprinter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingSpooler final : public Spooler {
 public:
  std::optional<PrinterGeometry> geometry = PrinterGeometry{384, 300};
  bool accepts = true;
  std::vector<std::string> lookups;
  struct Job {
    std::string name, title, pdf;
  };
  std::vector<Job> jobs;

  std::optional<PrinterGeometry> Lookup(const std::string& name) override {
    lookups.push_back(name);
    return geometry;
  }
  bool Submit(const std::string& name, const std::string& title, const std::string& pdf) override {
    if (!accepts) return false;
    jobs.push_back({name, title, pdf});
    return true;
  }
};

void queueThree() {
  QueuePrintLine("样例门店", 3);
  QueuePrintLine("合计 12.80", 1);
  QueuePrintLine("谢谢", 0);
}

TEST(WinDrvPrint, HandsTheSpoolerOnePdfJobTitledAtItsOwnWidthAndResolution) {
  RecordingSpooler spooler;
  queueThree();
  EXPECT_EQ(PrintPendingLines("Receipt-80", "宋体", 9, spooler), 3);
  EXPECT_EQ(LastPrintResult(), kPrinted);
  EXPECT_EQ(PendingPrintLines(), 0);
  EXPECT_THAT(spooler.lookups, ElementsAre("Receipt-80"));
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].name, "Receipt-80");
  EXPECT_EQ(spooler.jobs[0].title, "小票打印");
  const std::string path = pagecheck::NewFolder("job") + "/job.pdf";
  std::ofstream(path, std::ios::binary) << spooler.jobs[0].pdf;
  EXPECT_EQ(pagecheck::PdfInfo(path, "Pages"), "1");
  EXPECT_EQ(pagecheck::PdfInfo(path, "Title"), "小票打印");
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(pagecheck::PdfInfo(path, "Page size").c_str(), "%lf x %lf", &w, &h), 2);
  EXPECT_NEAR(w, 384 * 72.0 / 300, 0.01);
  EXPECT_THAT(pagecheck::PdfText(path), ::testing::HasSubstr("谢谢"));
}

struct FailCase {
  const char* name;
  std::optional<std::string> printer;
  bool found, accepts;
  int32_t want;
};

TEST(WinDrvPrint, AFailedPrintAnswersTheCountEmptiesTheQueueAndTellsWhy) {
  const std::string folder = pagecheck::NewFolder("fail");
  const std::string file = folder + "-file.png";
  pagecheck::WriteBlackPng(file, 2, 2);
  const FailCase cases[] = {
      {"an unknown printer", std::string("No-Such-Printer"), false, true, kNoPrinter},
      {"a null printer name", std::nullopt, true, true, kNoPrinter},
      {"an empty printer name", std::string(""), true, true, kNoPrinter},
      {"a job the spooler refuses", std::string("Receipt-80"), true, false, kPageFailed},
      {"a file printer whose folder is missing", "file:" + folder + "/missing", true, true,
       kNoPrinter},
      {"a file printer naming a file", "file:" + file, true, true, kNoPrinter},
      {"a file printer with a bad width", "file:" + folder + "?width=0", true, true, kNoPrinter},
      {"a file printer with an unknown option", "file:" + folder + "?speed=2", true, true,
       kNoPrinter},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSpooler spooler;
    if (!c.found) spooler.geometry = std::nullopt;
    spooler.accepts = c.accepts;
    queueThree();
    EXPECT_EQ(PrintPendingLines(c.printer, "宋体", 9, spooler), 3);
    EXPECT_EQ(LastPrintResult(), c.want);
    EXPECT_EQ(PendingPrintLines(), 0);
    EXPECT_THAT(spooler.jobs, IsEmpty());
    EXPECT_THAT(pagecheck::FilesIn(folder), IsEmpty());
  }
}

TEST(WinDrvPrint, APageTooTallForAnImageFailsWithoutWritingAnything) {
  const std::string folder = pagecheck::NewFolder("tall");
  const std::string tall = folder + "-tall.png";
  pagecheck::WriteBlackPng(tall, 2, 20000);
  RecordingSpooler spooler;
  QueuePrintLine("上", 0);
  QueuePrintLine(tall, 2);
  QueuePrintLine(tall, 2);
  EXPECT_EQ(PrintPendingLines("file:" + folder, "宋体", 9, spooler), 3);
  EXPECT_EQ(LastPrintResult(), kPageFailed);
  EXPECT_THAT(pagecheck::FilesIn(folder), IsEmpty());
}

TEST(WinDrvPrint, NothingPendingTouchesNoPrinter) {
  RecordingSpooler spooler;
  EXPECT_EQ(PrintPendingLines("Receipt-80", "宋体", 9, spooler), 0);
  EXPECT_EQ(LastPrintResult(), kNothingPending);
  EXPECT_THAT(spooler.lookups, IsEmpty());
}

TEST(GeometryOf, TakesThePrintableWidthAndResolutionOfTheDefaultMedia) {
  struct Case {
    const char* name;
    int media, left, right, dots;
    bool perCm;
    int wantWidth, wantDpi;
  } cases[] = {
      {"80 mm paper without margins at 203 dpi", 8000, 0, 0, 203, false, 639, 203},
      {"80 mm paper with 4 mm margins", 8000, 400, 400, 203, false, 575, 203},
      {"58 mm paper at 80 dots per cm", 5800, 0, 0, 80, true, 463, 203},
      {"nothing known", 0, 0, 0, 0, false, 576, 203},
      {"a resolution out of range keeps 203", 8000, 0, 0, 9600, false, 639, 203},
      {"margins wider than the media", 1000, 600, 600, 300, false, 576, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterGeometry g = GeometryOf(c.media, c.left, c.right, c.dots, c.perCm);
    EXPECT_EQ(g.widthPx, c.wantWidth);
    EXPECT_EQ(g.dpi, c.wantDpi);
  }
}

TEST(WinDrvPrint, APrintSystemThatCannotBeReachedMeansNoPrinter) {
  // CUPS reads its server once per thread: a thread of its own sees this one.
  const std::string socket = pagecheck::NewFolder("cups") + "/no-server.sock";
  ::setenv("CUPS_SERVER", socket.c_str(), 1);
  int32_t count = -9, result = -9;
  std::thread t([&] {
    queueThree();
    count = PrintPendingLines("Receipt-80", "宋体", 9, CupsSpooler());
    result = LastPrintResult();
  });
  t.join();
  ::unsetenv("CUPS_SERVER");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(result, kNoPrinter);
  EXPECT_EQ(PendingPrintLines(), 0);
}

}  // namespace
}  // namespace zavropos::usbprinter
