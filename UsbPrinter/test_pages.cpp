// Helpers of the page tests.
#include "UsbPrinter/test_pages.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace zavropos::usbprinter::pagecheck {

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

Ink InkOf(const Image& image, int top, int bottom) {
  Ink ink;
  for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint8_t g = image.at(x, y);
      ink.darkness += 255 - g;
      if (g >= 128) continue;
      if (!ink.any) {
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

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string PdfText(const std::string& path) {
  return RunCommand("pdftotext -layout '" + path + "' -");
}

std::string PdfInfo(const std::string& path, const std::string& field) {
  std::istringstream lines(RunCommand("pdfinfo '" + path + "'"));
  std::string line;
  while (std::getline(lines, line)) {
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
  std::sort(names.begin(), names.end());
  return names;
}

std::string NewFolder(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(::testing::TempDir()) / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

}  // namespace zavropos::usbprinter::pagecheck

// Pango's font caches drop font patterns that fontconfig allocated for them without freeing them
// (Debian 12's pango 1.50 with fontconfig 2.14); the leak checker is told to pass over those.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
