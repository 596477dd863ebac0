// The receipt pictures decode back to their text; what cannot be pictured writes no file.
#include "zavropos/app/common/utils/com/pictures.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zbar.h>

#include <cstdio>
#include <filesystem>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::com {
namespace {

using namespace zbar;

// Grey pixels, one byte each, row after row without padding. It stays 0 by 0 when the file cannot
// be opened, so the size checks then fail.
struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

Gray readJpeg(const std::string& path) {
  Gray g;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return g;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  // Reading the header chooses a default output colour space, so grey is set after it and before
  // decompression starts.
  d.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  g.width = static_cast<int>(d.output_width);
  g.height = static_cast<int>(d.output_height);
  // The output size is settled by jpeg_start_decompress, so the buffer can only be sized here.
  g.pixels.resize(static_cast<size_t>(g.width) * g.height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &g.pixels[d.output_scanline * static_cast<size_t>(g.width)];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return g;
}

// The symbols zbar finds in the picture, as "TYPE:data".
std::vector<std::string> decode(const Gray& g) {
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // ZBAR_NONE applies the setting to all symbol types, so one scanner serves both the QR and the
  // barcode tests.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height));
  // With no cleanup handler the image merely borrows the pixels; `g` must outlive it.
  zbar_image_set_data(image, g.pixels.data(), g.pixels.size(), nullptr);
  zbar_scan_image(scanner, image);
  std::vector<std::string> out;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
    // The symbol's data belongs to the image, so it is copied into a string before the image is
    // destroyed.
    out.push_back(std::string(zbar_get_symbol_name(zbar_symbol_get_type(s))) + ":" +
                  zbar_symbol_get_data(s));
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return out;
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/pictures";
    // Some tests check that no picture folder exists, so pictures of an earlier test must not
    // remain.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    gvar::InitGlobals(dir_);
    // The same clock and layout as in folderOf, so that the expected paths match.
    day_ = gfunc::FormatLayout(os::Now(), "%Y%m%d");
  }
  std::string dir_, day_;
};

TEST_F(Pictures, AQrCodeOfTheTextDecodesBackAt180By180) {
  auto path = BuildPrintPic("123");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, gvar::AppDir() + "PrintImage/" + day_ + "/123.jpg");
  Gray g = readJpeg(*path);
  EXPECT_EQ(g.width, 180);
  EXPECT_EQ(g.height, 180);
  EXPECT_EQ(decode(g), std::vector<std::string>{"QR-Code:123"});
  // A second picture of the same text replaces the first.
  ASSERT_TRUE(BuildPrintPic("123").ok());
  EXPECT_EQ(decode(readJpeg(*path)), std::vector<std::string>{"QR-Code:123"});
}

TEST_F(Pictures, ABarcodeOfTheTextDecodesBackAt350By70) {
  auto path = BuildPrintPic2("123");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, gvar::AppDir() + "PrintImage/" + day_ + "2/123.jpg");
  Gray g = readJpeg(*path);
  EXPECT_EQ(g.width, 350);
  EXPECT_EQ(g.height, 70);
  EXPECT_EQ(decode(g), std::vector<std::string>{"CODE-128:123"});
}

TEST_F(Pictures, ABarcodeTooLongForThePictureWritesNothing) {
  // In Code 128 a start, 60 letters and a check symbol take 62 * 11 = 682 modules and the stop 13,
  // so 695 do not fit in 350.
  auto path = BuildPrintPic2(std::string(60, 'x'));
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, "");
  // The width is checked before save creates the folder, so not even an empty folder is left.
  EXPECT_FALSE(std::filesystem::exists(gvar::AppDir() + "PrintImage/" + day_ + "2"));
}

TEST_F(Pictures, ATextThatIsNoFileNameWritesNothing) {
  // The last text is built with its length, because a plain literal would end at the zero byte and
  // become the acceptable name "a".
  for (const std::string& text :
       std::vector<std::string>{"a/b", "a\\b", "..", std::string("a\0b", 3)}) {
    auto qr = BuildPrintPic(text);
    auto bar = BuildPrintPic2(text);
    EXPECT_TRUE(qr.ok() && qr->empty()) << text;
    EXPECT_TRUE(bar.ok() && bar->empty()) << text;
  }
  // Both functions refuse such a text before encoding it or creating a folder, so even the parent
  // folder is absent.
  EXPECT_FALSE(std::filesystem::exists(gvar::AppDir() + "PrintImage"));
}

}  // namespace
}  // namespace zavropos::com
