// The pricing scales read through their vendor library in Posdll: each call binds the library's
// functions (loading it at its first complete binding), calls them in the model's order under the
// file's call lock, and reads the weight from the text or buffer they fill.
#include "zavropos/app/common/balancefatory/library_adapters.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zavropos/app/common/balancefatory/vendor_abi.h"
#include "zavropos/app/common/balancefatory/vendor_lib.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::balancefatory {
namespace {

using BD = BalanceData;
constexpr int32_t kReadOk = 240;
const char* kReadFailed = "读取数据失败！";

float read(std::string_view s) { return gfunc::ToFloat32(gfunc::Loose(s)); }

std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == s.npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A fixed 16-byte text argument: zero-filled, the text from its start, cut at 16 bytes.
struct Arg16 {
  explicit Arg16(const std::string& text) {
    std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
  }
  char bytes[kScaleLibArg] = {};
};

std::string textOf(const ScaleLibText* t) {
  if (!t || !t->Data || t->Len <= 0) return "";
  return std::string(t->Data, static_cast<size_t>(t->Len));
}

// One library-driven model: its file and the functions of its row.
class LibraryModel : public BalanceFunc {
 public:
  LibraryModel(const char* file, std::initializer_list<const char*> names)
      : file_(file), names_(names) {}

  // The Error line of a library that cannot serve, once per reading.
  void BeginReading() const override {
    LibraryFunctions f = bind();
    if (f.Ok) return;
    if (f.Missing) {
      logger::Error("计价秤使用失败，文件%s 不存在", f.Path);
    } else {
      logger::Error("计价秤使用失败，文件%s 无法使用:%s", f.Path, f.Error);
    }
  }

  BD GetData(std::string_view) const override {
    LibraryFunctions f = bind();
    if (!f.Ok) return {};
    std::lock_guard lock(*f.CallLock);
    return call(f);
  }

  // Zero and tare of the models that have them: whether the library call ran.
  virtual bool ClearZero() const { return false; }
  virtual bool SetTare() const { return false; }

 protected:
  virtual BD call(const LibraryFunctions& f) const = 0;

  LibraryFunctions bind() const { return BindLibrary(file_, names_); }

  // Runs `body` with the bound functions under the file's lock; false when the library cannot.
  template <class Body>
  bool run(Body body) const {
    LibraryFunctions f = bind();
    if (!f.Ok) return false;
    std::lock_guard lock(*f.CallLock);
    body(f);
    return true;
  }

 private:
  const char* file_;
  std::vector<const char*> names_;
};

// ACS_40D_XB: read_port with the port's number and the kind "com".
class Acs40dXb final : public LibraryModel {
 public:
  Acs40dXb() : LibraryModel("myport.dll", {"read_port"}) {}
  BD call(const LibraryFunctions& f) const override {
    std::string port = gfunc::CurPrintParams.Load()->weight_com_port;
    int number = gfunc::ToInt(gfunc::Loose(gfunc::Substring(port, 3, INT_MAX / 2)));
    static const char kCom[] = "com";
    ScaleLibText kind{kCom, 3};
    std::string text = textOf(f.Get<read_port_fn>("read_port")(number, &kind));
    if (text.empty()) return {0, "empty string", false};
    float w = read(text);
    return {w, w != 0 ? "parse succeed" : "parse failed", false};
  }
};

// BizerKH800 and BizerXC100: Initilize, then the current weight's text.
class Bizer final : public LibraryModel {
 public:
  Bizer() : LibraryModel("BizOposLib.dll", {"Initilize", "GetCurrentWeight"}) {}
  BD call(const LibraryFunctions& f) const override {
    (void)f.Get<Initilize_fn>("Initilize")();
    return {read(textOf(f.Get<GetCurrentWeight_fn>("GetCurrentWeight")())), "", false};
  }
};

// DIGI5800: read_standard into 50 bytes; the weight is bytes 1 to 7.
class Digi5800 final : public LibraryModel {
 public:
  Digi5800()
      : LibraryModel("pos_ad_dll_stdcall.dll", {"read_standard", "send_tare", "send_zero"}) {}
  BD call(const LibraryFunctions& f) const override {
    uint8_t buf[50] = {};
    if (f.Get<read_standard_fn>("read_standard")(buf) != kReadOk) return {0, kReadFailed, false};
    return {read(std::string(reinterpret_cast<char*>(buf) + 1, 7)), "", false};
  }
  bool ClearZero() const override {
    return run([](const LibraryFunctions& f) { (void)f.Get<send_zero_fn>("send_zero")(); });
  }
  bool SetTare() const override {
    return run([](const LibraryFunctions& f) {
      uint8_t buf[10] = {};
      (void)f.Get<send_tare_fn>("send_tare")(buf);
    });
  }
};

// PBXOS2X: open with the port and speed, protocol 1, unit "0397", the weight's 16 bytes, close.
class Pbxos2x final : public LibraryModel {
 public:
  Pbxos2x()
      : LibraryModel("SensorDll.dll",
                     {"__Open", "__ChangeProtocol", "__SetUnitValue", "__GetWeightEx", "__Close"}) {
  }
  BD call(const LibraryFunctions& f) const override {
    auto s = gfunc::CurPrintParams.Load();
    Arg16 port(trimBlanks(s->weight_com_port)), baud(trimBlanks(s->weight_com_bond)), unit("0397");
    (void)f.Get<Open_fn>("__Open")(port.bytes, baud.bytes);
    (void)f.Get<ChangeProtocol_fn>("__ChangeProtocol")(1);
    (void)f.Get<SetUnitValue_fn>("__SetUnitValue")(0, unit.bytes);
    uint8_t buf[16] = {};
    (void)f.Get<GetWeightEx_fn>("__GetWeightEx")(buf);
    std::string text(reinterpret_cast<char*>(buf), sizeof buf);
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at; (at = text.find(',', from)) != text.npos; from = at + 1)
      pieces.push_back(text.substr(from, at - from));
    pieces.push_back(text.substr(from));
    float w = pieces.size() >= 4 ? read(pieces[2]) : 0;
    (void)f.Get<Close_fn>("__Close")();
    return {w, "", false};
  }
};

// TLDFreshWay, TLDISMART, ZKYT, ZKYT_ACS_S313: 30 ms, then the read function into 32 bytes; the
// weight is the first 7 characters of bytes 1 to 30.
class Standard32 final : public LibraryModel {
 public:
  Standard32(const char* file, std::initializer_list<const char*> names, bool zero, bool tare)
      : LibraryModel(file, names), read_(*names.begin()), zero_(zero), tare_(tare) {}
  BD call(const LibraryFunctions& f) const override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint8_t buf[32] = {};
    if (f.Get<read_standard_fn>(read_)(buf) != kReadOk) return {0, kReadFailed, false};
    std::string text(reinterpret_cast<char*>(buf) + 1, 30);
    return {read(gfunc::Substring(text, 0, 7)), "", false};
  }
  bool ClearZero() const override {
    if (!zero_) return false;
    return run([](const LibraryFunctions& f) {
      (void)f.Get<send_zero_stdcall_fn>("send_zero_stdcall")();
    });
  }
  bool SetTare() const override {
    if (!tare_) return false;
    return run([](const LibraryFunctions& f) {
      uint8_t buf[32] = {};
      (void)f.Get<set_tare_bykey_stdcall_fn>("set_tare_bykey_stdcall")(buf);
    });
  }

 private:
  const char* read_;
  bool zero_, tare_;
};

const LibraryModel* find(std::string_view code) {
  static const Acs40dXb acs40;
  static const Bizer bizer;
  static const Digi5800 digi;
  static const Pbxos2x pbx;
  static const Standard32 freshWay("pos_ad_dll.dll", {"read_standard_stdcall", "send_zero_stdcall"},
                                   true, false);
  static const Standard32 ismart(
      "pos_ad_dll.dll", {"read_standard_stdcall", "send_zero_stdcall", "set_tare_bykey_stdcall"},
      true, true);
  static const Standard32 zkyt("pos_ad_dll_zkyt.dll", {"read_standard"}, false, false);
  static const Standard32 zkyt313("pos_ad_dll_zkyt313.dll", {"read_standard"}, false, false);
  if (code == "ACS_40D_XB") return &acs40;
  if (code == "BizerKH800" || code == "BizerXC100") return &bizer;
  if (code == "DIGI5800") return &digi;
  if (code == "PBXOS2X") return &pbx;
  if (code == "TLDFreshWay") return &freshWay;
  if (code == "TLDISMART") return &ismart;
  if (code == "ZKYT") return &zkyt;
  if (code == "ZKYT_ACS_S313") return &zkyt313;
  return nullptr;
}

}  // namespace

const BalanceFunc* LibraryAdapter(std::string_view code) { return find(code); }

bool LibraryClearZero(std::string_view code) {
  const LibraryModel* m = find(code);
  return m && m->ClearZero();
}

bool LibrarySetTare(std::string_view code) {
  const LibraryModel* m = find(code);
  return m && m->SetTare();
}

}  // namespace zavropos::balancefatory
