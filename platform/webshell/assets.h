// Files compiled into the program by zavro_embed (cmake/Embed.cmake): path -> bytes, with the
// content type chosen by the file's extension when the table was made, and for text files their
// gzip and Brotli forms.
#pragma once

#include <cstddef>
#include <string_view>

namespace zavropos::webshell {

struct Asset {
  std::string_view path;         // relative to the embedded folder, "/" separated, no leading "/"
  std::string_view contentType;  // "text/html; charset=utf-8", "image/png", ...
  std::string_view data;
  // The same bytes compressed at build time (text files only; empty otherwise).
  std::string_view gzip;
  std::string_view brotli;
};

struct Assets {
  const Asset* items = nullptr;
  size_t count = 0;

  // The asset of that path, or nullptr.
  const Asset* Find(std::string_view path) const;
};

// The content type of a file by its extension (letter case ignored), as the asset table and the
// fallback files use it; "application/octet-stream" when unknown.
std::string_view ContentTypeForPath(std::string_view path);

}  // namespace zavropos::webshell
