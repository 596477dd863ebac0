// Spoken announcements through mpg123 (decoding), syn123 (resampling) and out123 (output).
#include "zavropos/app/common/utils/audio/audio.h"

#include <mpg123.h>
#include <out123.h>
#include <syn123.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "zavro_embed/audiofile.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::audio {
namespace {

// Speaks a phrase and an amount by queueing short clips one after another. The first use decodes
// the embedded MP3 files to one common format, opens the output and starts a single player thread.
// Each announcement runs on its own detached thread, which splits the text into clip names and
// appends the clips to a shared queue; the player takes samples from it a buffer at a time.
// queueMutex guards the queue and the counters that WaitPlayed watches, outputMutex the output
// handle. An output must be chosen before the first use, and CloseOutput comes last.
constexpr long kRate = 44100;
// A tenth of a second at kRate; with two 16-bit samples per frame that is 17,640 bytes per write.
constexpr size_t kBufferFrames = 4410;

// One clip at the output rate, stereo 16-bit.
struct Clip44 {
  std::vector<int16_t> samples;  // interleaved stereo
  size_t rawFrames = 0;
  long rawRate = 0;
};

// The state lives for the whole run and is never destroyed: the player thread may still be
// waiting on it while the program ends.
struct State {
  std::once_flag initOnce;
  std::atomic<int> initRuns{0};
  std::map<std::string, Clip44> clips;  // written only inside the initialisation

  std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::deque<std::shared_ptr<const Clip44>> queue;  // clips to play (under queueMutex)
  size_t headPos = 0;                               // frames of the head already played
  // Covers the gap between taking samples from the queue and writing them, when the queue may
  // already be empty although sound is still due.
  bool playing = false;                             // the player holds samples not yet written
  int pendingTasks = 0;                             // announcements not yet queued

  std::mutex outputMutex;
  std::string outDriver, outDevice;
  out123_handle* output = nullptr;
  bool outputOpen = false;
  bool fileOutput = false;
  std::thread player;
  std::atomic<bool> stopPlayer{false};
};
// The local static is initialised once even when several threads arrive together, so any of them
// may be the first to call.
State& st() {
  static State* s = new State;
  return *s;
}

std::string lower(std::string s) {
  // The cast matters for bytes above 127, as in UTF-8 names: tolower is undefined for negative
  // values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Decodes MP3 bytes to interleaved 16-bit samples; false on a decoder error.
bool decode(const std::string& bytes, std::vector<int16_t>& out, long& rate, int& channels,
            std::string& error) {
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (mh == nullptr) {
    error = mpg123_plain_strerror(err);
    return false;
  }
  // Clears the decoder's default formats, so that only the 16-bit ones added below can come out;
  // the reading loop relies on two bytes per sample.
  mpg123_format_none(mh);
  for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
    mpg123_format(mh, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  mpg123_open_feed(mh);
  mpg123_feed(mh, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  unsigned char buf[16384];
  rate = 0;
  channels = 0;
  bool ok = true;
  while (true) {
    size_t done = 0;
    const int rc = mpg123_read(mh, buf, sizeof buf, &done);
    // Reported when the stream's format becomes known. It is not an error, so the loop goes on
    // reading.
    if (rc == MPG123_NEW_FORMAT) {
      int enc = 0;
      mpg123_getformat(mh, &rate, &channels, &enc);
    }
    const int16_t* s = reinterpret_cast<const int16_t*>(buf);
    out.insert(out.end(), s, s + done / 2);
    // The whole file was fed in at once, so a request for more input means that the end has been
    // reached.
    if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
      error = mpg123_strerror(mh);
      ok = false;
      break;
    }
  }
  mpg123_delete(mh);
  // Input without a recognisable frame ends without a decoder error. It must fail here, because
  // toOutput divides by the channel count.
  if (ok && (rate == 0 || channels == 0)) {
    error = "no audio frames";
    ok = false;
  }
  return ok;
}

// The clip at 44,100 Hz stereo.
Clip44 toOutput(const std::vector<int16_t>& in, long rate, int channels) {
  Clip44 c;
  c.rawRate = rate;
  c.rawFrames = in.size() / static_cast<size_t>(channels);
  std::vector<float> stereo(c.rawFrames * 2);
  for (size_t f = 0; f < c.rawFrames; ++f) {
    const float l = in[f * channels] / 32768.0f;
    // Mono is copied to both sides, since the output always has two channels.
    const float r = channels > 1 ? in[f * channels + 1] / 32768.0f : l;
    stereo[2 * f] = l;
    stereo[2 * f + 1] = r;
  }
  std::vector<float> res;
  if (rate == kRate) {
    res = std::move(stereo);
  } else {
    int err = 0;
    syn123_handle* sh = syn123_new(kRate, 2, MPG123_ENC_FLOAT_32, 0, &err);
    // If the resampler cannot be set up, samples stays empty while the raw figures remain filled
    // in.
    if (sh != nullptr && syn123_setup_resample(sh, rate, kRate, 2, 0, 0) == SYN123_OK) {
      const size_t step = syn123_resample_maxincount(rate, kRate) > 0
                              ? std::min<size_t>(syn123_resample_maxincount(rate, kRate), 4096)
                              : 4096;
      // The same handle serves all blocks, so the resampler carries its state across block
      // borders. The last block may be shorter than step.
      for (size_t f = 0; f < c.rawFrames; f += step) {
        const size_t n = std::min(step, c.rawFrames - f);
        std::vector<float> dst(syn123_resample_count(rate, kRate, n) * 2 + 2);
        const size_t got = syn123_resample(sh, dst.data(), &stereo[2 * f], n);
        res.insert(res.end(), dst.begin(), dst.begin() + static_cast<long>(got * 2));
      }
    }
    if (sh != nullptr) syn123_del(sh);
  }
  c.samples.resize(res.size());
  for (size_t i = 0; i < res.size(); ++i) {
    // Resampling can overshoot the full scale: 1.01 would become 33,095, which does not fit in 16
    // bits.
    const float v = std::max(-1.0f, std::min(1.0f, res[i]));
    c.samples[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
  }
  return c;
}

// Fills the buffer from the queue, the rest with silence; the frames the clips gave.
size_t fill(std::vector<int16_t>& buf) {
  std::lock_guard lock(st().queueMutex);
  size_t pos = 0;
  const size_t frames = buf.size() / 2;
  bool any = false;
  // One buffer may span several clips, so they follow each other without a gap. A clip longer than
  // the room left stays at the head, and headPos marks where the next call resumes. A clip without
  // samples gives n = 0 and is removed at once, so the loop still ends.
  while (pos < frames && !st().queue.empty()) {
    const auto& head = st().queue.front();
    const size_t total = head->samples.size() / 2;
    const size_t n = std::min(frames - pos, total - st().headPos);
    std::copy_n(head->samples.begin() + static_cast<long>(st().headPos * 2), n * 2,
                buf.begin() + static_cast<long>(pos * 2));
    pos += n;
    st().headPos += n;
    any = any || n > 0;
    if (st().headPos >= total) {
      st().queue.pop_front();
      st().headPos = 0;
    }
  }
  std::fill(buf.begin() + static_cast<long>(pos * 2), buf.end(), 0);
  // Set under the same lock that removed the clips, so WaitPlayed cannot find an empty queue while
  // samples are still unwritten.
  st().playing = any;
  return pos;
}

void playLoop() {
  std::vector<int16_t> buf(kBufferFrames * 2);
  while (!st().stopPlayer) {
    if (st().fileOutput) {
      // A file gets the announcements alone, without the silence between them.
      std::unique_lock lock(st().queueMutex);
      // The lock is released before fill takes it again. That is sound because only this thread
      // removes clips, so the queue cannot become empty in between.
      st().queueChanged.wait(lock, [] { return !st().queue.empty() || st().stopPlayer; });
      if (st().stopPlayer) break;
    }
    const size_t given = fill(buf);
    // A device plays the silence that fills the buffer; a file gets the clips alone.
    const size_t frames = st().fileOutput ? given : buf.size() / 2;
    {
      std::lock_guard lock(st().outputMutex);
      // Four bytes per frame: two channels of 16 bits. The queue lock is not held here, so
      // announcements can be queued during a slow write.
      if (st().output) out123_play(st().output, buf.data(), frames * 4);
    }
    {
      std::lock_guard lock(st().queueMutex);
      st().playing = false;
    }
    st().queueChanged.notify_all();
  }
}

void initialise() {
  ++st().initRuns;
  const auto& files = zavro_embed::audiofile();
  for (size_t i = 0; i < files.count; ++i) {
    const auto& file = files.items[i];
    const std::string name = "audiofile/" + std::string(file.path);
    const std::string low = lower(name);
    if (low.find(".mp3") == std::string::npos) continue;
    std::string base = name;
    if (base.rfind("audiofile/", 0) == 0) base = base.substr(10);
    std::vector<int16_t> samples;
    long rate = 0;
    int channels = 0;
    std::string error;
    // A clip that cannot be decoded is logged and left out; the others still load.
    if (!decode(std::string(file.data), samples, rate, channels, error)) {
      logger::Error("%s 解码失败。 err:%s", name, error);
      continue;
    }
    // The key is the path without folder prefix and extension, in its original case:
    // "audiofile/a.mp3" is stored as "a".
    st().clips[base.substr(0, base.size() - 4)] = toOutput(samples, rate, channels);
  }
  std::lock_guard lock(st().outputMutex);
  st().output = out123_new();
  if (st().output == nullptr) return;
  const char* driver = st().outDriver.empty() ? nullptr : st().outDriver.c_str();
  const char* device = st().outDevice.empty() ? nullptr : st().outDevice.c_str();
  if (out123_open(st().output, driver, device) != OUT123_OK ||
      out123_start(st().output, kRate, 2, MPG123_ENC_SIGNED_16) != OUT123_OK) {
    // No sound device: announcements go on unheard.
    out123_del(st().output);
    st().output = nullptr;
    return;
  }
  st().outputOpen = true;
  // Naming any driver selects file behaviour, where silence is not written. It is set before the
  // thread starts, so the player can read it without a lock.
  st().fileOutput = driver != nullptr;
  st().player = std::thread(playLoop);
}

// Callers that arrive during the set-up wait until it is complete. This is what lets play and Clip
// read the clips without a lock, so both depend on this call having been made first.
void ensureInit() { std::call_once(st().initOnce, initialise); }

void play(const std::string& name) {
  auto it = st().clips.find(name);
  if (it == st().clips.end()) {
    logger::Error("语音片段[%s]不存在", name);
    return;
  }
  {
    std::lock_guard lock(st().outputMutex);
    // Without an open output there is no player to empty the queue, and a clip added to it would
    // keep WaitPlayed waiting.
    if (!st().outputOpen) return;
  }
  auto clip = std::make_shared<const Clip44>(it->second);
  {
    std::lock_guard lock(st().queueMutex);
    st().queue.push_back(std::move(clip));
  }
  st().queueChanged.notify_all();
}

// The UTF-8 characters of a text.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: "元" begins with 0xE5 and takes three bytes. The text must be
    // valid UTF-8.
    const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

void replaceFirst(std::string& s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
}

}  // namespace

// Spells an amount the way it is read aloud: 12.35 gives "1十2点35元". The digits stay as digits,
// because each character is later looked up as a clip.
std::string transfer(float amount) {
  char d[64];
  std::snprintf(d, sizeof d, "%.2f", static_cast<double>(amount));
  const std::string two(d);
  const std::string decimals = two.substr(two.size() - 2);
  const double whole = std::trunc(static_cast<double>(amount));
  static const char* kUnits[] = {"元", "十", "百", "千", "万", "十",
                                 "百", "千", "亿", "十", "百", "千"};
  std::string text;
  if (whole > 0) {
    char n[64];
    std::snprintf(n, sizeof n, "%.0f", whole);
    const std::string digits(n);
    for (size_t i = 0; i < digits.size(); ++i) {
      // The distance from the last digit selects the unit: in 12 the 1 has place 1, "十", and the 2
      // has place 0, "元".
      const size_t place = digits.size() - 1 - i;
      text += digits[i];
      if (place < 12) text += kUnits[place];
    }
  }
  // Each call replaces one occurrence, so passes repeat until nothing changes. For 100, "1百0十0元"
  // becomes "1百00元", then "1百0元" and finally "1百元". A zero between other digits is kept: 10203
  // ends as "1万02百03元".
  while (true) {
    const std::string before = text;
    replaceFirst(text, "0万", "万");
    replaceFirst(text, "0亿", "亿");
    replaceFirst(text, "0十", "0");
    replaceFirst(text, "0百", "0");
    replaceFirst(text, "0千", "0");
    replaceFirst(text, "00", "0");
    replaceFirst(text, "0元", "元");
    if (text == before) break;
  }
  // Amounts below one have no whole digits, so 0.5 starts from "0元" and ends as "0点5元".
  if (text.empty()) text = "0元";
  std::string tail;
  // Only a trailing zero is dropped: 50 is read as "5", while 05 keeps both digits.
  if (decimals == "00") {
    return text;
  } else if (decimals[1] == '0') {
    tail = decimals.substr(0, 1);
  } else {
    tail = decimals;
  }
  replaceFirst(text, "元", "点");
  return text + tail + "元";
}

// Returns clip names in playing order: the phrase, then one name per character, so 12.35 adds "1",
// "十", "2", "点", "3", "5" and "元". A phrase containing one of the listed texts is announced
// without an amount.
std::vector<std::string> Announcement(const std::string& phrase, float amount) {
  std::vector<std::string> out = {phrase};
  for (const char* silent : {"收款成功", "收款失败", "商品不存在", "外卖订单", "微订单"}) {
    if (phrase.find(silent) != std::string::npos) return out;
  }
  for (auto& c : characters(transfer(amount))) out.push_back(c);
  return out;
}

void PlayPay(const std::string& text, float amount) {
  {
    std::lock_guard lock(st().queueMutex);
    // Counted before the thread starts, so a WaitPlayed called right after PlayPay already sees
    // the announcement.
    ++st().pendingTasks;
  }
  std::thread([text, amount] {
    gfunc::CatchPanic(0, [&] {
      ensureInit();
      for (const auto& name : Announcement(text, amount)) play(name);
    });
    {
      std::lock_guard lock(st().queueMutex);
      --st().pendingTasks;
    }
    st().queueChanged.notify_all();
  }).detach();
}

// The names are read once, during the set-up, so a call after the first announcement or Clip
// lookup has no effect.
void UseOutput(const std::string& driver, const std::string& device) {
  std::lock_guard lock(st().outputMutex);
  st().outDriver = driver;
  st().outDevice = device;
}

void WaitPlayed() {
  std::unique_lock lock(st().queueMutex);
  // An announcement's count falls only after its clips are queued, so there is no moment at which
  // pending work is invisible to this condition.
  st().queueChanged.wait(
      lock, [] { return st().pendingTasks == 0 && st().queue.empty() && !st().playing; });
}

void CloseOutput() {
  WaitPlayed();
  {
    std::lock_guard lock(st().queueMutex);
    // Changed under the queue's lock so that a player between testing its condition and going to
    // sleep cannot miss the notification.
    st().stopPlayer = true;
  }
  st().queueChanged.notify_all();
  // The player must have ended before the handle is drained and closed. The output lock is taken
  // only afterwards, because the player needs it to finish its last write.
  if (st().player.joinable()) st().player.join();
  std::lock_guard lock(st().outputMutex);
  if (st().output) {
    out123_drain(st().output);
    out123_close(st().output);
    st().outputOpen = false;
  }
}

// Loads the clips if nothing has done so yet, so the first call can be slow. The last figure
// counts frames after resampling; an unknown name gives a default ClipInfo.
ClipInfo Clip(const std::string& name) {
  ensureInit();
  auto it = st().clips.find(name);
  if (it == st().clips.end()) return {};
  return {it->second.rawFrames, it->second.rawRate, it->second.samples.size() / 2};
}

int Initialisations() { return st().initRuns.load(); }

}  // namespace zavropos::audio
