// A 50-line receipt (Chinese text, a large line, a bold centred line, a logo) laid out, drawn and
// written as PDF and PNG: the median and p99 of one document after the first, which loads fonts.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "UsbPrinter/page.h"
#include "bench/run.h"

namespace {

using zavropos::usbprinter::PageSetup;
using zavropos::usbprinter::PrintLine;
using zavropos::usbprinter::ReceiptPage;

// Builds one fixed receipt and times its path from lines through layout to a PDF and a PNG string.
// The line list is made once and shared by the repetitions, and the logo is drawn to a temporary
// file on first use because its line refers to it by path.
std::string logoPath() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "quillport_bench_logo.png").string();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 80);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 20, 10, 200, 60);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, p.c_str());
    cairo_surface_destroy(s);
    return p;
  }();
  return path;
}

std::vector<PrintLine> receipt() {
  std::vector<PrintLine> lines = {{logoPath(), 2}, {"样例门店", 3}, {"单号 0001100120261219", 0}};
  // Three opening lines and 22 pairs make 47, where the loop stops; the three closing lines bring
  // the list to 50.
  for (int i = 0; lines.size() < 47; ++i) {
    lines.push_back({"商品" + std::to_string(100000 + i) + " 可口可乐 330ml", 0});
    lines.push_back({"   2 x 3.50        7.00", 0});
  }
  lines.push_back({"合计 329.00", 1});
  lines.push_back({"现金 400.00  找零 71.00", 0});
  lines.push_back({"谢谢惠顾，欢迎再来", 0});
  return lines;
}

void documentOnce(const std::vector<PrintLine>& lines) {
  ReceiptPage page = ReceiptPage::Layout(lines, PageSetup{});
  std::string pdf, png;
  page.WritePdf("小票打印", &pdf);
  page.WritePng(&png);
  benchmark::DoNotOptimize(pdf.data());
  benchmark::DoNotOptimize(png.data());
}

void BM_ReceiptDocument(benchmark::State& state) {
  static const std::vector<PrintLine> lines = receipt();
  // The comma expression runs one document while this static is initialised, so it happens once in
  // the process and outside the timed loop.
  static const bool warm = (documentOnce(lines), true);
  benchmark::DoNotOptimize(warm);
  for (auto _ : state) documentOnce(lines);
}

double percentile99(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  // With 200 values the index is 200 * 99 / 100 = 198, the second highest. The list must hold at
  // least one value.
  return s[std::min(s.size() - 1, s.size() * 99 / 100)];
}

// Iters(1) is 1 in the quick mode too, so each repetition times a single document and the p99 is
// over documents, not averages.
BENCHMARK(BM_ReceiptDocument)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(1))
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p99", percentile99);

}  // namespace

ZAVRO_BENCH_MAIN();
