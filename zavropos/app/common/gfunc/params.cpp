// The parameter caches, their lookups and the conversions of parameter texts that the two
// loaders share.
#include "zavropos/app/common/gfunc/params.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::gfunc {
namespace {

using paramload::LowerId;
using paramload::Param;

// Serialises the read-modify-write of the till-parameter cache; readers never take it.
std::mutex posParamsWriteMutex;

Param find(const gvar::ParamTable& table, std::string_view key) {
  auto it = table.find(std::string(key));
  if (it == table.end()) return std::nullopt;
  return it->second.SysVarValue;
}

// Till first, then system; both under the lower-cased id.
Param findBoth(const gvar::ParamTable& pos, const gvar::ParamTable& sys, std::string_view id) {
  std::string lower = LowerId(id);
  if (Param v = find(pos, lower)) return v;
  return find(sys, lower);
}

void putLowered(gvar::ParamTable& table, const model::TSysSystem& row, bool keepPresent) {
  std::string id = LowerId(row.SysVarId);
  if (keepPresent && table.count(id)) return;
  model::TSysSystem stored = row;
  stored.SysVarId = id;
  table[id] = std::move(stored);
}

}  // namespace

std::optional<std::string> FindPosParam(std::string_view id) {
  return find(*gvar::PosParams.Load(), LowerId(id));
}

std::optional<std::string> FindSysParam(std::string_view id) {
  return find(*gvar::SysParams.Load(), id);
}

bool GetSystemBool(std::string_view id, std::string_view expected) {
  Param v = findBoth(*gvar::PosParams.Load(), *gvar::SysParams.Load(), id);
  return v && *v == expected;
}

void StorePosParams(const std::vector<model::TSysSystem>& rows, bool keepPresent) {
  std::lock_guard lock(posParamsWriteMutex);
  gvar::ParamTable next = *gvar::PosParams.Load();
  for (const auto& row : rows) putLowered(next, row, keepPresent);
  gvar::PosParams.Store(std::move(next));
}

void ReplacePosParams(const std::vector<model::TSysSystem>& rows) {
  std::lock_guard lock(posParamsWriteMutex);
  gvar::ParamTable next;
  next.reserve(std::max<size_t>(rows.size(), 100));
  for (const auto& row : rows) putLowered(next, row, false);
  gvar::PosParams.Store(std::move(next));
}

void StoreSysParams(const std::vector<model::TSysSystem>& rows) {
  std::lock_guard lock(SaleParamsLock);
  gvar::ParamTable next = *gvar::SysParams.Load();
  for (const auto& row : rows) next[row.SysVarId] = row;
  gvar::SysParams.Store(std::move(next));
}

model::ResultData InitSysParams(const std::string& askTrainingDate) {
  {
    std::lock_guard lock(SaleParamsLock);
    LoadSaleParams(askTrainingDate);
  }
  {
    std::lock_guard lock(PrintParamsLock);
    LoadPrintParams();
  }
  return model::ResultData::Ok();
}

namespace paramload {

ParamSource ParamSource::Current() {
  ParamSource src;
  src.pos = gvar::PosParams.Load();
  src.sys = gvar::SysParams.Load();
  src.branchNo = gvar::CurBranchNo.Get();
  src.productId = gvar::CurProductID.Get();
  src.tenantName = gvar::CurTenantName.Get();
  src.cloud = gvar::CurProductType.Get() == "3";
  src.online = gvar::IsOnline.load();
  if (auto local = config::LocalConfig()) {
    src.vipTest = local->GetString("viptest") == "1";
    src.wxTest = local->GetString("wxtest") == "1";
  }
  src.now = os::Now();
  return src;
}

Param ParamSource::Till(std::string_view key) const { return find(*pos, LowerId(key)); }
Param ParamSource::System(std::string_view key) const { return find(*sys, key); }
Param ParamSource::Both(std::string_view key) const { return findBoth(*pos, *sys, key); }

Param ParamSource::Lookup(Cache cache, std::string_view key) const {
  switch (cache) {
    case Cache::Till:
      return Till(key);
    case Cache::System:
      return System(key);
    case Cache::Both:
      return Both(key);
  }
  return std::nullopt;
}

std::string LowerId(std::string_view id) {
  std::string out(id);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ConvFlag(const Param& v) { return v && *v == "1"; }
bool ConvFlagOnWhenAbsent(const Param& v) { return !v || *v == "1"; }
bool ConvFlagKept(const Param& v, bool previous) { return v ? *v == "1" : previous; }
bool ConvIs(const Param& v, std::string_view code) { return v && *v == code; }

std::string ConvText(const Param& v, const std::string& previous) { return v ? *v : previous; }
std::string ConvTextOr(const Param& v, std::string_view d) {
  return v && !v->empty() ? *v : std::string(d);
}
std::string ConvTextAbsentGives(const Param& v, std::string_view d) {
  return v ? *v : std::string(d);
}

namespace {

template <class Int>
std::optional<Int> readInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  // Accumulate towards the sign so the most negative value is reachable; saturate on overflow.
  Int value = 0;
  bool saturated = false;
  constexpr Int kMax = std::numeric_limits<Int>::max();
  constexpr Int kMin = std::numeric_limits<Int>::min();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (saturated) continue;
    Int digit = c - '0';
    if (negative) {
      if (value < (kMin + digit) / 10) {
        value = kMin;
        saturated = true;
      } else {
        value = value * 10 - digit;
      }
    } else {
      if (value > (kMax - digit) / 10) {
        value = kMax;
        saturated = true;
      } else {
        value = value * 10 + digit;
      }
    }
  }
  return value;
}

// The grammar of a decimal number: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits].
// Returns the text without a leading "+" (which from_chars does not take), or nullopt.
std::optional<std::string_view> decimalText(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t whole = digits();
  size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole + fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  if (text[0] == '+') text.remove_prefix(1);
  return text;
}

std::optional<double> readDouble(std::string_view text) {
  auto body = decimalText(text);
  if (!body) return std::nullopt;
  double d = 0;
  auto [end, ec] = std::from_chars(body->data(), body->data() + body->size(), d);
  if (ec != std::errc() || end != body->data() + body->size()) return std::nullopt;
  return d;
}

}  // namespace

std::optional<int32_t> ReadInt32(std::string_view text) { return readInteger<int32_t>(text); }
std::optional<int64_t> ReadInt64(std::string_view text) { return readInteger<int64_t>(text); }

std::optional<float> ReadFloat32(std::string_view text) {
  auto body = decimalText(text);
  if (!body) return std::nullopt;
  float f = 0;
  auto [end, ec] = std::from_chars(body->data(), body->data() + body->size(), f);
  if (ec == std::errc() && end == body->data() + body->size()) return f;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of the float's range: too small reads as the nearest float (zero), too large is refused.
  auto d = readDouble(text);
  if (!d || std::fabs(*d) > FLT_MAX) return std::nullopt;
  return static_cast<float>(*d);
}

bool NumberEquals(std::string_view text, double value) {
  auto d = readDouble(text);
  return d && *d == value;
}

std::optional<os::TimePoint> ReadDateTime(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto num = [&](size_t pos, size_t len) {
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  int year = num(0, 4), month = num(5, 2), day = num(8, 2);
  int hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int monthDays = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > monthDays || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return os::FromLocal(year, month, day, hour, minute, second);
}

int ConvIntOr(const Param& v, int d) {
  if (!v || v->empty()) return d;
  return ReadInt32(*v).value_or(0);
}

int ConvIntAbsentGives(const Param& v, int d) {
  if (!v) return d;
  return ReadInt32(*v).value_or(0);
}

float ConvFloatOr(const Param& v, float d) {
  if (!v) return d;
  return ReadFloat32(*v).value_or(d);
}

float ConvFloatOrKept(const Param& v, float previous, float d) {
  if (!v) return previous;
  return ReadFloat32(*v).value_or(d);
}

std::vector<std::string> SplitParam(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

namespace detail {
int fallbackInt(std::string_view text) { return ReadInt32(text).value_or(0); }
float fallbackFloat(std::string_view text) { return ReadFloat32(text).value_or(0); }
}  // namespace detail

}  // namespace paramload
}  // namespace zavropos::gfunc
