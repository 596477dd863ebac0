// Lays out receipt lines with pango and draws them with cairo. Metrics are computed without
// hinting so that the PDF and the PNG of one page have the same lines at the same places.
#include "UsbPrinter/page.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zavropos::usbprinter {

// Owns either a layout or a picture, the other pointer being null, and draw() picks the branch by
// that. x and y are the top left corner in page pixels.
struct ReceiptPage::Item {
  PangoLayout* layout = nullptr;       // a text line, or
  cairo_surface_t* picture = nullptr;  // a picture
  int x = 0;
  int y = 0;
  double yScale = 1;

  Item() = default;
  // Takes the pointers and leaves null behind, so the moved-from item's destructor releases
  // nothing. The items vector relies on this when it grows.
  Item(Item&& o) noexcept
      : layout(std::exchange(o.layout, nullptr)),
        picture(std::exchange(o.picture, nullptr)),
        x(o.x),
        y(o.y),
        yScale(o.yScale) {}
  Item& operator=(Item&&) = delete;
  ~Item() {
    if (layout) g_object_unref(layout);
    if (picture) cairo_surface_destroy(picture);
  }
};

namespace {

// MulDiv: the product over the divisor, rounded half away from zero.
int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
  // Division truncates toward zero, so half the divisor is added first, or subtracted for a
  // negative product. With 9 * 203 / 72: (1827 + 36) / 72 = 25. The divisor must be positive.
  int64_t p = a * b;
  return (p >= 0 ? p + c / 2 : p - c / 2) / c;
}

// A negative size is a cell height, taken as its magnitude; 0 asks for the driver's default,
// and the till's own default is 9 points.
int64_t effectiveSize(int32_t sizePt) {
  // Widened before the sign changes, because the magnitude of INT32_MIN does not fit in 32 bits.
  return sizePt > 0 ? sizePt : (sizePt < 0 ? -int64_t{sizePt} : 9);
}

// No text line can be taller than the tallest page cairo draws.
constexpr int64_t kMaxTextPx = 32767;

// One font map for the process, so fonts are loaded once; it lives as long as the library, which
// stays loaded once loaded.
PangoFontMap* fontMap() {
  static PangoFontMap* map = pango_cairo_font_map_new();
  return map;
}

// The caller owns the context and must unref it. Pango copies the font options, so they can be
// destroyed here.
PangoContext* newContext() {
  PangoFontMap* map = fontMap();
  PangoContext* ctx = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(ctx, options);
  cairo_font_options_destroy(options);
  return ctx;
}

// The caller frees the description. Layout calls this twice, once for each weight.
PangoFontDescription* fontFor(const PageSetup& setup, bool bold) {
  PangoFontDescription* desc = pango_font_description_new();
  // Variable pitch, Swiss family: a sans face stands in for a face that is not installed.
  std::string family = setup.face.empty() ? "sans-serif" : setup.face + ",sans-serif";
  pango_font_description_set_family(desc, family.c_str());
  // Bold is one point larger: at 203 dpi a size of 9 gives 25 pixels and its bold form 28.
  int64_t size = effectiveSize(setup.sizePt) + (bold ? 1 : 0);
  // The clamp keeps extreme sizes drawable: INT32_MAX points end at 32767 pixels, and a tiny size
  // at a low resolution still gets 1.
  int64_t px = std::clamp<int64_t>(mulDiv(size, setup.dpi, 72), 1, kMaxTextPx);
  // An absolute size is in device units, so pango does not apply a resolution of its own on top of
  // the dpi already used.
  pango_font_description_set_absolute_size(desc, double(px) * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(bold ? 956 : 400));
  pango_font_description_set_style(desc, PANGO_STYLE_NORMAL);
  return desc;
}

// The picture as a cairo surface, or null when the file is missing or no loader reads it.
cairo_surface_t* loadPicture(const std::string& path) {
  std::error_code ec;
  // Turns away folders and other non-files before the loader sees them; the error code overload
  // reports trouble without throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
  GError* err = nullptr;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (err) g_error_free(err);
  if (!pix) return nullptr;
  const int w = gdk_pixbuf_get_width(pix);
  const int h = gdk_pixbuf_get_height(pix);
  const int channels = gdk_pixbuf_get_n_channels(pix);
  const bool alpha = gdk_pixbuf_get_has_alpha(pix);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // The copy loop reads three or more 8-bit samples per pixel, so other layouts are refused here.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || gdk_pixbuf_get_bits_per_sample(pix) != 8 ||
      channels < 3) {
    cairo_surface_destroy(s);
    g_object_unref(pix);
    return nullptr;
  }
  cairo_surface_flush(s);
  const guchar* src = gdk_pixbuf_read_pixels(pix);
  const int srcStride = gdk_pixbuf_get_rowstride(pix);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int row = 0; row < h; ++row) {
    // Rows are found by stride, since either side may pad them.
    const guchar* p = src + row * srcStride;
    auto* q = reinterpret_cast<uint32_t*>(dst + row * dstStride);
    for (int col = 0; col < w; ++col, p += channels) {
      uint32_t a = alpha ? p[3] : 255;
      // Cairo's ARGB32 wants colours already multiplied by alpha: red 200 at alpha 128 is stored
      // as 200 * 128 / 255 = 100.
      uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
      q[col] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // The pixels were written behind cairo's back, so it must be told before the surface is used as
  // a source.
  cairo_surface_mark_dirty(s);
  g_object_unref(pix);
  return s;
}

// Cairo hands over its output in pieces, and each is appended to the std::string passed as
// closure.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// These are defaulted here and not in the header, because the items vector needs Item to be
// complete.
ReceiptPage::ReceiptPage() = default;
ReceiptPage::ReceiptPage(ReceiptPage&&) noexcept = default;
ReceiptPage& ReceiptPage::operator=(ReceiptPage&&) noexcept = default;
ReceiptPage::~ReceiptPage() = default;

// Walks the lines once with y as the running top edge: each item is placed at y, then y grows by
// its height, and the final y is the page height.
ReceiptPage ReceiptPage::Layout(const std::vector<PrintLine>& lines, const PageSetup& setup) {
  ReceiptPage page;
  page.width_ = std::max(1, setup.widthPx);
  // At least 1, because WritePdf divides by it.
  page.dpi_ = std::max(1, setup.dpi);
  PageSetup s = setup;
  s.dpi = page.dpi_;
  PangoContext* ctx = newContext();
  PangoFontDescription* normal = fontFor(s, false);
  PangoFontDescription* bold = fontFor(s, true);
  const int w = page.width_;
  int y = 0;
  for (const PrintLine& line : lines) {
    Item item;
    item.y = y;
    if (line.kind == kPicture) {
      item.picture = loadPicture(line.text);
      // Skips the line before y has moved, so the next one takes its place.
      if (!item.picture) continue;
      int pw = cairo_image_surface_get_width(item.picture);
      // A picture of 100 pixels on a page of 576 starts at 238. A wider one starts at 0 and is cut
      // on the right.
      item.x = pw < w ? (w - pw) / 2 : 0;
      y += cairo_image_surface_get_height(item.picture);
    } else {
      item.layout = pango_layout_new(ctx);
      // Keeps a queued line one line: a line break inside the text does not start a new paragraph.
      pango_layout_set_single_paragraph_mode(item.layout, TRUE);
      pango_layout_set_font_description(item.layout, line.kind == kBoldCentred ? bold : normal);
      pango_layout_set_text(item.layout, line.text.c_str(), -1);
      PangoRectangle logical;
      // The logical box, unlike the ink box, has the font's height even for an empty text, so a
      // blank line takes up space.
      pango_layout_get_pixel_extents(item.layout, nullptr, &logical);
      int t = logical.height;
      if (line.kind == kLarge) {
        item.yScale = 2;
        t *= 2;
      }
      // Goes negative when the text is wider than the page: 260 pixels on a page of 200 start at
      // -30, which cuts both ends.
      item.x = line.kind == kBoldCentred ? (w - logical.width) / 2 : 0;
      y += t;
    }
    page.items_.push_back(std::move(item));
  }
  page.height_ = y;
  // Each layout keeps its own copy of the description and its own reference to the context, so
  // these can go before the page is drawn.
  pango_font_description_free(bold);
  pango_font_description_free(normal);
  g_object_unref(ctx);
  return page;
}

void ReceiptPage::draw(cairo_t* cr) const {
  for (const Item& item : items_) {
    // Save and restore confine the shift and stretch to this item, so the next starts from page
    // coordinates again.
    cairo_save(cr);
    if (item.picture) {
      cairo_set_source_surface(cr, item.picture, item.x, item.y);
      cairo_paint(cr);
    } else {
      cairo_set_source_rgb(cr, 0, 0, 0);
      // The shift comes before the stretch; the other way round a large line's y would be doubled
      // too.
      cairo_translate(cr, item.x, item.y);
      cairo_scale(cr, 1, item.yScale);
      cairo_move_to(cr, 0, 0);
      pango_cairo_show_layout(cr, item.layout);
    }
    cairo_restore(cr);
  }
}

bool ReceiptPage::WritePdf(const std::string& title, std::string* out) const {
  out->clear();
  // PDF lengths are in points, 72 to the inch: 576 pixels at 203 dpi make about 204.3 points. The
  // same factor on the context lets draw() work in pixels.
  const double scale = 72.0 / dpi_;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendToString, out, width() * scale, height() * scale);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_show_page(cr);
  // Cairo errors stick to the context, so one check covers the drawing so far, and it has to
  // happen before the context is destroyed.
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishing sends the rest of the document through appendToString, so the surface's status and
  // *out are final only after it.
  cairo_surface_finish(surface);
  ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) out->clear();
  return ok;
}

bool ReceiptPage::WritePng(std::string* out) const {
  out->clear();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width(), height());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  // A new image surface starts out black without this fill, and black text would not show on it.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  draw(cr);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  ok =
      ok && cairo_surface_write_to_png_stream(surface, appendToString, out) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // Pieces may have been appended before the failure, so the caller gets an empty string and no
  // partial PNG.
  if (!ok) out->clear();
  return ok;
}

}  // namespace zavropos::usbprinter
