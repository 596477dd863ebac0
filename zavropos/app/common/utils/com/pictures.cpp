// QR-code and Code 128 pictures of a text as grey JPEG files.
#include "zavropos/app/common/utils/com/pictures.h"

#include <jpeglib.h>
#include <qrencode.h>
#include <zint.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::com {
namespace {

// A text that names a file inside its folder and nothing else.
bool plainFileName(const std::string& text) {
  return !text.empty() && text.find('/') == std::string::npos &&
         text.find('\\') == std::string::npos && text.find("..") == std::string::npos &&
         text.find('\0') == std::string::npos;
}

// AppDir is joined without a slash, so it has to end in one. The suffix follows the date directly:
// "2" gives a folder "yyyymmdd2" beside the QR folder "yyyymmdd", which keeps the two pictures of
// one text from overwriting each other.
std::string folderOf(const std::string& suffix) {
  return gvar::AppDir() + "PrintImage/" + gfunc::FormatLayout(os::Now(), "%Y%m%d") + suffix;
}

// Writes grey pixels (0 black, 255 white) as JPEG of quality 90; false when the file cannot be
// created.
bool writeJpeg(const std::string& path, const std::vector<unsigned char>& pixels, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error handler must be set before jpeg_create_compress, which already reports through it,
  // and `err` must live as long as `c`.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on the input colour space, so that is set first; they also reset the
  // quality, so the quality is set afterwards.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // The library advances next_scanline itself. Rows lie end to end without padding, so `pixels`
    // must hold w * h bytes. The cast only satisfies the library's type, as compression reads the
    // row.
    JSAMPROW row = const_cast<unsigned char*>(&pixels[c.next_scanline * static_cast<size_t>(w)]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Finishing flushes the last bytes to the file, so it must come before fclose.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return true;
}

Result<std::string> save(const std::string& folder, const std::string& text,
                         const std::vector<unsigned char>& pixels, int w, int h) {
  std::error_code ec;
  // The error code is not looked at: a folder that could not be made shows up as a failed open
  // below.
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/" + text + ".jpg";
  if (!writeJpeg(path, pixels, w, h)) {
    logger::Error("创建打印二维码[%s]出错:%+v", text + ".jpg",
                  WithStack(Status::Error(std::strerror(errno))));
    return std::string();
  }
  return path;
}

}  // namespace

Result<std::string> BuildPrintPic(const std::string& text) {
  if (!plainFileName(text)) return std::string();
  // Version 0 lets the library pick the smallest symbol that holds the text at this error
  // correction level.
  std::unique_ptr<QRcode, void (*)(QRcode*)> qr(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!qr) {
    Status st = Status::Error(std::string("QR编码失败:") + std::strerror(errno));
    logger::Error("生成打印二维码出错:%+v", WithStack(st));
    return st;
  }
  constexpr int kSize = 180;
  constexpr int kQuiet = 4;
  // The quiet zone adds four light modules on each side: a 21-module code spans 29 modules, about
  // 6.2 pixels each.
  const int modules = qr->width + 2 * kQuiet;
  std::vector<unsigned char> pixels(kSize * kSize, 255);
  for (int y = 0; y < kSize; ++y) {
    // Integer division maps a pixel to its module. With 29 modules, row 24 gives 3 - 4 = -1, still
    // margin, and row 25 gives 4 - 4 = 0, the first code row.
    const int my = y * modules / kSize - kQuiet;
    for (int x = 0; x < kSize; ++x) {
      const int mx = x * modules / kSize - kQuiet;
      if (mx < 0 || my < 0 || mx >= qr->width || my >= qr->width) continue;
      if (qr->data[my * qr->width + mx] & 1) pixels[y * kSize + x] = 0;
    }
  }
  return save(folderOf(""), text, pixels, kSize, kSize);
}

Result<std::string> BuildPrintPic2(const std::string& text) {
  if (!plainFileName(text)) return std::string();
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
  sym->symbology = BARCODE_CODE128;
  const int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
  // Results below ZINT_ERROR are warnings, for which a usable symbol still exists.
  if (rc >= ZINT_ERROR) {
    Status st = Status::Error(sym->errtxt);
    logger::Error("生成打印二维码出错:%+v", WithStack(st));
    return st;
  }
  constexpr int kWidth = 350, kHeight = 70;
  const int modules = sym->width;
  if (modules <= 0 || modules > kWidth) return std::string();
  // Whole pixels per module keep all bars in proportion. A 68-module code gets 350 / 68 = 5 pixels
  // a module, 340 in all, and a left margin of 5.
  const int scale = kWidth / modules;
  const int left = (kWidth - scale * modules) / 2;
  std::vector<unsigned char> row(kWidth, 255);
  for (int m = 0; m < modules; ++m) {
    // Modules are packed eight to a byte, lowest bit first: module 10 is bit 2 of byte 1.
    if ((sym->encoded_data[0][m >> 3] >> (m & 7)) & 1) {
      for (int k = 0; k < scale; ++k) row[left + m * scale + k] = 0;
    }
  }
  std::vector<unsigned char> pixels;
  pixels.reserve(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) pixels.insert(pixels.end(), row.begin(), row.end());
  return save(folderOf("2"), text, pixels, kWidth, kHeight);
}

}  // namespace zavropos::com
