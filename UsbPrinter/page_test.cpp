// Receipt pages printed to a file printer and read back: heights, places, weights, texts.
#include <gmock/gmock.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UsbPrinter/print_queue.h"
#include "UsbPrinter/test_pages.h"
#include "UsbPrinter/text16.h"
#include "UsbPrinter/winprint.h"

namespace zavropos::usbprinter {
namespace {

using pagecheck::Image;
using pagecheck::Ink;
using pagecheck::InkOf;
using pagecheck::ReadPng;
using ::testing::ElementsAre;

// A spooler that must not be reached: every test here prints to a folder.
class NoSpooler final : public Spooler {
 public:
  // Records a test failure and lets the run go on with an empty answer, so the remaining checks
  // still report.
  std::optional<PrinterGeometry> Lookup(const std::string&) override {
    ADD_FAILURE() << "the spooler was asked";
    return std::nullopt;
  }
  bool Submit(const std::string&, const std::string&, const std::string&) override {
    ADD_FAILURE() << "the spooler was asked";
    return false;
  }
};

struct Line {
  std::u16string text;
  int32_t kind;
};

struct Printed {
  int32_t count = 0;
  int32_t result = 0;
  std::string pdf, png;  // paths of the newest document
  Image image;
};

// Queues the lines, prints them to the folder and reads the result back. The queue is shared by
// the whole process, so lines left by an earlier step could end up on this page.
Printed print(const std::string& folder, const std::vector<Line>& lines,
              const std::string& query = "", int32_t sizePt = 9, const std::string& face = "宋体") {
  for (const Line& l : lines) QueuePrintLine(Utf16ToUtf8(l.text.c_str()), l.kind);
  NoSpooler spooler;
  Printed p;
  p.count = PrintPendingLines("file:" + folder + query, face, sizePt, spooler);
  p.result = LastPrintResult();
  // Counts up from 1 and stops at the first missing PNG, so the paths name the newest document
  // only while the numbers have no gap. The test that deletes 1.png ignores the returned value for
  // this reason.
  int n = 0;
  while (std::filesystem::exists(folder + "/" + std::to_string(n + 1) + ".png")) ++n;
  p.pdf = folder + "/" + std::to_string(n) + ".pdf";
  p.png = folder + "/" + std::to_string(n) + ".png";
  p.image = ReadPng(p.png);
  return p;
}

class ReceiptPageTest : public ::testing::Test {
 protected:
  // The logo is narrower than the default 576 pixel page and the other picture wider. Both lie
  // beside the folder, not in it, so listings of the folder show printed documents alone.
  void SetUp() override {
    folder_ = pagecheck::NewFolder("page");
    logo_ = folder_ + "-logo.png";
    pagecheck::WriteBlackPng(logo_, 100, 20);
    wide_ = folder_ + "-wide.png";
    pagecheck::WriteBlackPng(wide_, 700, 10);
  }
  // Widens byte by byte, which is right just for ASCII paths.
  std::u16string path16(const std::string& p) { return std::u16string(p.begin(), p.end()); }

  std::string folder_, logo_, wide_;
};

// Prints each line on a page of its own and adds up the heights, so no font metrics need to be
// written into the test. The list includes a blank line, a picture and an unknown kind.
TEST_F(ReceiptPageTest, ThePageIsAsTallAsItsLinesTogether) {
  const std::vector<Line> lines = {
      {u"ZavroPOS 样例门店", 0}, {u"合计 12.80", 1}, {u"谢谢惠顾", 3}, {u"", 0},
      {path16(logo_), 2},        {u"Kind 7", 7},     {u"末行", 0},
  };
  int sum = 0;
  for (const Line& l : lines) {
    Printed alone = print(folder_, {l});
    ASSERT_EQ(alone.result, kPrinted);
    ASSERT_GT(alone.image.height, 0);
    sum += alone.image.height;
  }
  Printed all = print(folder_, lines);
  EXPECT_EQ(all.count, 7);
  EXPECT_EQ(all.result, kPrinted);
  EXPECT_EQ(all.image.height, sum);
  EXPECT_EQ(all.image.width, 576);
}

// Covers an odd remainder, (301 - 100) / 2 = 100, a picture exactly as wide as the page, and one
// wider than it.
TEST_F(ReceiptPageTest, PicturesAreCentredWhenNarrowerThanThePageAndTextStartsAtTheLeft) {
  struct Case {
    std::string query;
    std::string picture;
    int width;
    int wantLeft;
  } cases[] = {
      {"", logo_, 576, (576 - 100) / 2},
      {"?width=301", logo_, 301, 100},
      {"?width=100", logo_, 100, 0},
      {"", wide_, 576, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + " " + c.picture);
    Printed p = print(folder_, {{path16(c.picture), 2}, {u"HHHH", 0}}, c.query);
    ASSERT_EQ(p.image.width, c.width);
    // The picture is the first line, so its rows are the top ones and the text's ink is looked for
    // below them.
    const int picHeight = c.picture == logo_ ? 20 : 10;
    Ink pic = InkOf(p.image, 0, picHeight);
    EXPECT_EQ(pic.left, c.wantLeft);
    // The last inked column is inclusive and ends at the page edge: the logo gives 238 + 100 - 1 =
    // 337, the wide picture min(576, 700) - 1 = 575.
    EXPECT_EQ(pic.right, std::min(c.width, c.wantLeft + (c.picture == logo_ ? 100 : 700)) - 1);
    EXPECT_EQ(pic.top, 0);
    Ink text = InkOf(p.image, picHeight, p.image.height);
    ASSERT_TRUE(text.any);
    // Leaves room for the small gap a glyph has on its left.
    EXPECT_LE(text.left, 4);
  }
}

// The 40 pixel picture should cover columns 268 to 307 and rows 0 to 11, which shows that it is
// neither scaled nor shifted.
TEST_F(ReceiptPageTest, PrintsPicturesOfEachFormatAtTheirNaturalSize) {
  for (const std::string format : {"png", "jpeg", "bmp", "gif"}) {
    SCOPED_TRACE(format);
    const std::string picture = folder_ + "-picture." + format;
    pagecheck::WriteBlackPicture(picture, format, 40, 12);
    Printed p = print(folder_, {{path16(picture), 2}});
    ASSERT_EQ(p.result, kPrinted);
    EXPECT_EQ(p.image.height, 12);
    Ink ink = InkOf(p.image, 0, p.image.height);
    EXPECT_EQ(ink.left, (576 - 40) / 2);
    EXPECT_EQ(ink.right, (576 - 40) / 2 + 39);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.bottom, 11);
  }
}

TEST_F(ReceiptPageTest, ABoldLineIsCentredDarkerAndTaller) {
  Printed normal = print(folder_, {{u"HHHHHH", 0}});
  Printed bold = print(folder_, {{u"HHHHHH", 3}});
  Ink n = InkOf(normal.image, 0, normal.image.height);
  Ink b = InkOf(bold.image, 0, bold.image.height);
  ASSERT_TRUE(n.any && b.any);
  EXPECT_LE(n.left, 4);
  // right is inclusive, hence the 1: ink from 238 to 337 has its middle at 576 / 2 = 288.
  EXPECT_NEAR((b.left + b.right + 1) / 2.0, 576 / 2.0, 1.0);
  // Asks for over a quarter more ink, so a heavier weight has to be visible and not just a
  // slightly larger size.
  EXPECT_GT(b.darkness, n.darkness * 5 / 4);
  EXPECT_GT(bold.image.height, normal.image.height);
  EXPECT_GT(b.bottom - b.top, n.bottom - n.top);
}

// Sixty wide letters exceed 200 pixels, so the centred start is negative and ink reaches both the
// first and the last column.
TEST_F(ReceiptPageTest, ABoldLineWiderThanThePageIsCutOnTheLeft) {
  Printed p = print(folder_, {{std::u16string(60, u'W'), 3}}, "?width=200");
  Ink ink = InkOf(p.image, 0, p.image.height);
  EXPECT_EQ(ink.left, 0);
  EXPECT_EQ(ink.right, 199);
}

// Page heights must double exactly because Layout doubles the rounded height, while the ink bounds
// get some tolerance for soft glyph edges.
TEST_F(ReceiptPageTest, ALargeLineIsTwiceAsHighAndAsWide) {
  Printed normal = print(folder_, {{u"大字 BIG 88", 0}});
  Printed large = print(folder_, {{u"大字 BIG 88", 1}});
  EXPECT_EQ(large.image.height, 2 * normal.image.height);
  Ink n = InkOf(normal.image, 0, normal.image.height);
  Ink l = InkOf(large.image, 0, large.image.height);
  EXPECT_NEAR(l.right - l.left, n.right - n.left, 1);
  EXPECT_NEAR(l.bottom - l.top + 1, 2 * (n.bottom - n.top + 1), 3);
}

TEST_F(ReceiptPageTest, AnUnknownKindPrintsAsANormalLine) {
  Printed normal = print(folder_, {{u"同一行 Same", 0}});
  Printed seven = print(folder_, {{u"同一行 Same", 7}});
  Printed negative = print(folder_, {{u"同一行 Same", -1}});
  // Compares the pixels themselves, so a difference in weight, place or size would show, not just
  // one in height.
  EXPECT_EQ(seven.image.gray, normal.image.gray);
  EXPECT_EQ(negative.image.gray, normal.image.gray);
}

TEST_F(ReceiptPageTest, AMissingOrUnreadablePictureLeavesThePageAsWithoutIt) {
  const std::string garbage = folder_ + "-garbage.png";
  std::ofstream(garbage) << "not a picture";
  Printed without = print(folder_, {{u"上", 0}, {u"下", 0}});
  // Three ways to fail: no such file, a file that no loader can read, and a folder where a file is
  // expected.
  for (const std::string& picture : {folder_ + "-missing.jpg", garbage, folder_}) {
    SCOPED_TRACE(picture);
    Printed with = print(folder_, {{u"上", 0}, {path16(picture), 2}, {u"下", 0}});
    // The count includes the picture line even though it takes no space on the page.
    EXPECT_EQ(with.count, 3);
    EXPECT_EQ(with.result, kPrinted);
    EXPECT_EQ(with.image.height, without.image.height);
    EXPECT_EQ(with.image.gray, without.image.gray);
  }
}

TEST_F(ReceiptPageTest, ThePdfIsOnePageTitledWithTheLinesInOrder) {
  Printed p = print(folder_, {{u"样例门店", 3},
                              {u"可乐 330ml  3.50", 0},
                              {u"合计  3.50", 1},
                              {path16(logo_), 2},
                              {u"谢谢惠顾", 0}});
  ASSERT_EQ(p.result, kPrinted);
  EXPECT_EQ(pagecheck::PdfInfo(p.pdf, "Pages"), "1");
  EXPECT_EQ(pagecheck::PdfInfo(p.pdf, "Title"), "小票打印");
  std::string text = pagecheck::PdfText(p.pdf);
  std::size_t a = text.find("样例门店"), b = text.find("可乐 330ml"), c = text.find("合计"),
              d = text.find("谢谢惠顾");
  // These must stop the test: npos is the largest value, so a missing last text would pass the
  // order checks below.
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos) << text;
  ASSERT_NE(c, std::string::npos) << text;
  ASSERT_NE(d, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  // The PDF page is the PNG's size at the printer's resolution.
  char want[64];
  // Used just as the message when a size check fails.
  std::snprintf(want, sizeof want, "%g x %g pts", 576 * 72.0 / 203, p.image.height * 72.0 / 203);
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(pagecheck::PdfInfo(p.pdf, "Page size").c_str(), "%lf x %lf", &w, &h), 2);
  // The tolerance covers the rounding of the printed page size.
  EXPECT_NEAR(w, 576 * 72.0 / 203, 0.01) << want;
  EXPECT_NEAR(h, p.image.height * 72.0 / 203, 0.01) << want;
}

// Numbers continue after the highest one present, so the freed 1 is not used again and the third
// document becomes 3. The exact listing also shows that no temporary file stays behind.
TEST_F(ReceiptPageTest, EachDocumentIsANumberedPdfAndPngAndNothingElse) {
  print(folder_, {{u"一", 0}});
  print(folder_, {{u"二", 0}});
  EXPECT_THAT(pagecheck::FilesIn(folder_), ElementsAre("1.pdf", "1.png", "2.pdf", "2.png"));
  std::filesystem::remove(folder_ + "/1.pdf");
  std::filesystem::remove(folder_ + "/1.png");
  print(folder_, {{u"三", 0}});
  EXPECT_THAT(pagecheck::FilesIn(folder_), ElementsAre("2.pdf", "2.png", "3.pdf", "3.png"));
}

// Nine points are 13 pixels at 100 dpi and 38 at 300 dpi after rounding, so the ratio is close to
// 3 but not exact. 27 points at 100 dpi also give 38, hence the tighter limit on the last check.
TEST_F(ReceiptPageTest, TheResolutionSetsTheTextSize) {
  Printed low = print(folder_, {{u"HH", 0}}, "?dpi=100");
  Printed high = print(folder_, {{u"HH", 0}}, "?dpi=300");
  EXPECT_NEAR(high.image.height, 3 * low.image.height, 3);
  Printed bigger = print(folder_, {{u"HH", 0}}, "?dpi=100", 27);
  EXPECT_NEAR(bigger.image.height, high.image.height, 1);
}

// All three sizes come to 9 in effectiveSize, so the pages must match pixel for pixel.
TEST_F(ReceiptPageTest, ASizeOfZeroPrintsAtTheDefaultNinePointsAndANegativeOneAtItsMagnitude) {
  Printed nine = print(folder_, {{u"HH", 0}}, "", 9);
  Printed zero = print(folder_, {{u"HH", 0}}, "", 0);
  Printed minusNine = print(folder_, {{u"HH", 0}}, "", -9);
  EXPECT_EQ(zero.image.gray, nine.image.gray);
  EXPECT_EQ(minusNine.image.gray, nine.image.gray);
}

// Both sizes end at the 32767 pixel clamp in fontFor. The line still counts as 1, the result tells
// of the failed page, and neither a PDF nor a PNG may be left in the folder.
TEST_F(ReceiptPageTest, AnAbsurdSizeFailsThePageInsteadOfTheProcess) {
  for (int32_t size : {INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(size);
    Printed p = print(folder_, {{u"HH", 0}}, "", size);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.result, kPageFailed);
  }
  EXPECT_THAT(pagecheck::FilesIn(folder_), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zavropos::usbprinter
