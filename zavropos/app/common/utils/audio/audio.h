// Spoken announcements: a phrase clip, then for payment phrases the amount spoken digit by unit,
// played from clips embedded in the program through the sound output in the background.
#pragma once

#include <string>
#include <vector>

namespace zavropos::audio {

// Starts the announcement on a task of its own and returns at once. The first announcement of
// the run decodes the clips and opens the sound output; a missing sound device is no error (the
// announcements go unheard). A phrase or character without a clip is skipped and logged.
void PlayPay(const std::string& text, float amount);

// The amount as spoken characters: 12.5 -> "1十2点5元", 1005 -> "1千05元", 0 -> "0元".
std::string transfer(float amount);

// The clip names an announcement plays, in order.
std::vector<std::string> Announcement(const std::string& phrase, float amount);

// Before the first announcement (tests): the out123 driver and device to open ("wav" and a file
// path write the sound into the file instead of playing it), and stopping at silence.
void UseOutput(const std::string& driver, const std::string& device);
// Blocks until every started announcement has queued its clips and every clip has gone to the
// output (tests).
void WaitPlayed();
// Closes the output, completing its file (tests).
void CloseOutput();

// What the clip table holds of a clip: its decoded frames and rate, and its frames at 44,100 Hz
// (0, 0, 0 when missing). Decodes the clips when not done yet.
struct ClipInfo {
  size_t frames = 0;
  long rate = 0;
  size_t outFrames = 0;
};
ClipInfo Clip(const std::string& name);
// How many times the one-time initialisation has run (tests).
int Initialisations();

}  // namespace zavropos::audio
