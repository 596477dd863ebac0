// A receipt page: the queued lines laid out top down on one page as tall as its content, drawn
// with cairo and pango in printer pixels, and written as PDF or PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _cairo;

namespace zavropos::usbprinter {

// Kinds of a queued line; any other value prints as kNormal.
inline constexpr int32_t kNormal = 0;
inline constexpr int32_t kLarge = 1;        // the normal line drawn at twice its height
inline constexpr int32_t kPicture = 2;      // the text is a picture file's path
inline constexpr int32_t kBoldCentred = 3;  // one point larger, weight 956, centred

struct PrintLine {
  std::string text;  // UTF-8
  int32_t kind = kNormal;
};

struct PageSetup {
  int widthPx = 576;  // the printable width W
  int dpi = 203;
  std::string face = "宋体";  // fontconfig picks the nearest installed face
  int32_t sizePt = 9;
};

// Pages share one font map: lay out, write and drop them from one thread at a time.
class ReceiptPage {
 public:
  // Measures every line: text in `setup.face` at sizePt × dpi / 72 pixels, pictures at their
  // natural size, centred when narrower than W. A missing or unreadable picture takes no space.
  static ReceiptPage Layout(const std::vector<PrintLine>& lines, const PageSetup& setup);

  ReceiptPage(ReceiptPage&&) noexcept;
  ReceiptPage& operator=(ReceiptPage&&) noexcept;
  ~ReceiptPage();

  int width() const { return width_; }
  // The sum of the line heights, at least one pixel.
  int height() const { return height_ < 1 ? 1 : height_; }

  // One PDF page of width × height pixels at the setup's resolution, titled `title`. False when
  // cairo cannot make the document.
  bool WritePdf(const std::string& title, std::string* out) const;
  // The same page as a white PNG of width × height pixels. False when cairo cannot make it
  // (a page taller than cairo's image limit of 32767 pixels).
  bool WritePng(std::string* out) const;

 private:
  struct Item;
  ReceiptPage();
  void draw(_cairo* cr) const;

  int width_ = 0;
  int height_ = 0;
  int dpi_ = 203;
  std::vector<Item> items_;
};

}  // namespace zavropos::usbprinter
