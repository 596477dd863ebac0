// The file printer: a folder that receives each document as a numbered PDF and PNG pair.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "UsbPrinter/spooler.h"

namespace zavropos::usbprinter {
namespace {

namespace fs = std::filesystem;

// Accepts a number only if it fills the whole text and lies in lo..hi, so "", "12x" and "+5" fail.
// On failure *out is left untouched.
bool parseInt(std::string_view text, int lo, int hi, int* out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool writeFile(const fs::path& path, const std::string& data) {
  // O_EXCL makes the open fail when the name exists, so no other file is overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // A signal interrupted the write before any byte went out, so the same range is tried again.
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == data.size() && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even when writing or
  // syncing failed.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// The highest n of the folder's "<n>.pdf" and "<n>.png" files.
long highestNumber(const fs::path& folder) {
  long highest = 0;
  std::error_code ec;
  // An error ends the walk and the highest number found so far counts; a folder that cannot be
  // opened gives 0.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::string ext = p.extension().string();
    if (ext != ".pdf" && ext != ".png") continue;
    std::string stem = p.stem().string();
    long n = 0;
    auto [ptr, err] = std::from_chars(stem.data(), stem.data() + stem.size(), n);
    // The whole stem must be a number: "12.pdf" counts, "12a.pdf" does not.
    if (err == std::errc() && ptr == stem.data() + stem.size() && n > highest) highest = n;
  }
  return highest;
}

}  // namespace

bool IsFilePrinterName(const std::string& name) { return name.rfind(kFilePrinterPrefix, 0) == 0; }

// After the prefix comes a folder and optional settings, as in "/srv/out?width=384&dpi=180". An
// unknown key, a value out of range or a pair without '=' rejects the whole name.
std::optional<FilePrinter> ParseFilePrinter(const std::string& name) {
  if (!IsFilePrinterName(name)) return std::nullopt;
  // sizeof counts the prefix's terminating null, hence the 1 taken off.
  std::string rest = name.substr(sizeof(kFilePrinterPrefix) - 1);
  FilePrinter printer;
  // The first '?' ends the folder, so a folder path cannot contain one itself.
  std::size_t q = rest.find('?');
  printer.folder = rest.substr(0, q);
  if (q != std::string::npos) {
    std::string_view query(rest);
    query.remove_prefix(q + 1);
    while (!query.empty()) {
      std::size_t amp = query.find('&');
      std::string_view pair = query.substr(0, amp);
      // After the last pair the query becomes empty, which ends the loop; a single '&' at the end
      // is therefore accepted.
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
      if (key == "width") {
        if (!parseInt(value, 1, 10000, &printer.geometry.widthPx)) return std::nullopt;
      } else if (key == "dpi") {
        if (!parseInt(value, 50, 2400, &printer.geometry.dpi)) return std::nullopt;
      } else {
        return std::nullopt;
      }
    }
  }
  std::error_code ec;
  if (printer.folder.empty() || !fs::is_directory(printer.folder, ec)) return std::nullopt;
  return printer;
}

// Writes both files completely under temporary names first, then links them to a free number, so a
// numbered file never shows up half written.
bool StoreDocument(const FilePrinter& printer, const std::string& pdf, const std::string& png) {
  const fs::path folder(printer.folder);
  static std::atomic<unsigned> serial{0};
  // The process id separates processes and the atomic serial separates calls within one, so
  // concurrent writers do not share temporary names.
  const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(serial++);
  const fs::path pdfTmp = folder / (".quillport-" + tag + ".pdf.part");
  const fs::path pngTmp = folder / (".quillport-" + tag + ".png.part");
  auto cleanup = [&] {
    std::error_code ec;
    fs::remove(pdfTmp, ec);
    fs::remove(pngTmp, ec);
  };
  // A file left by an earlier process with the same id would make writeFile's exclusive open fail.
  cleanup();
  if (!writeFile(pdfTmp, pdf) || !writeFile(pngTmp, png)) {
    cleanup();
    return false;
  }
  // link() refuses an existing name, so a number another writer took is skipped, not replaced.
  bool stored = false;
  for (long n = highestNumber(folder) + 1, tries = 0; tries < 1000 && !stored; ++n, ++tries) {
    const fs::path pdfPath = folder / (std::to_string(n) + ".pdf");
    const fs::path pngPath = folder / (std::to_string(n) + ".png");
    // The PNG is linked first and withdrawn if the PDF's name is taken, so both get the same
    // number or neither stays.
    if (::link(pngTmp.c_str(), pngPath.c_str()) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    if (::link(pdfTmp.c_str(), pdfPath.c_str()) != 0) {
      // Saved because unlink may change errno.
      int err = errno;
      ::unlink(pngPath.c_str());
      if (err == EEXIST) continue;
      break;
    }
    stored = true;
  }
  // Removes just the temporary names; the stored files are further links to the same data and
  // remain.
  cleanup();
  return stored;
}

}  // namespace zavropos::usbprinter
