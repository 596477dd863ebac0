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

}  // namespace zavropos::os
