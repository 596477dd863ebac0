// The SF program's frames: "FEEE_", one JSON object, "_EEEF". Bytes gather across reads; frames
// are taken in order; bytes before a frame's start are dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zavropos::ai {

inline constexpr std::string_view kFrameStart = "FEEE_";
inline constexpr std::string_view kFrameEnd = "_EEEF";
inline constexpr size_t kMaxFrameBytes = 16u << 20;  // a study photo fits many times over

class SfFrames {
 public:
  // Adds bytes read; false when the unfinished frame grew past kMaxFrameBytes (all dropped).
  bool Feed(std::string_view bytes);
  // The text between the markers of the next whole frame, removed from the buffer.
  std::optional<std::string> Next();
  void Clear() { buf_.clear(); }
  size_t Pending() const { return buf_.size(); }

 private:
  std::string buf_;
  size_t scanned_ = 0;  // where the search for the end marker goes on
};

// A frame of the JSON text.
std::string Frame(std::string_view json);

}  // namespace zavropos::ai
