// The PC scales read through their vendor library in Posdll: the standard 32-byte record of the
// "read_standard" libraries and the comma-separated sensor text of the "__GetWeight" libraries,
// with zero, tare, drawer, label printing and the refresh of the ISMART library.
#include "zavropos/app/common/balancefatory/PCBalancefatory/library_pc_adapters.h"

#include <re2/re2.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/balancefatory/vendor_abi.h"
#include "zavropos/app/common/balancefatory/vendor_lib.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::pcbalancefatory {

using balancefatory::BindLibrary;
using balancefatory::LibraryFunctions;
using balancefatory::LibraryPath;
using model::VRELWeightData;

namespace {

// Turns an adapter name into a shared object that drives one vendor scale library.
// LibraryPCAdapter builds these objects from two tables, whose rows give the library file, its
// functions and the quirks of the model. Init binds the functions and then runs the model's
// opening step; later commands and readings go through call, which checks that Init succeeded and
// holds the library's lock while they run. A reading is decoded by fixed byte positions or by
// splitting comma-separated text. The published tare and the refresh path are shared between
// objects, one as an atomic, the other under a mutex.
std::atomic<float> scaleTare{0};
std::mutex refreshMu;
std::string refreshSource;

float read(std::string_view s) { return gfunc::ToFloat32(gfunc::Loose(s)); }

std::string trimmedText(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n\v\f");
  // Text of nothing but whitespace must leave here, since substr throws when its start is npos.
  // For " 9600\r\n" the start is 1 and the last kept index 4, so 4 - 1 + 1 = 4 characters remain.
  if (b == s.npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n\v\f") - b + 1);
}

// A 16-byte text argument: zero-filled, the trimmed text from its start, cut at 16 bytes.
struct Arg16 {
  explicit Arg16(const std::string& text) {
    std::string t = trimmedText(text);
    std::memcpy(bytes, t.data(), std::min(t.size(), sizeof bytes));
  }
  // The initializer runs before the constructor body, so the bytes after a shorter text are
  // already zero when it is copied in.
  char bytes[kScaleLibArg] = {};
};

// Derives the texts from the numbers, so it has to run after the last change to Net or Trae, such
// as the unit and sign steps of Decode.
VRELWeightData& withTexts(VRELWeightData& r) {
  r.NetStr = gfunc::FloatText(r.Net);
  r.TraeStr = gfunc::FloatText(r.Trae);
  return r;
}

VRELWeightData failedReading(const char* msg) {
  VRELWeightData r;
  r.Msg = msg;
  return withTexts(r);
}

// Shared frame of both families: a subclass supplies reading and, if needed, opening, while this
// class keeps the binding state. mu_ guards only ready_; the library itself is guarded by the
// CallLock that comes with the bound functions.
class LibraryPC : public PCBalanceFunc {
 public:
  LibraryPC(const char* file, std::vector<const char*> names) : file_(file), names_(names) {}

  // Checks the file and binds every function of the row; the Error line when it cannot serve.
  bool InitDll() const {
    LibraryFunctions f = BindLibrary(file_, names_);
    if (!f.Ok) {
      if (f.Missing) {
        logger::Error("PC秤使用失败，文件%s 不存在", f.Path);
      } else {
        logger::Error("PC秤使用失败，文件%s 无法使用:%s", f.Path, f.Error);
      }
    }
    // Taken after the binding, so the flag's lock is not held while a library loads. A later Init
    // that fails clears the flag again and so switches off an adapter that worked before.
    std::lock_guard lock(mu_);
    ready_ = f.Ok;
    return f.Ok;
  }

  bool Init() const override {
    if (!InitDll()) return false;
    // Must follow InitDll, because opening steps use call, which does nothing until ready_ is set.
    // Their outcome does not change the result of Init, which reports the binding alone.
    opening();
    return true;
  }

  VRELWeightData GetPCScaleWeight() const override {
    VRELWeightData r;
    // A false result means the library was not reached. A reading that ran but failed comes back
    // through r with its own message.
    if (!call([&](const LibraryFunctions& f) { r = reading(f); }))
      return failedReading("读取数据失败！");
    return r;
  }

 protected:
  virtual void opening() const {}
  virtual VRELWeightData reading(const LibraryFunctions& f) const = 0;

  // Runs `body` under the file's call lock with the bound functions; false when Init has not
  // succeeded or the library cannot serve.
  template <class Body>
  bool call(Body body) const {
    {
      // The inner scope drops mu_ before the library's lock is taken, so a slow library call does
      // not block a thread that only needs the flag.
      std::lock_guard lock(mu_);
      if (!ready_) return false;
    }
    LibraryFunctions f = BindLibrary(file_, names_);
    if (!f.Ok) return false;
    // Held for the whole body, so a sequence of library calls made in one body is not interleaved
    // with another command or reading that goes through call for the same file.
    std::lock_guard lock(*f.CallLock);
    body(f);
    return true;
  }

  const char* file_;

 private:
  std::vector<const char*> names_;
  mutable std::mutex mu_;
  // Mutable because adapters are handed out as const pointers and Init is const.
  mutable bool ready_ = false;
};

// ---- the standard record ----

struct StandardRow {
  const char* adapter;
  const char* file;
  // The functions to bind. The names in read, zero, tare and drawer must appear here as well,
  // since reading and the commands look them up among the bound ones.
  std::vector<const char*> names;
  const char* read;
  // Byte of the 32-byte record at which the tare text starts.
  size_t tareAt;      // 9 or 10
  bool fromByteZero;  // DIGI5800 cuts its texts from bytes 0 to 31
  bool digitStatus;   // ZKYT_ACS: the status is a digit character; -1 is success too, -2 overload
  bool publishesTare;
  const char* zero;
  const char* tare;
  // Null for a model without a drawer function; OpenCashBox then returns before any lookup.
  const char* drawer;
};

class StandardPC final : public LibraryPC {
 public:
  explicit StandardPC(const StandardRow& r) : LibraryPC(r.file, r.names), row_(r) {}

  void opening() const override {
    if (std::strcmp(row_.adapter, "VrelZKYT_ACS") == 0) {
      call([](const LibraryFunctions& f) {
        (void)f.Get<OpenADCom_fn>("OpenADCom_stdcall")(2, 9600);
      });
    }
    // Reached only once the library has bound, and the result is ignored: when the refresh fails,
    // Init still succeeds with the library it has.
    if (std::strcmp(row_.adapter, "VrelTLDISMART") == 0) RefreshIsmartLibrary(LibraryPath(file_));
  }

  bool Init() const override {
    const bool traced = std::strcmp(row_.adapter, "VrelLF_ACS_C2") == 0 ||
                        std::strcmp(row_.adapter, "VrelZKYT_ACS") == 0;
    if (traced && Tracing()) logger::Info("DisplayWgt：%s Init1", row_.adapter);
    bool ok = InitDll();
    // Written before the result is tested, so this line appears for a failed binding too.
    if (traced && Tracing()) logger::Info("DisplayWgt：%s Init2", row_.adapter);
    if (!ok) return false;
    opening();
    return true;
  }

  VRELWeightData reading(const LibraryFunctions& f) const override {
    // Zero-filled, so bytes the library leaves untouched read as zero.
    uint8_t buf[32] = {};
    int32_t ret = f.Get<buffer_fn>(row_.read)(buf);
    VRELWeightData r;
    const bool ok = ret == 240 || (row_.digitStatus && ret == -1);
    // Traced before the success test, so failed readings reach the log as well.
    if (std::strcmp(row_.adapter, "VrelLF_ACS_C2") == 0 && Tracing()) traceLongfei(ret, buf, ok);
    if (!ok) {
      r.Msg = row_.digitStatus && ret == -2 ? "┏━┓" : "读取数据失败！";
      return withTexts(r);
    }
    int status = buf[0];
    // Character '5' becomes 5, which is 4 + 1 and sets IsWD and IsPZ but not IsLW. A byte outside
    // '0' to '7' counts as no flags; 'A' (65) would otherwise set IsWD through its lowest bit.
    if (row_.digitStatus) status = buf[0] >= '0' && buf[0] <= '7' ? buf[0] - '0' : 0;
    r.IsWD = status & 1;
    r.IsLW = status & 2;
    r.IsPZ = status & 4;
    // The texts are cut by character from bytes 1 to 31 (DIGI5800: 0 to 31) at the same byte
    // positions: for the ASCII records of these libraries, positions stay those bytes.
    std::string text(reinterpret_cast<char*>(buf), sizeof buf);
    size_t base = row_.fromByteZero ? 0 : 1;
    std::string from = text.substr(base);
    // Subtracting base turns a buffer position into one within `from`. Byte 1 becomes 1 - 0 = 1
    // for DIGI5800 and 1 - 1 = 0 for the others; a tare at byte 9 becomes 9 or 8.
    r.Net = read(gfunc::Substring(from, static_cast<int>(1 - base), 7));
    r.Trae = read(gfunc::Substring(from, static_cast<int>(row_.tareAt - base), 7));
    r.IsSuecess = true;
    // One value serves all publishing models, so the latest good reading of any of them wins, and
    // a failed reading leaves it alone.
    if (row_.publishesTare) scaleTare.store(r.Trae);
    return withTexts(r);
  }

  void SetZero() const override {
    call([this](const LibraryFunctions& f) { (void)f.Get<void_fn>(row_.zero)(); });
  }
  void SetTare() const override {
    // The tare function takes a buffer like the read function does; what it writes there is
    // discarded.
    call([this](const LibraryFunctions& f) {
      // Zero-filled, at least the row's 10 or 20 bytes.
      uint8_t buf[32] = {};
      (void)f.Get<buffer_fn>(row_.tare)(buf);
    });
  }
  void OpenCashBox() const override {
    if (!row_.drawer) return;
    call([this](const LibraryFunctions& f) { (void)f.Get<void_fn>(row_.drawer)(); });
  }
  void Print(const std::vector<model::VRELPrintString>& lines) const override {
    // Only this model's row binds the printing functions, so the others must leave before they are
    // looked up.
    if (std::strcmp(row_.adapter, "VrelLF_ACS_C2") != 0) return;
    // The job from OpenPrinter to ClosePrinterEx is one body, so the lock keeps readings out until
    // the printer is closed.
    call([&](const LibraryFunctions& f) {
      (void)f.Get<void_fn>("OpenPrinter")();
      for (const auto& l : lines) {
        // Arg16 would trim "\r\n" to nothing anyway; the flag matters for the size, as a blank
        // line is sent with 24 even when IsBigSize is set.
        bool blank = l.PrtSrt == "\r\n";
        Arg16 text(blank ? "" : l.PrtSrt);
        (void)f.Get<PrintText_fn>("PrintText")(text.bytes, !blank && l.IsBigSize ? 36 : 24);
      }
      (void)f.Get<void_fn>("BeginPrint")();
      (void)f.Get<void_fn>("ClosePrinterEx")();
    });
  }

 private:
  static void traceLongfei(int32_t ret, const uint8_t* buf, bool ok) {
    std::string code = std::to_string(ret), list = "[";
    for (int i = 0; i < 32; ++i) list += (i ? " " : "") + std::to_string(buf[i]);
    list += "]";
    // A log line carries no zero bytes: each text ends at the buffer's first one.
    const char* c = reinterpret_cast<const char*>(buf);
    // The limits 32 and 31 keep the scan inside a buffer that holds no zero byte. A status byte of
    // 0 empties `text`, while `rest`, which starts at byte 1, can still show the weights.
    std::string text(c, strnlen(c, 32)), rest(c + 1, strnlen(c + 1, 31));
    logger::Info("龙飞lu_ret:%s， \n", code);
    logger::Info("龙飞ls_buf_temp:%s， \n", list);
    logger::Info("龙飞ls_buf_temp2:%s， \n", text);
    logger::Info("龙飞:%s，开始验证li_ret\n", code);
    if (ok) logger::Info("龙飞:%s，开始验证ls_buf\n", rest);
  }
  // Refers into the static table, which outlives the adapter.
  const StandardRow& row_;
};

// LibraryPCAdapter pairs row i with object i, so the table and the objects built from it must keep
// the same order. The fields are positional: a new row must follow the order of StandardRow.
const StandardRow kStandard[] = {
    {"VrelDIGI5800",
     "pos_ad_dll_stdcall.dll",
     {"read_standard", "send_zero", "send_tare"},
     "read_standard",
     9,
     true,
     false,
     false,
     "send_zero",
     "send_tare",
     nullptr},
    {"VrelLF_ACS_C2",
     "LF_ACS_C2.dll",
     {"read_standard", "send_zero", "send_tare", "OpenCashDrawerEx", "OpenPrinter", "BeginPrint",
      "ClosePrinterEx", "PrintText"},
     "read_standard",
     9,
     false,
     false,
     true,
     "send_zero",
     "send_tare",
     "OpenCashDrawerEx"},
    {"VrelTHTLL15PC15",
     "pos_ad_dll_TH.dll",
     {"send_zero", "send_tare", "read_standard"},
     "read_standard",
     10,
     false,
     false,
     true,
     "send_zero",
     "send_tare",
     nullptr},
    {"VrelTLDISMART",
     "pos_ad_dll.dll",
     {"read_standard_stdcall", "send_zero_stdcall", "set_tare_bykey_stdcall",
      "OpenCashDrawerEx_stdcall"},
     "read_standard_stdcall",
     10,
     false,
     false,
     true,
     "send_zero_stdcall",
     "set_tare_bykey_stdcall",
     "OpenCashDrawerEx_stdcall"},
    {"VrelUAN",
     "pos_ad_dll_UAN.dll",
     {"read_standard_stdcall", "send_zero_stdcall", "set_tare_bykey_stdcall"},
     "read_standard_stdcall",
     10,
     false,
     false,
     true,
     "send_zero_stdcall",
     "set_tare_bykey_stdcall",
     nullptr},
    {"VrelZKYT_ACS",
     "WintecScale.dll",
     {"read_standard_stdcall", "send_zero_stdcall", "send_tare_stdcall", "OpenADCom_stdcall"},
     "read_standard_stdcall",
     9,
     false,
     true,
     false,
     "send_zero_stdcall",
     "send_tare_stdcall",
     nullptr},
};

// ---- the sensor text ----

enum class Sensor { TS4, TS6, VTOP, HD1800A, SDW };

struct SensorRow {
  const char* adapter;
  const char* file;
  std::vector<const char*> names;
  // Selects the port, the form of the library calls and the decoding rules; rows of the same kind
  // differ only in adapter and file.
  Sensor kind;
};

class SensorPC final : public LibraryPC {
 public:
  explicit SensorPC(const SensorRow& r) : LibraryPC(r.file, r.names), row_(r) {}

  void opening() const override {
    // Loaded at each Init, so a changed setting takes effect with the next one. Only TS4 and TS6
    // use it; the other kinds pass 9600.
    std::string baud = gfunc::CurPrintParams.Load()->weight_com_bond;
    if (baud.empty()) baud = "1200";
    call([&](const LibraryFunctions& f) {
      switch (row_.kind) {
        // The temporary Arg16 objects live until the end of the full expression, so their bytes
        // stay valid during the library call.
        case Sensor::TS4:
          (void)f.Get<OpenText_fn>("__Open")(Arg16("COM1").bytes, Arg16(baud).bytes);
          break;
        case Sensor::TS6:
          (void)f.Get<OpenText_fn>("__Open")(Arg16("COM3").bytes, Arg16(baud).bytes);
          break;
        case Sensor::VTOP:
          (void)f.Get<OpenText_fn>("__Open")(Arg16("COM1").bytes, Arg16("9600").bytes);
          break;
        case Sensor::HD1800A:
        // These libraries take the baud rate as a number instead of text, hence the different
        // function type.
        case Sensor::SDW:
          (void)f.Get<OpenNumber_fn>("__Open")(Arg16("COM2").bytes, 9600);
          break;
      }
    });
  }

  VRELWeightData reading(const LibraryFunctions& f) const override {
    std::string text;
    // SDW fills a buffer of ours, whereas HD1800A's function of the same name returns a pointer to
    // a text record.
    if (row_.kind == Sensor::SDW) {
      uint8_t buf[256] = {};
      (void)f.Get<buffer_fn>("__GetWeightEx")(buf);
      text.assign(reinterpret_cast<char*>(buf), strnlen(reinterpret_cast<char*>(buf), sizeof buf));
    } else {
      const char* fn = row_.kind == Sensor::HD1800A ? "__GetWeightEx" : "__GetWeight";
      const ScaleLibText* t = f.Get<SensorText_fn>(fn)();
      // A null record, null data or a length of zero or less leaves the text empty, and Decode
      // settles what that means for the kind.
      if (t && t->Data && t->Len > 0) text.assign(t->Data, static_cast<size_t>(t->Len));
    }
    return Decode(row_.kind, text);
  }

  // Expects status, sign, weight, unit and code. For TS4, "S,-,1.250,kg,16" sets IsWD and IsLW and
  // gives a Net of -1.25. Static, so DecodeSensorText can apply the rules without a library.
  static VRELWeightData Decode(Sensor kind, const std::string& received) {
    // Strict kinds report malformed text as a failure and keep the received text in StrLong; the
    // others return a successful record without a weight.
    const bool strict = kind == Sensor::TS4 || kind == Sensor::TS6 || kind == Sensor::VTOP;
    VRELWeightData r;
    auto fail = [&] {
      VRELWeightData f;
      f.Msg = "读取数据失败！";
      f.StrLong = received;
      return withTexts(f);
    };
    if (strict && received.empty()) return fail();
    std::string text = received;
    if (kind == Sensor::TS6) {
      // Keeps only whole frames, so "xxS,,01.25,kg,0" loses its first two characters. The sign may
      // be empty, and the weight is six dashes or has at least two digits on each side of the
      // point. With no match the text becomes empty and fails the field count.
      static const RE2 frame(R"(((?:U|S|F),(?:-?|\s),(?:-{6}|(?:\d{2,}\.\d{2,})),kg,\d{1,}))");
      re2::StringPiece in(text), m;
      std::string joined;
      while (RE2::FindAndConsume(&in, frame, &m)) joined += std::string(m);
      text = joined;
    }
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at; (at = text.find(',', from)) != text.npos; from = at + 1)
      fields.push_back(text.substr(from, at - from));
    // Adds the piece after the last comma, even an empty one. Empty fields are kept so positions
    // hold: "S,,1.2,kg,0" still has five, with an empty sign.
    fields.push_back(text.substr(from));
    // Frames joined without a comma share a field at the seam, so two TS6 frames give 5 + 4 = 9
    // fields; the weight is then taken from the first frame.
    bool good = fields.size() == 5 || (kind == Sensor::TS6 && fields.size() > 5);
    if (!good) {
      if (strict) return fail();
      r.IsSuecess = true;
      return withTexts(r);
    }
    if (fields[0] == "S") r.IsWD = true;
    if (fields[0] == "U") r.IsWD = false;
    // Not a failure by itself: decoding goes on and IsSuecess is still set, so callers must look
    // at IsOverLoad or Msg.
    if (fields[0] == "F") {
      if (kind == Sensor::TS6) r.IsOverLoad = true;
      if (kind == Sensor::HD1800A || kind == Sensor::SDW) r.Msg = "重量溢出或没有开机归零！";
    }
    const int pz = kind == Sensor::TS6 || kind == Sensor::SDW ? 32 : 30;
    if (kind == Sensor::TS6) {
      // TS6 compares the code as text, the other kinds as a number; an empty code there leaves
      // both flags at their defaults.
      r.IsLW = fields[4] == "16";
      r.IsPZ = fields[4] == std::to_string(pz);
    } else if (!fields[4].empty()) {
      int code = gfunc::ToInt(gfunc::Loose(fields[4]));
      r.IsLW = code == 16;
      r.IsPZ = code == pz;
    }
    r.Net = read(fields[2]);
    std::string unit = fields[3];
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Grams become kilograms before the sign is applied: "250" with unit "g" and sign "-" gives
    // 0.25, then -0.25.
    if (unit == "G") r.Net /= 1000;
    if (fields[1] == "-") r.Net = -r.Net;
    r.IsSuecess = true;
    if (strict) r.StrLong = received;
    return withTexts(r);
  }

  void SetZero() const override { command(true); }
  void SetTare() const override { command(false); }

 private:
  void command(bool zero) const {
    call([&](const LibraryFunctions& f) {
      // The two groups export different function names with different arguments, so this test must
      // agree with the names bound in kSensor.
      if (row_.kind == Sensor::HD1800A || row_.kind == Sensor::SDW) {
        // The libraries' own four-digit command code, the same for zero and tare.
        Arg16 code("0000");
        (void)f.Get<Command_fn>(zero ? "__Zero" : "__Tare")(code.bytes);
      } else {
        (void)f.Get<void_fn>(zero ? "__uCleart" : "__udeTare")();
      }
    });
  }
  const SensorRow& row_;
};

// Row order matters here as in kStandard, since objects are found by row index.
const SensorRow kSensor[] = {
    {"VrelDJ_TS4",
     "DJ_TS4_SensorDll.dll",
     {"__Open", "__uCleart", "__udeTare", "__GetWeight"},
     Sensor::TS4},
    {"VrelDJ_TS6",
     "DJ_TS6_SensorDll.dll",
     {"__Open", "__uCleart", "__udeTare", "__GetWeight"},
     Sensor::TS6},
    {"VrelVTOP_15T",
     "SensorDll.dll",
     {"__GetWeight", "__uCleart", "__udeTare", "__Open"},
     Sensor::VTOP},
    {"VrelHD1800A",
     "HD1800A_SensorDll.dll",
     {"__Open", "__Zero", "__Tare", "__GetWeightEx"},
     Sensor::HD1800A},
    {"VrelSDW1600PC",
     "SD_W1600_SensorDll.dll",
     {"__Open", "__Zero", "__Tare", "__GetWeightEx"},
     Sensor::SDW},
    {"VrelSDW1900PC",
     "SD_W1900_SensorDll.dll",
     {"__Open", "__Zero", "__Tare", "__GetWeightEx"},
     Sensor::SDW},
};

}  // namespace

float ScaleTare() { return scaleTare.load(); }

void SetIsmartRefreshSource(std::string path) {
  std::lock_guard lock(refreshMu);
  refreshSource = std::move(path);
}

bool RefreshIsmartLibrary(const std::string& target) {
  std::string source;
  {
    // Only the path is copied under the lock, so SetIsmartRefreshSource does not wait for the file
    // copy.
    std::lock_guard lock(refreshMu);
    source = refreshSource;
  }
  if (source.empty()) return false;
  if (!gfunc::FileExist(source)) {
    logger::Info("%s", "本地单号文件不存在");
    return false;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  // Beside the target, so both are in one directory and the rename can replace the file in a
  // single step.
  const std::string tmp = target + ".refresh";
  {
    // The inner scope closes the stream, so buffered bytes are written out before the file is
    // renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    // Inserting from a source with no bytes sets the stream's fail bit, so an empty source also
    // ends here and the target stays as it was.
    if (!out || in.bad()) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  ::chmod(tmp.c_str(), 0644);
  // The mode is set before this step, so the new file already has it when it takes the target's
  // name.
  if (std::rename(tmp.c_str(), target.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  std::printf("文件拷贝成功\n");
  std::fflush(stdout);
  return true;
}

model::VRELWeightData DecodeSensorText(std::string_view adapter, const std::string& text) {
  for (const auto& r : kSensor)
    if (adapter == r.adapter) return SensorPC::Decode(r.kind, text);
  // An unknown adapter gives a default record, without a failure message.
  return {};
}

const PCBalanceFunc* LibraryPCAdapter(std::string_view adapter) {
  // One shared instance per adapter, each with its own slots.
  static const auto* standard = [] {
    // Never deleted, so the pointers handed out stay valid until the process ends. The static
    // initialisation runs once, even with several threads calling.
    auto* v = new std::vector<std::unique_ptr<StandardPC>>;
    for (const auto& r : kStandard) v->push_back(std::make_unique<StandardPC>(r));
    return v;
  }();
  static const auto* sensors = [] {
    auto* v = new std::vector<std::unique_ptr<SensorPC>>;
    for (const auto& r : kSensor) v->push_back(std::make_unique<SensorPC>(r));
    return v;
  }();
  for (size_t i = 0; i < std::size(kStandard); ++i)
    if (adapter == kStandard[i].adapter) return (*standard)[i].get();
  for (size_t i = 0; i < std::size(kSensor); ++i)
    if (adapter == kSensor[i].adapter) return (*sensors)[i].get();
  return nullptr;
}

}  // namespace zavropos::pcbalancefatory
