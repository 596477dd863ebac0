// Reading printed documents back in tests: PNG pixels through cairo, PDF through poppler-utils.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zavropos::usbprinter::pagecheck {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> gray;  // 0 black … 255 white, row by row

  uint8_t at(int x, int y) const { return gray[static_cast<std::size_t>(y) * width + x]; }
};

struct Ink {
  bool any = false;
  int left = 0, right = 0, top = 0, bottom = 0;  // inclusive bounds of pixels darker than 128
  long long darkness = 0;                        // the sum of 255 - gray over the rows
};

// The PNG at `path`, or an image of width 0 when it cannot be read.
Image ReadPng(const std::string& path);
// The ink of rows [top, bottom) of the image.
Ink InkOf(const Image& image, int top, int bottom);
// A PNG of a black rectangle of this size at `path`.
void WriteBlackPng(const std::string& path, int width, int height);
// A black picture of this size at `path` in `format`: "png", "jpeg", "bmp" or "gif".
void WriteBlackPicture(const std::string& path, const std::string& format, int width, int height);
// The standard output of a command run by the shell (the tests' own fixed commands).
std::string RunCommand(const std::string& command);
// The text pdftotext reads from the PDF, in reading order.
std::string PdfText(const std::string& path);
// The value of a pdfinfo field ("Pages", "Title", "Page size").
std::string PdfInfo(const std::string& path, const std::string& field);
// The names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);
// A new empty folder under the test's temporary folder.
std::string NewFolder(const std::string& name);

}  // namespace zavropos::usbprinter::pagecheck
