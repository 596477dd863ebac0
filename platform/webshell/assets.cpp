// Lookup in an embedded table and the content types by extension.
#include "platform/webshell/assets.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zavropos::webshell {

// Maps request paths to embedded files and file names to content types. Find does a binary search,
// so the table must stay in ascending byte order of path; an entry out of order could be missed.
// ContentTypeForPath works apart from the table, on the text of the path alone.
const Asset* Assets::Find(std::string_view path) const {
  // Tables are sorted by path when generated.
  const Asset* end = items + count;
  const Asset* it = std::lower_bound(items, end, path,
                                     [](const Asset& a, std::string_view p) { return a.path < p; });
  // lower_bound gives the first path not less than the wanted one, so equality must still be
  // checked: "sub" would land on "sub/bin.png".
  return it != end && it->path == path ? it : nullptr;
}

std::string_view ContentTypeForPath(std::string_view path) {
  auto slash = path.rfind('/');
  // Cutting the folders off first keeps a dot in a folder name from counting: "dir.d/noext" has no
  // extension.
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"wasm", "application/wasm"},
  };
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace zavropos::webshell
