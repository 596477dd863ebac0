// Helpers of the page tests.
#include "UsbPrinter/test_pages.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zavropos::usbprinter::pagecheck {

// Makes black test pictures, and turns printed PNG and PDF files back into values a test can
// compare. Pixels go from a PNG through cairo into an 8-bit gray Image, whose dark area InkOf then
// measures. PDF text and fields come from poppler's command-line tools through RunCommand, so a
// tool that fails shows up as empty text. The writers report failures to the running test through
// EXPECT and carry on.
Image ReadPng(const std::string& path) {
  Image img;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    img.width = cairo_image_surface_get_width(s);
    img.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < img.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < img.width; ++x) {
        uint32_t p = row[x];
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        img.gray.push_back(static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100));
      }
    }
  }
  cairo_surface_destroy(s);
  return img;
}

// The row range is clamped to the image, so a caller may pass bounds outside it. Without a pixel
// darker than 128 the bounds stay 0 and mean nothing, while darkness may still be above 0.
Ink InkOf(const Image& image, int top, int bottom) {
  Ink ink;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint8_t g = image.at(x, y);
      // Summed before the threshold, so light gray edges of glyphs count here though they do not
      // widen the bounds.
      ink.darkness += 255 - g;
      if (g >= 128) continue;
      if (!ink.any) {
        // The first dark pixel sets all four bounds, as the initial zeros would pin left and top
        // to 0. The darkness gathered so far is carried over.
        ink = Ink{true, x, x, y, y, ink.darkness};
      }
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

void WriteBlackPng(const std::string& path, int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

namespace {

// A GIF of one colour, black: every pixel is a literal code after a clear code, so the codes
// stay three bits wide.
std::string blackGif(int width, int height) {
  std::string gif = "GIF89a";
  auto u16 = [&](int v) {
    gif += static_cast<char>(v & 0xFF);
    gif += static_cast<char>((v >> 8) & 0xFF);
  };
  u16(width);
  u16(height);
  gif += '\x80';  // a global table of two colours
  gif += '\0';
  gif += '\0';
  // The length is given because the text begins with zero bytes. Colour 0 is black, colour 1
  // white.
  gif += std::string("\0\0\0\xFF\xFF\xFF", 6);
  gif += ',';
  u16(0);
  u16(0);
  u16(width);
  u16(height);
  gif += '\0';
  // With size 2 the clear code is 4, the end code is 5 and codes start at three bits.
  gif += '\x02';  // minimum code size
  std::string data;
  unsigned bits = 0, nbits = 0;
  // Packs codes from the lowest bit up. For one pixel, codes 4, 0 and 5 make 4 + (5 << 6) = 324:
  // byte 0x44 goes out, and the one bit left is flushed below as 0x01.
  auto put = [&](unsigned code) {
    bits |= code << nbits;
    nbits += 3;
    while (nbits >= 8) {
      data += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      nbits -= 8;
    }
  };
  for (int i = 0; i < width * height; ++i) {
    put(4);
    put(0);
  }
  put(5);
  if (nbits) data += static_cast<char>(bits & 0xFF);
  // GIF data comes in blocks with a one-byte length, hence at most 255 bytes each; the zero length
  // after the loop ends them.
  for (std::size_t i = 0; i < data.size(); i += 255) {
    std::string block = data.substr(i, 255);
    gif += static_cast<char>(block.size());
    gif += block;
  }
  gif += '\0';
  gif += ';';
  return gif;
}

}  // namespace

void WriteBlackPicture(const std::string& path, const std::string& format, int width, int height) {
  // PNG goes through cairo, and GIF is built by hand because gdk-pixbuf has no GIF writer. Other
  // format names are passed to gdk-pixbuf as they are.
  if (format == "png") return WriteBlackPng(path, width, height);
  if (format == "gif") {
    std::ofstream(path, std::ios::binary) << blackGif(width, height);
    return;
  }
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pix, 0x000000FF);
  GError* err = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save(pix, path.c_str(), format.c_str(), &err, nullptr)) << format;
  if (err) g_error_free(err);
  g_object_unref(pix);
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  // The exit status is not passed on either: a missing tool and a command that prints nothing both
  // give empty text.
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string PdfText(const std::string& path) {
  // The path stands in single quotes for the shell, so it must not contain one itself. The last
  // dash sends the text to standard output.
  return RunCommand("pdftotext -layout '" + path + "' -");
}

std::string PdfInfo(const std::string& path, const std::string& field) {
  std::istringstream lines(RunCommand("pdfinfo '" + path + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    // Matches only at the start of a line and with the colon, so "Page" does not pick up the
    // "Pages" line.
    if (line.rfind(field + ":", 0) != 0) continue;
    std::string value = line.substr(field.size() + 1);
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
  return "";
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified. This is byte order, so "10.pdf" comes before "2.pdf".
  std::sort(names.begin(), names.end());
  return names;
}

std::string NewFolder(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(::testing::TempDir()) / name;
  // Clears what an earlier run left. Asking twice for one name also wipes the first folder's
  // files.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

}  // namespace zavropos::usbprinter::pagecheck

// Pango's font caches drop font patterns that fontconfig allocated for them without freeing them
// (Debian 12's pango 1.50 with fontconfig 2.14); the leak checker is told to pass over those.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // Matched against the frames of a leak's allocation stack, so a leak from our own calls into
  // fontconfig is passed over too.
  return "leak:libfontconfig.so\n";
}
