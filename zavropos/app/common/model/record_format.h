// The log printer of described records: "%v" writes a record as {value value ...}, "%+v" as
// {Name:value Name:value ...}; nested records the same way, lists as [a b], maps as map[k:v],
// texts as they are. Secret fields (passwords, keys) are always written as "******".
// Found by the logger through ADL, so `logger::Error("%+v", line)` just works.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zavropos/app/common/model/fields.h"
#include "zavropos/app/common/model/uuid.h"
#include "zavropos/app/common/model/value_text.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::model {

inline constexpr std::string_view kSecretMask = "******";

namespace print_detail {

template <class T>
void value(std::string& out, const T& v, const logger::FormatOptions& opts);

void fieldStart(std::string& out, std::string_view name, bool names, bool& first);

template <class R, class Obj>
void fields(std::string& out, const Obj& r, const logger::FormatOptions& opts, bool& first);

template <class R, std::size_t I, class Obj>
void entry(std::string& out, const Obj& r, const logger::FormatOptions& opts, bool& first) {
  constexpr const auto& e = EntryAt<I>(Describe<R>::fields);
  using E = std::remove_cvref_t<decltype(e)>;
  if constexpr (InheritBase<E>::value) {
    using B = typename InheritBase<E>::type;
    fieldStart(out, e.name, opts.plus, first);
    out += '{';
    bool inner = true;
    fields<B>(out, static_cast<const B&>(r), opts, inner);
    out += '}';
  } else if constexpr (IsFieldEntry<E>::value) {
    fieldStart(out, e.name, opts.plus, first);
    if constexpr ((e.flags & Secret) != 0) {
      out += kSecretMask;
    } else {
      value(out, r.*(e.member), opts);
    }
  }
}

template <class R, class Obj, std::size_t... I>
void entries(std::string& out, const Obj& r, const logger::FormatOptions& opts, bool& first,
             std::index_sequence<I...>) {
  (entry<R, I>(out, r, opts, first), ...);
}

template <class R, class Obj>
void fields(std::string& out, const Obj& r, const logger::FormatOptions& opts, bool& first) {
  entries<R>(out, r, opts, first, std::make_index_sequence<EntryCount<R>>{});
}

// The scalar kinds, out of line so a record's printer stays one call per field.
void scalar(std::string& out, const std::string& v);
void scalar(std::string& out, bool v);
void scalar(std::string& out, int32_t v);
void scalar(std::string& out, int64_t v);
void scalar(std::string& out, float v);
void scalar(std::string& out, double v);
void scalar(std::string& out, TimePoint v);
void scalar(std::string& out, const Uuid& v);
void scalar(std::string& out, const nlohmann::ordered_json& v);

template <class T>
void value(std::string& out, const T& v, const logger::FormatOptions& opts) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                std::is_same_v<T, float> || std::is_same_v<T, double> ||
                std::is_same_v<T, TimePoint> || std::is_same_v<T, Uuid> ||
                std::is_same_v<T, nlohmann::ordered_json>) {
    scalar(out, v);
  } else if constexpr (IsOptional<T>) {
    if (v) {
      value(out, *v, opts);
    } else {
      out += "<nil>";
    }
  } else if constexpr (IsVector<T>) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ' ';
      value(out, v[i], opts);
    }
    out += ']';
  } else if constexpr (IsTextMap<T>) {
    out += "map[";
    bool firstKey = true;
    for (const auto& [k, e] : v) {
      if (!firstKey) out += ' ';
      firstKey = false;
      out += k;
      out += ':';
      value(out, e, opts);
    }
    out += ']';
  } else if constexpr (Described<T>) {
    out += '{';
    bool first = true;
    fields<T>(out, v, opts, first);
    out += '}';
  } else {
    static_assert(sizeof(T) == 0, "no log form for this member type");
  }
}

// Writes " Name:" (or " " without names) before a field; nothing before the first.
void fieldStart(std::string& out, std::string_view name, bool names, bool& first);

}  // namespace print_detail

// The logger's hook for described records (see the file comment).
template <Described R>
void FormatValue(std::string& out, const R& r, const logger::FormatOptions& opts) {
  print_detail::value(out, r, opts);
}

}  // namespace zavropos::model
