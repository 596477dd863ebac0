// Texts of setting values and of the data-table words, so the parameter tests compare tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "zavropos/app/common/gfunc/params_rows.h"

namespace zavropos::gfunc {

inline std::string Show(bool b) { return b ? "on" : "off"; }
inline std::string Show(int n) { return std::to_string(n); }
inline std::string Show(int64_t n) { return std::to_string(n); }
inline std::string Show(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  return buf;
}
inline std::string Show(const std::string& s) { return s; }

// The value of the row's setting in `s` as text; "" for a row that names no member.
template <class S>
std::string ShowSetting(const S& s, const paramload::Setting<S>& setting) {
  return std::visit(
      [&](auto member) -> std::string {
        if constexpr (std::is_same_v<decltype(member), std::monostate>)
          return "";
        else
          return Show(s.*member);
      },
      setting);
}

inline std::string CacheWord(paramload::Cache c) {
  using paramload::Cache;
  switch (c) {
    case Cache::Till:
      return "till";
    case Cache::System:
      return "system";
    case Cache::Both:
      return "both";
  }
  return "?";
}

inline std::string ConvWord(paramload::Conv c) {
  using paramload::Conv;
  switch (c) {
    case Conv::Flag:
      return "flag";
    case Conv::FlagOnWhenAbsent:
      return "flag, on when absent";
    case Conv::FlagKept:
      return "flag, kept when absent";
    case Conv::Is:
      return "value is";
    case Conv::IsNot:
      return "on unless value is";
    case Conv::AlwaysOn:
      return "always on";
    case Conv::AlwaysOff:
      return "always off";
    case Conv::Text:
      return "text";
    case Conv::TextOr:
      return "text or d";
    case Conv::TextAbsentGives:
      return "text; absent gives";
    case Conv::TextAbsentGivesBranchNo:
      return "text; absent gives CurBranchNo";
    case Conv::TextEmptyGives:
      return "text; empty gives";
    case Conv::IntOr:
      return "integer or d";
    case Conv::IntAbsentGives:
      return "integer; absent gives";
    case Conv::FloatOr:
      return "number or d";
    case Conv::FloatOrKept:
      return "number; absent unchanged";
    case Conv::Rule:
      return "rule";
  }
  return "?";
}

// Checks every plain row of a loader's table against the live caches: a value that the row's
// conversion turns into something other than its absent result is put under the row's key in its
// own cache (the setting changes) and in the other cache (it does not). `load` starts from the
// program-start settings with the given till and system parameters.
template <class S>
void CheckRowsReadTheirOwnKeyAndCache(
    std::span<const paramload::ParamRow<S>> rows,
    const std::function<S(const std::map<std::string, std::string>& till,
                          const std::map<std::string, std::string>& sys)>& load) {
  using paramload::Cache;
  using paramload::Conv;
  const S base = load({}, {});
  int checked = 0;
  for (const auto& row : rows) {
    std::optional<std::string> probe;
    std::string want;
    switch (row.conv) {
      case Conv::Flag:
      case Conv::FlagKept:
        probe = "1";
        want = "on";
        break;
      case Conv::FlagOnWhenAbsent:
        probe = "0";
        want = "off";
        break;
      case Conv::Is:
        probe = std::string(row.fallback);
        want = "on";
        break;
      case Conv::IsNot:
        probe = std::string(row.fallback);
        want = "off";
        break;
      case Conv::Text:
      case Conv::TextOr:
      case Conv::TextAbsentGives:
      case Conv::TextAbsentGivesBranchNo:
      case Conv::TextEmptyGives:
        probe = "probe";
        want = "probe";
        break;
      case Conv::IntOr:
      case Conv::IntAbsentGives:
        probe = "7";
        want = "7";
        break;
      case Conv::FloatOr:
      case Conv::FloatOrKept:
        probe = "7.5";
        want = "7.5";
        break;
      default:
        break;
    }
    if (!probe) continue;
    ++checked;
    std::string key(row.key);
    std::string lower = paramload::LowerId(key);
    std::string before = ShowSetting(base, row.setting);
    ASSERT_NE(before, want) << key << ": the probe must change the setting";
    auto expectAfter = [&](const std::map<std::string, std::string>& till,
                           const std::map<std::string, std::string>& sys, const std::string& w,
                           const char* how) {
      EXPECT_EQ(ShowSetting(load(till, sys), row.setting), w)
          << key << " (" << row.name << "), " << how;
    };
    switch (row.cache) {
      case Cache::Till:
        expectAfter({{key, *probe}}, {}, want, "in the till cache");
        expectAfter({}, {{key, *probe}, {lower, *probe}}, before, "in the system cache");
        break;
      case Cache::System:
        expectAfter({}, {{key, *probe}}, want, "in the system cache");
        expectAfter({{key, *probe}}, {}, before, "in the till cache");
        if (lower != key)
          expectAfter({}, {{lower, *probe}}, before, "lower-cased in the system cache");
        break;
      case Cache::Both:
        expectAfter({{key, *probe}}, {}, want, "in the till cache");
        expectAfter({}, {{lower, *probe}}, want, "lower-cased in the system cache");
        if (lower != key)
          expectAfter({}, {{key, *probe}}, before, "with capitals in the system cache");
        break;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace zavropos::gfunc
