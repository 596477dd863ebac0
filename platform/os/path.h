// Path joining for settings written on a Windows till: both "/" and "\" separate folders.
#pragma once

#include <string>
#include <string_view>

namespace zavropos::os {

// Joins a folder and a relative part with one "/", turning every "\" of either into "/" and
// folding runs of separators into one. An empty folder gives the part alone.
std::string JoinPath(std::string_view dir, std::string_view part);

// The text with every "\" turned into "/" and runs of separators folded.
std::string NormalizePath(std::string_view path);

// The folder with exactly one trailing "/" (empty stays empty).
std::string WithTrailingSeparator(std::string_view dir);

// A single file-name component made from outside text (a server's file name, a bill number):
// "/", "\", control characters and every ".." become "_", so the result joined to a folder
// stays in it. Empty text and "." become "_".
std::string SafeNameComponent(std::string_view text);

}  // namespace zavropos::os
