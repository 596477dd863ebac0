// The PC scales whose vendor library hands each reading to a handler of ours (VrelDJ_TSX4,
// VrelHX, VrelYJYPC), or answers in separate value buffers and addresses (VrelDJ_TSX3,
// VrelSTIPS, VrelRDAURORAS1, VrelRDY1PC, VrelEH150S, VrelYjyL1LJPC).
#include "zavropos/app/common/balancefatory/PCBalancefatory/callback_pc_adapters.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/balancefatory/vendor_abi.h"
#include "zavropos/app/common/balancefatory/vendor_lib.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::pcbalancefatory {

using balancefatory::BindLibrary;
using balancefatory::LibraryFunctions;
using model::VRELWeightData;

namespace {

float read(std::string_view s) { return gfunc::ToFloat32(gfunc::Loose(s)); }

// A text in a whole buffer ends at its first zero byte.
std::string bufferText(const uint8_t* b, size_t n) {
  return std::string(reinterpret_cast<const char*>(b),
                     strnlen(reinterpret_cast<const char*>(b), n));
}

struct Arg16 {
  explicit Arg16(const std::string& text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    std::string t = b == text.npos ? "" : text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
    std::memcpy(bytes, t.data(), std::min(t.size(), sizeof bytes));
  }
  char bytes[kScaleLibArg] = {};
};

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = s.find(',', from)) != s.npos; from = at + 1)
    out.push_back(s.substr(from, at - from));
  out.push_back(s.substr(from));
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

VRELWeightData& withTexts(VRELWeightData& r) {
  r.NetStr = gfunc::FloatText(r.Net);
  r.TraeStr = gfunc::FloatText(r.Trae);
  return r;
}

// The base of the family: binding with the Error line, and calls only after a good Init.
class LibraryPC : public PCBalanceFunc {
 public:
  LibraryPC(const char* file, std::vector<const char*> names) : file_(file), names_(names) {}

  bool InitDll() const {
    LibraryFunctions f = BindLibrary(file_, names_);
    if (!f.Ok) {
      if (f.Missing) {
        logger::Error("PC秤使用失败，文件%s 不存在", f.Path);
      } else {
        logger::Error("PC秤使用失败，文件%s 无法使用:%s", f.Path, f.Error);
      }
    }
    std::lock_guard lock(mu_);
    ready_ = f.Ok;
    return f.Ok;
  }
  bool Init() const override {
    if (!InitDll()) return false;
    call([this](const LibraryFunctions& f) { opening(f); });
    return true;
  }
  VRELWeightData GetPCScaleWeight() const override {
    VRELWeightData r;
    if (!call([&](const LibraryFunctions& f) { r = reading(f); })) {
      r.Msg = "读取数据失败！";
    }
    return r;
  }

 protected:
  virtual void opening(const LibraryFunctions& f) const = 0;
  virtual VRELWeightData reading(const LibraryFunctions& f) const = 0;

  template <class Body>
  bool call(Body body) const {
    {
      std::lock_guard lock(mu_);
      if (!ready_) return false;
    }
    LibraryFunctions f = BindLibrary(file_, names_);
    if (!f.Ok) return false;
    std::lock_guard lock(*f.CallLock);
    body(f);
    return true;
  }
  void simpleCall(const char* name) const {
    if (!name) return;
    call([name](const LibraryFunctions& f) { (void)f.Get<void_fn>(name)(); });
  }

 private:
  const char* file_;
  std::vector<const char*> names_;
  mutable std::mutex mu_;
  mutable bool ready_ = false;
};

// ---- the callback adapters: one stored reading each, under its own lock ----

struct Stored {
  std::mutex mu;
  VRELWeightData reading;
};
Stored tsx4Stored, hxStored, yjyStored;

VRELWeightData fromStored(Stored& s) {
  std::lock_guard lock(s.mu);
  if (s.reading.Net == 0) {
    VRELWeightData f;
    f.Msg = "读取数据失败！";
    return f;
  }
  VRELWeightData r = s.reading;
  return withTexts(r);
}

void displaySensorInfo(float net, float tare, float, int32_t tareMode, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t, int32_t status) {
  std::lock_guard lock(tsx4Stored.mu);
  VRELWeightData& r = tsx4Stored.reading;
  r = {};
  r.IsWD = status & 1;
  r.Msg = (status & 2) ? "重量溢出" : !(status & 1) ? "重量不稳定" : "";
  r.Net = net;
  r.IsLW = net == 0;
  r.IsPZ = tareMode != 0;
  r.Trae = tareMode != 0 ? tare : 0;
  r.IsSuecess = true;
}

void weightManage(Stored& s, const char* text, int32_t len) {
  if (!text || len <= 0) return;
  std::string line(text, strnlen(text, static_cast<size_t>(len)));
  std::vector<std::string> f = split(line);
  if (line.empty() || f.size() < 7) return;
  std::lock_guard lock(s.mu);
  VRELWeightData& r = s.reading;
  std::string state = upper(f[1]);
  if (state == "F") {
    r.Msg = "重量溢出或没有开机归零！";
    return;
  }
  r.Msg.clear();
  if (state == "U") r.IsWD = false;
  if (state == "S") r.IsWD = true;
  std::string mode = upper(f[0]);
  if (mode == "N" || mode == "P" || mode == "T") {
    r.Net = read(f[4]);
    r.IsLW = !f[2].empty();
    r.IsPZ = mode != "N";
    r.Trae = mode != "N" ? read(f[5]) : 0;
  }
  r.IsSuecess = true;
}
void hxHandler(const char* text, int32_t len) { weightManage(hxStored, text, len); }
void yjyHandler(const char* text, int32_t len) { weightManage(yjyStored, text, len); }

class Tsx4 final : public LibraryPC {
 public:
  Tsx4()
      : LibraryPC("DJ_TSX4_SensorDll.dll", {"__Open", "__Zero", "__Tare", "AclasDevice_OpenDrawer",
                                            "__ChangeProtocol", "__SetCallBackFunc"}) {}
  void opening(const LibraryFunctions& f) const override {
    std::string baud = gfunc::CurPrintParams.Load()->weight_com_bond;
    if (baud.empty()) baud = "1200";
    (void)f.Get<SetCallBackFunc_fn>("__SetCallBackFunc")(Arg16("SENSORINFO").bytes,
                                                         &displaySensorInfo);
    (void)f.Get<OpenText_fn>("__Open")(Arg16("COM1").bytes, Arg16(baud).bytes);
    (void)f.Get<ChangeProtocol_fn>("__ChangeProtocol")(3);
  }
  VRELWeightData GetPCScaleWeight() const override {
    VRELWeightData r;
    if (!call([&](const LibraryFunctions&) { r = fromStored(tsx4Stored); }))
      r.Msg = "读取数据失败！";
    return r;
  }
  VRELWeightData reading(const LibraryFunctions&) const override { return fromStored(tsx4Stored); }
  // The library's own four-digit command code, the same for zero and tare.
  void SetZero() const override {
    call([](const LibraryFunctions& f) { (void)f.Get<Command_fn>("__Zero")(Arg16("0000").bytes); });
  }
  void SetTare() const override {
    call([](const LibraryFunctions& f) { (void)f.Get<Command_fn>("__Tare")(Arg16("0000").bytes); });
  }
  void OpenCashBox() const override {
    call([](const LibraryFunctions& f) { (void)f.Get<int_fn>("AclasDevice_OpenDrawer")(1); });
  }
};

class Hx final : public LibraryPC {
 public:
  Hx(const char* file, Stored& stored, WeightManage_fn handler)
      : LibraryPC(file,
                  {"OPO_Open", "OPO_Zero", "OPO_Tare", "OPO_SetAutoMode", "OPO_SetModuleCallBack"}),
        stored_(stored),
        handler_(handler) {}
  void opening(const LibraryFunctions& f) const override {
    (void)f.Get<SetModuleCallBack_fn>("OPO_SetModuleCallBack")(handler_);
    (void)f.Get<text_fn>("OPO_Open")(Arg16("COM2").bytes);
    (void)f.Get<int_fn>("OPO_SetAutoMode")(3);
  }
  VRELWeightData reading(const LibraryFunctions&) const override { return fromStored(stored_); }
  void SetZero() const override { simpleCall("OPO_Zero"); }
  void SetTare() const override { simpleCall("OPO_Tare"); }

 private:
  Stored& stored_;
  WeightManage_fn handler_;
};

// ---- the value-buffer adapters ----

class Tsx3 final : public LibraryPC {
 public:
  Tsx3() : LibraryPC("AcsTSX3.dll", {"OpenScale", "SetZero", "SetTare", "GetData"}) {}
  void opening(const LibraryFunctions& f) const override {
    uint8_t buf[32] = {};
    (void)f.Get<buffer_fn>("OpenScale")(buf);
  }
  VRELWeightData reading(const LibraryFunctions& f) const override {
    uint8_t net[32] = {}, tare[32] = {};
    (void)f.Get<buffers2_fn>("GetData")(net, tare);
    VRELWeightData r;
    r.Net = read(bufferText(net, 32)) / 1000;
    r.Trae = read(bufferText(tare, 32)) / 1000;
    r.IsSuecess = true;
    return r;
  }
  void SetZero() const override { simpleCall("SetZero"); }
  void SetTare() const override { simpleCall("SetTare"); }
};

class Stips final : public LibraryPC {
 public:
  Stips() : LibraryPC("ST_I_PS.dll", {"openport", "setzero", "settare", "read_standard_C"}) {}
  void opening(const LibraryFunctions& f) const override { (void)f.Get<void_fn>("openport")(); }
  VRELWeightData reading(const LibraryFunctions& f) const override {
    uint8_t net[32] = {}, tare[32] = {};
    int32_t bits = f.Get<buffers2_fn>("read_standard_C")(net, tare);
    float scale = (bits >> 6) & 1 ? 1000.0f : 100.0f;
    VRELWeightData r;
    r.Net = read(bufferText(net, 32)) / scale;
    r.Trae = read(bufferText(tare, 32)) / scale;
    if ((bits >> 2) & 1) r.Net = -r.Net;
    if ((bits >> 1) & 1) r.Trae = -r.Trae;
    r.IsWD = bits & 1;
    r.IsLW = (bits >> 4) & 1;
    r.IsPZ = (bits >> 5) & 1;
    r.IsSuecess = true;
    return withTexts(r);
  }
  void SetZero() const override { simpleCall("setzero"); }
  void SetTare() const override { simpleCall("settare"); }
};

// Kilograms with exactly the gram digits of a whole number of grams.
float gramsToKg(float grams, bool negate) {
  long whole = static_cast<long>(grams);  // toward zero
  long kg = std::labs(whole / 1000), rest = std::labs(whole % 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%ld.%03ld", negate ? kg : whole / 1000, rest);
  float v = read(text);
  return negate && grams < 0 ? -v : v;
}

class PcBox final : public LibraryPC {
 public:
  PcBox()
      : LibraryPC("pcboxdllv1.dll",
                  {"pcbox_OpenComm", "pcbox_zero", "pcbox_tare", "pcbox_GetWeight"}) {}
  void opening(const LibraryFunctions& f) const override {
    (void)f.Get<int2_fn>("pcbox_OpenComm")(4, 19200);
  }
  VRELWeightData reading(const LibraryFunctions& f) const override {
    uint8_t b[5][32] = {};
    int32_t ret = f.Get<buffers5_fn>("pcbox_GetWeight")(b[0], b[1], b[2], b[3], b[4]);
    if (ret != 1 && ret != 3) return {};
    VRELWeightData r;
    float a = read(bufferText(b[0], 32)), t = read(bufferText(b[1], 32));
    r.IsWD = read(bufferText(b[2], 32)) > 0;
    r.IsLW = read(bufferText(b[3], 32)) > 0;
    r.IsPZ = read(bufferText(b[4], 32)) > 0;
    if (ret == 3) {
      r.IsOverLoad = true;
    } else {
      r.Net = gramsToKg(a, true);
    }
    r.Trae = gramsToKg(t, false);
    r.IsSuecess = true;
    return withTexts(r);
  }
  void SetZero() const override { simpleCall("pcbox_zero"); }
  void SetTare() const override { simpleCall("pcbox_tare"); }
};

class Eh150s final : public LibraryPC {
 public:
  Eh150s()
      : LibraryPC("EHEScale.dll", {"etsa_get_flag_and_weight", "etsa_zero", "etsa_tare",
                                   "etsa_init_normal", "etsa_get_tare", "etsa_get_flags"}) {}
  void opening(const LibraryFunctions& f) const override {
    (void)f.Get<text_fn>("etsa_init_normal")(Arg16("COM1").bytes);
  }
  VRELWeightData reading(const LibraryFunctions& f) const override {
    auto value = [&](const char* name) {
      const int32_t* p = f.Get<value_fn>(name)();
      return p ? *p : 0;
    };
    int32_t v = value("etsa_get_flag_and_weight");
    int32_t t = value("etsa_get_tare");
    int32_t flags = value("etsa_get_flags");
    VRELWeightData r;
    if (v > 0) {
      r.IsSuecess = true;
      r.Net = static_cast<float>(v & 0xFFFFFF) / 1000;
    }
    if (t > 0) {
      r.Trae = static_cast<float>(t) / 1000;
      r.IsPZ = true;
    }
    r.IsWD = (flags >> 1) & 1;
    if ((flags >> 5) & 1) {
      r.Msg = "当前的重量为负值";
    } else if ((flags >> 4) & 1) {
      r.Msg = "当前处于去皮模式";
    } else if ((flags >> 3) & 1) {
      r.Msg = "当前重量为零";
    } else if ((flags >> 1) & 1) {
      r.Msg = "重量稳定";
    } else if (flags & 1) {
      r.Msg = "重量溢出或开机未归零";
    }
    return withTexts(r);
  }
  void SetZero() const override { simpleCall("etsa_zero"); }
  void SetTare() const override { simpleCall("etsa_tare"); }
};

class YjyL1 final : public LibraryPC {
 public:
  YjyL1() : LibraryPC("ScalesSDK.dll", {"OPO_Open", "OPO_Zero", "OPO_Tare", "OPO_GetResult"}) {}
  void opening(const LibraryFunctions& f) const override {
    (void)f.Get<text_fn>("OPO_Open")(Arg16("COM2:9600").bytes);
  }
  VRELWeightData reading(const LibraryFunctions& f) const override {
    uint8_t buf[32] = {};
    int32_t ret = f.Get<buffer_fn>("OPO_GetResult")(buf);
    VRELWeightData r;
    r.IsSuecess = true;
    if (ret != 1) return withTexts(r);
    std::vector<std::string> fl = split(bufferText(buf, 32));
    if (fl.size() != 7) return withTexts(r);
    r.IsPZ = fl[0] == "T";
    if (fl[1] == "S") {
      r.IsWD = true;
      r.Msg = "重量稳定";
    } else if (fl[1] == "F") {
      r.Msg = "重量溢出或没有开机归零";
    } else if (fl[1] == "U") {
      r.Msg = "重量不稳定";
    }
    r.IsLW = fl[2] == "->0<-";
    r.Net = read(fl[4]);
    r.Trae = read(fl[5]);
    return withTexts(r);
  }
  void SetZero() const override { simpleCall("OPO_Zero"); }
  void SetTare() const override { simpleCall("OPO_Tare"); }
};

}  // namespace

const PCBalanceFunc* CallbackPCAdapter(std::string_view adapter) {
  // One shared instance per adapter, each with its own slots (RDAURORAS1 and RDY1PC too).
  static const Tsx4 tsx4;
  static const Hx hx("ScalesSDK.dll", hxStored, &hxHandler);
  static const Hx yjy("YJYScalesSDK.dll", yjyStored, &yjyHandler);
  static const Tsx3 tsx3;
  static const Stips stips;
  static const PcBox aurora, y1;
  static const Eh150s eh;
  static const YjyL1 yjyL1;
  if (adapter == "VrelDJ_TSX4") return &tsx4;
  if (adapter == "VrelHX") return &hx;
  if (adapter == "VrelYJYPC") return &yjy;
  if (adapter == "VrelDJ_TSX3") return &tsx3;
  if (adapter == "VrelSTIPS") return &stips;
  if (adapter == "VrelRDAURORAS1") return &aurora;
  if (adapter == "VrelRDY1PC") return &y1;
  if (adapter == "VrelEH150S") return &eh;
  if (adapter == "VrelYjyL1LJPC") return &yjyL1;
  return nullptr;
}

}  // namespace zavropos::pcbalancefatory
