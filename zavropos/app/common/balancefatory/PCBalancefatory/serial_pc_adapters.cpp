// The PC scales on the serial line "COM2" and the one behind the local weighing service. A
// reading opens the port, writes the request, waits pos_getweight_sleep, reads once and decodes
// the reply by the model's rule; offsets and lengths of a reply count bytes.
#include "zavropos/app/common/balancefatory/PCBalancefatory/serial_pc_adapters.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"
#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/balancefatory/service_adapters.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::pcbalancefatory {

using model::VRELWeightData;

using namespace std::literals;

namespace {

// A silent scale ends the reading after this wait for its first byte.
constexpr int64_t kFirstByteWait = 500'000'000;
const char* kTimeout = "超时,未取到数据！";
// Put in front of the raw field or reply, so the text that gave no weight shows up in Msg.
const char* kUnknown = "未知数据！";

float read(std::string_view s) { return gfunc::ToFloat32(gfunc::Loose(s)); }
int readInt(std::string_view s) { return gfunc::ToInt(gfunc::Loose(s)); }

// n bytes from offset `at`, cut where the reply ends.
std::string bytes(std::string_view s, size_t at, size_t n) {
  // substr throws for a start past the end. With this test a field that a short reply does not
  // reach comes back empty.
  if (at >= s.size()) return "";
  return std::string(s.substr(at, n));
}

std::string reversed(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// Takes out every space, inner ones too, but leaves tabs and line ends, which trimmed() removes at
// the two ends only.
std::string withoutBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == s.npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string upper(std::string s) {
  // toupper is undefined for a negative char, and reply bytes from 0x80 up can be negative, hence
  // the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Bits count from 0 at the low end. For 0x90, which is 1001 0000, bits 7 and 4 are set and the
// others clear.
bool bit(char c, int n) { return (static_cast<unsigned char>(c) >> n) & 1; }

// The longest line of the reply split at CR LF (the first of equal length).
std::string longestLine(std::string_view s) {
  std::string best;
  size_t from = 0;
  for (;;) {
    size_t at = s.find("\r\n", from);
    // The piece after the last CR LF counts as a line too, so a reply without any CR LF is
    // returned whole.
    std::string_view line = s.substr(from, at == s.npos ? s.npos : at - from);
    if (line.size() > best.size()) best = line;
    if (at == s.npos) break;
    from = at + 2;
  }
  return best;
}

VRELWeightData failed(std::string msg) {
  VRELWeightData r;
  r.Msg = std::move(msg);
  return r;
}

// Derives both texts from the numbers, so it has to be the last step of a rule. A change to Net or
// Trae after it would leave the texts behind.
VRELWeightData& withTexts(VRELWeightData& r) {
  r.NetStr = gfunc::FloatText(r.Net);
  r.TraeStr = gfunc::FloatText(r.Trae);
  return r;
}

RE2::Options byteOptions() {
  RE2::Options o;
  // Replies are raw bytes, not UTF-8. In Latin-1 mode each byte is one character, so counts such
  // as .{16} are byte counts and a byte above 0x7F still matches.
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

// ---- reply rules ----

VRELWeightData adsa(std::string_view s) {
  size_t p = s.npos;
  // At least 25 bytes must follow the 0x01, so a reply that passes has 26 or more, and s[13] and
  // the weight field at 15 to 20 lie inside it.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\x01' && s.size() - i - 1 >= 25) {
      p = i;
      break;
    }
  if (p == s.npos) return {};
  VRELWeightData r;
  char status = s[13];
  bool negative = false;
  // The flags and the sign are taken only when bit 7 of the status byte is set. Otherwise they
  // keep their defaults and the weight counts as positive.
  if (bit(status, 7)) {
    r.IsWD = bit(status, 0);
    r.IsLW = bit(status, 4);
    r.IsPZ = bit(status, 3);
    negative = bit(status, 2);
  }
  std::string weight = bytes(s, 15, 6);
  float w = read(weight);
  if (w == 0) {
    r.Msg = kUnknown + weight;
  } else {
    r.IsSuecess = true;
    r.Net = negative ? -w : w;
  }
  // The tare counts only when the status byte has set IsPZ, so this has to come after the flags.
  float tare = read(bytes(s, 2, 8));
  r.Trae = tare != 0 && r.IsPZ ? tare : 0;
  // A unit field of G alone, blanks aside, means grams: 1500 becomes 1.5. Any other unit leaves
  // both numbers as read.
  if (s.size() - p >= 27 && withoutBlanks(bytes(s, p + 20, 2)) == "G") {
    r.Net /= 1000;
    r.Trae /= 1000;
  }
  return withTexts(r);
}

VRELWeightData hdI5(std::string_view s) {
  if (s.size() <= 7 || s.find('\r') == s.npos) return failed(kTimeout);
  float w = read(bytes(s, 0, 7));
  if (w == 0) return failed(kUnknown + std::string(s));
  VRELWeightData r;
  // The rule looks at no stability mark, so a weight that reads at all is reported with IsWD set.
  r.IsSuecess = r.IsWD = true;
  r.Net = w;
  return withTexts(r);
}

VRELWeightData hengding(std::string_view s) {
  VRELWeightData r;
  r.IsSuecess = true;
  size_t p = s.find('\x02');
  // The last byte looked at is s[p + 15], so 15 bytes must follow the 0x02.
  if (p != s.npos && s.size() - p - 1 >= 15) {
    r.IsWD = s[p + 1] == 'S';
    r.Net = read(bytes(s, p + 2, 7));
    char st = s[p + 15];
    // IsPZ needs bits 0 and 2 together. A status of '5' (0011 0101) sets IsLW and IsPZ, a '4'
    // (0011 0100) sets IsLW only.
    r.IsLW = bit(st, 2);
    r.IsPZ = bit(st, 0) && bit(st, 2);
  }
  return withTexts(r);
}

VRELWeightData jytcs15(std::string_view s) {
  static const RE2 frame(".{2}N.{16}", byteOptions());
  if (!RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), frame))
    return failed("读取重量失败！");
  VRELWeightData r;
  r.IsSuecess = true;
  // The pattern only proves that some N has two bytes before it and sixteen after. This takes the
  // first N, which may be another one, hence the range tests below.
  size_t a = s.find('N');
  r.IsWD = a >= 2 && bytes(s, a - 2, 2) == "ST";
  bool negative = a + 1 < s.size() && s[a + 1] == '-';
  // A minus takes the first of the seven weight places and leaves six for the digits. "STN-01.250"
  // reads 01.250 and gives a Net of -1.25.
  float w = negative ? read(bytes(s, a + 2, 6)) : read(bytes(s, a + 1, 7));
  r.Net = negative ? -w : w;
  if (w == 0) {
    // Replaces the -0 that a negated zero would leave, before the text is made from it.
    r.Net = 0;
    r.Msg = kUnknown + std::string(s);
  }
  r.IsLW = r.Net == 0;
  r.Trae = read(bytes(s, a + 9, 7));
  r.IsPZ = r.Trae != 0;
  return withTexts(r);
}

VRELWeightData linluo(std::string_view s) {
  static const RE2 frame(R"(((?:US|ST),NT,(?:-|\+)\d{3}\.\d{3}KG))", byteOptions());
  // The pieces only point into the reply, so the reply must outlive them. The winning frame is
  // copied into f before it is split.
  re2::StringPiece in(s.data(), s.size()), m, last;
  bool any = false;
  // Of several frames the latest counts.
  while (RE2::FindAndConsume(&in, frame, &m)) {
    last = m;
    any = true;
  }
  if (!any) return failed(kUnknown + std::string(s));
  std::string f(last);
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t at; (at = f.find(',', from)) != f.npos; from = at + 1)
    fields.push_back(f.substr(from, at - from));
  fields.push_back(f.substr(from));
  VRELWeightData r;
  r.IsSuecess = true;
  // The pattern lets through nothing but three fields, which is why they are indexed without a
  // count. From "ST,NT,+012.500KG" the last loses its two unit letters and reads 12.5.
  r.IsWD = fields[0] == "ST";
  r.IsPZ = fields[1] == "NT";
  r.Net = read(fields[2].substr(0, fields[2].size() - 2));
  return withTexts(r);
}

VRELWeightData lp7516(std::string_view s) {
  if (s.empty()) return failed(kTimeout);
  if (s.size() < 10) return failed("数据格式不正确！");
  std::string line = longestLine(s);
  // A longest line of 15 bytes or fewer gives the empty reading without a message, unlike the two
  // tests before.
  if (line.size() <= 15) return {};
  // The line may begin with a number of one or two digits ahead of the status letters; for "12ST"
  // skip is 2. At least 16 bytes less 2 leaves 14, so the weight places 6 to 13 are there.
  size_t skip = 0;
  if (readInt(bytes(line, 0, 1)) != 0) skip = readInt(bytes(line, 0, 2)) != 0 ? 2 : 1;
  std::string_view from = std::string_view(line).substr(skip);
  VRELWeightData r;
  r.IsSuecess = true;
  r.IsWD = upper(bytes(from, 0, 2)) == "ST";
  r.Net = read(trimmed(bytes(from, 6, 1) + bytes(from, 7, 7)));
  return withTexts(r);
}

VRELWeightData pw6800w(std::string_view s) {
  VRELWeightData r;
  r.IsSuecess = true;
  // Goes from the last '<' back to the latest one with 22 bytes after it. At offset 0 the loop
  // must end by itself, since at - 1 would wrap round and rfind would begin at the end again.
  for (size_t at = s.rfind('<'); at != s.npos; at = at == 0 ? s.npos : s.rfind('<', at - 1)) {
    if (s.size() - at - 1 < 22) continue;
    std::string f = bytes(s, at + 1, 22);
    r.IsWD = f[0] == 'S';
    r.IsLW = f[1] == 'Z';
    r.IsPZ = f[2] == 'N';
    size_t w = f.find('W');
    // The weight is the seven bytes after W, or the first seven of the frame when it has no W.
    // Blanks go out first so that a padded code still compares equal.
    std::string weight = withoutBlanks(w == f.npos ? bytes(f, 0, 7) : bytes(f, w + 1, 7));
    std::string code = trimmed(upper(weight));
    r.IsUnderLoad = code == "UF";
    r.IsOverLoad = code == "0F";
    r.Net = read(weight);
    size_t t = f.find('T');
    r.Trae = read(t == f.npos ? bytes(f, 0, 7) : bytes(f, t + 1, 7));
    break;
  }
  return withTexts(r);
}

VRELWeightData rdpc(std::string_view s) {
  VRELWeightData r;
  r.IsSuecess = true;
  // Every frame in the reply is visited: Net and Trae keep the last value, while a flag stays set
  // once one frame has set it.
  for (size_t i = 0; i < s.size(); ++i) {
    size_t after = s.size() - i - 1;
    if (s[i] == '\x02' && after >= 8) {
      // Six places in thousandths, so "001234" gives 1.234. The tare after T works the same with
      // five: "00500" gives 0.5.
      r.Net = read(bytes(s, i + 1, 6)) / 1000;
      char st = s[i + 8];
      r.IsUnderLoad |= bit(st, 7);
      r.IsOverLoad |= bit(st, 6);
      r.IsWD |= bit(st, 4);
      r.IsLW |= bit(st, 3);
    }
    if (s[i] == 'T' && after >= 5) r.Trae = read(bytes(s, i + 1, 5)) / 1000;
  }
  return withTexts(r);
}

VRELWeightData shtcs(std::string_view s) {
  if (s.empty()) return failed(kTimeout);
  std::string line = longestLine(s);
  if (line.size() <= 9) return {};
  VRELWeightData r;
  r.IsSuecess = true;
  r.IsWD = std::toupper(static_cast<unsigned char>(line[0])) == 'S';
  // More than 9 bytes in the line guarantee all seven weight places, offsets 2 to 8.
  r.Net = read(bytes(line, 2, 7));
  return withTexts(r);
}

VRELWeightData tcs15(std::string_view s) {
  if (s.size() < 9) return failed("getvalue长度太小：" + std::string(s));
  VRELWeightData r;
  // The digits arrive last one first. From "=052.1000" the eight bytes after the first turn round
  // to 0001.250, which is 1.25.
  float w = read(reversed(bytes(s, 1, 8)));
  if (w != 0) {
    r.IsSuecess = r.IsWD = true;
    r.Net = w;
    return withTexts(r);
  }
  size_t eq = s.find('=');
  std::string_view from = eq == s.npos ? s : s.substr(eq);
  static const RE2 number(R"((-?\d+(?:\.\d+)?))", byteOptions());
  std::string joined;
  re2::StringPiece in(from.data(), from.size()), m;
  bool any = false;
  while (RE2::FindAndConsume(&in, number, &m)) {
    // The numbers are joined in the order received and turned round as one, which drops whatever
    // stood between them. The pieces "05" and "2.1000" join to 052.1000 and read as 1.25.
    joined += std::string(m);
    any = true;
  }
  if (from.size() >= 8 && any) {
    float w2 = read(reversed(joined));
    if (w2 != 0) {
      r.IsSuecess = r.IsWD = true;
      r.Net = w2;
      return withTexts(r);
    }
    return failed(std::string(kUnknown) + std::string(s) + "|" + joined);
  }
  return failed(kUnknown + std::string(s));
}

VRELWeightData yheh150(std::string_view s) {
  if (s.size() <= 7 || s.find('\r') == s.npos) return failed(kTimeout);
  float w = read(bytes(s, 2, 5));
  if (w == 0) return failed(kUnknown + std::string(s));
  VRELWeightData r;
  r.IsSuecess = r.IsWD = true;
  // The five places at offset 2 hold thousandths: "01250" gives 1.25.
  r.Net = w / 1000;
  return withTexts(r);
}

VRELWeightData zq(std::string_view s) {
  if (s.size() <= 14) return failed("读取数据失败！");
  size_t k = s.rfind('k'), g = s.rfind('g');
  // npos is the largest size_t, so std::max would pick the letter that is absent. Each one is
  // therefore tested before the two are compared.
  size_t e = k == s.npos ? g : g == s.npos ? k : std::max(k, g);
  // The field is the eight bytes before that letter: state, sign, then six for the number.
  // "S-01.250g" gives a Net of -1.25 with IsWD set. With fewer than eight bytes before it, the
  // whole reply is taken.
  std::string field = e != s.npos && e >= 8 ? bytes(s, e - 8, 8) : std::string(s);
  VRELWeightData r;
  r.IsSuecess = true;
  r.IsWD = !field.empty() && field[0] == 'S';
  bool negative = field.size() > 1 && field[1] == '-';
  float w = read(bytes(field, 2, 6));
  r.Net = negative ? -w : w;
  return withTexts(r);
}

// ---- the adapters ----

struct SerialModel {
  std::string_view adapter;
  int baud;
  // An empty request means the reading writes nothing before it waits, and an empty zero or tare
  // makes that command do nothing.
  std::string_view request, zero, tare;
  VRELWeightData (*decode)(std::string_view);
};

// The sv suffix keeps the full length of a literal. Without it "\x7E\x00\xE4\x9A\x7F" would end at
// its zero byte and only one byte would be sent.
const SerialModel kSerial[] = {
    {"VrelADSA", 9600, "\x13"sv, "\x7E\x00\xE4\x9A\x7F"sv, "\x7E\x00\xE5\x9B\x7F"sv, adsa},
    {"VrelSDL", 4800, "\x13"sv, "\x7E\x00\xE4\x9A\x7F"sv, "\x7E\x00\xE5\x9B\x7F"sv, adsa},
    {"VrelHD_I5", 9600, "\x24"sv, ""sv, ""sv, hdI5},
    {"VrelHENGDING", 9600, ""sv, "\xFF\x0A"sv, "\xFF\x0B"sv, hengding},
    {"VrelJYTCS15", 19200, ""sv, "Z"sv, "T"sv, jytcs15},
    {"VrelLL", 9600, ""sv, "\x01\x02\x54\x03\x04"sv, ""sv, linluo},
    {"VrelLP7516", 9600, "Z"sv, "Z"sv, "T"sv, lp7516},
    {"VrelPW6800W", 9600, ""sv, "Z"sv, "T"sv, pw6800w},
    {"VrelRDPC", 19200, ""sv, "\x02\x5A\x03\x0D"sv, "\x02\x54\x03\x0D"sv, rdpc},
    {"VrelSHTCS150AY12X", 9600, ""sv, "Z"sv, "T"sv, shtcs},
    {"VrelTCS15", 19200, ""sv, ""sv, ""sv, tcs15},
    {"VrelYHEH150", 9600, ""sv, "Z"sv, "T"sv, yheh150},
    {"VrelZQ", 9600, "\x13"sv, "<ZK>\t", "<TK>\t", zq},
};

std::unique_ptr<serial::Port> openCom2(int baud, std::string* error) {
  auto p = serial::OpenPort({"COM2", baud, kFirstByteWait});
  if (!p.ok()) {
    if (error) *error = p.error;
    return nullptr;
  }
  return std::move(p.value);
}

// Writes the bytes within their transfer time and 100 ms; false when the line did not take them
// in time (the caller gives up rather than wait on a line that takes nothing).
bool writeBytes(serial::Port& port, std::string_view b, int baud) {
  if (b.empty()) return true;
  auto w =
      port.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()),
                 balancefatory::RequestWriteTimeout(b.size(), baud));
  // Only the timeout counts as a refusal. After any other write error the reading goes on and is
  // judged by the reply that comes.
  return w.error != serial::kWriteTimedOut;
}

class SerialPCAdapterImpl final : public PCBalanceFunc {
 public:
  explicit SerialPCAdapterImpl(const SerialModel& m) : m_(m) {}

  // Opens no port, since each reading or command opens and closes COM2 for itself.
  bool Init() const override {
    if (m_.adapter == "VrelHD_I5" && Tracing()) {
      logger::Info("%s", "DisplayWgt：VrelHD_I5 Init1");
      logger::Info("%s", "DisplayWgt：VrelHD_I5 Init2");
    }
    return true;
  }

  VRELWeightData GetPCScaleWeight() const override {
    std::string error;
    auto port = openCom2(m_.baud, &error);
    if (!port) return failed(error);
    if (!writeBytes(*port, m_.request, m_.baud)) {
      (void)port->Close();
      return failed(serial::kWriteTimedOut);
    }
    // Looked up at every reading, so a changed setting holds from the next one. Zero or a negative
    // value means no wait.
    int wait = gfunc::ToInt(gfunc::Loose(gfunc::CurPrintParams.Load()->pos_getweight_sleep));
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    // One read into this buffer is all a rule gets to see, so a reply is decoded from its first
    // 128 bytes at most.
    uint8_t buf[128];
    auto got = port->Read(buf);
    std::string reply;
    // A failed read leaves the reply empty and the model's rule decides the outcome: lp7516
    // reports the timeout, adsa returns the empty reading.
    if (got.ok()) reply.assign(reinterpret_cast<char*>(buf), got.value);
    (void)port->Close();
    return m_.decode(reply);
  }

  void SetZero() const override { command(m_.zero); }
  void SetTare() const override { command(m_.tare); }

 private:
  // Zero and tare have no result to return, so a port that does not open or a write that fails
  // ends the command silently.
  void command(std::string_view bytes) const {
    if (bytes.empty()) return;
    auto port = openCom2(m_.baud, nullptr);
    if (!port) return;
    (void)writeBytes(*port, bytes, m_.baud);
    (void)port->Close();
  }
  // Refers to an entry of kSerial, which lives as long as the program, so the adapter never
  // outlasts its model.
  const SerialModel& m_;
};

// VrelYH: the local weighing service on the AcsPort of the weighing services.
class WeighingServicePC final : public PCBalanceFunc {
 public:
  bool Init() const override { return true; }
  VRELWeightData GetPCScaleWeight() const override {
    auto answer = balancefatory::AskWeighingService(port(), kRequest);
    if (!answer) return {};
    return DecodeYH(*answer);
  }
  void SetZero() const override {
    (void)balancefatory::AskWeighingService(port(), kRequest, false);
  }
  void SetTare() const override {
    (void)balancefatory::AskWeighingService(port(), "\x02\x31\x31\x03\x0A\x0D", false);
  }

 private:
  static constexpr std::string_view kRequest = "\x02\x31\x32\x03\x0D\x0A";
  // Asked for at each call, so new service settings apply without a new adapter.
  static int port() { return balancefatory::GetWeighingServices().AcsPort; }
};

}  // namespace

VRELWeightData DecodeYH(std::string_view buffer) {
  // The first three bytes are dropped unread. After them "1.250,0,0,1,0.100" and a closing 0x03
  // give Net 1.25, IsWD set and Trae 0.1.
  std::string_view s = buffer.size() > 3 ? buffer.substr(3) : std::string_view();
  std::vector<std::string_view> f;
  size_t from = 0;
  for (size_t at; (at = s.find(',', from)) != s.npos; from = at + 1)
    f.push_back(s.substr(from, at - from));
  f.push_back(s.substr(from));
  // Exactly five fields are needed. This also covers a buffer of three bytes or fewer, which
  // leaves one empty field.
  if (f.size() != 5) return {};
  VRELWeightData r;
  std::string_view weight = f[0];
  if (size_t stx = weight.find('\x02'); stx != weight.npos) weight = weight.substr(stx + 1);
  r.IsPZ = f[1] == "1";
  r.IsLW = f[2] == "1";
  r.IsWD = f[3] == "1";
  size_t etx = f[4].find('\x03');
  // The tare counts only when the closing 0x03 has arrived; otherwise it may be cut short and is
  // given as 0.
  r.Trae = etx == f[4].npos ? 0 : read(f[4].substr(0, etx));
  r.Net = read(weight);
  r.IsSuecess = r.Net != 0;
  return withTexts(r);
}

VRELWeightData DecodeSerial(std::string_view adapter, std::string_view reply) {
  for (const auto& m : kSerial)
    if (m.adapter == adapter) return m.decode(reply);
  return {};
}

const PCBalanceFunc* SerialPCAdapter(std::string_view adapter) {
  // Built once at the first call and never changed afterwards, so the pointers handed out stay
  // valid. They belong to this function and must not be deleted.
  static const std::vector<SerialPCAdapterImpl> all = [] {
    std::vector<SerialPCAdapterImpl> v;
    for (const auto& m : kSerial) v.emplace_back(m);
    return v;
  }();
  // The vector was filled in the order of kSerial, so one index serves both.
  for (size_t i = 0; i < std::size(kSerial); ++i)
    if (kSerial[i].adapter == adapter) return &all[i];
  static const WeighingServicePC yh;
  if (adapter == "VrelYH") return &yh;
  return nullptr;
}

}  // namespace zavropos::pcbalancefatory
