// Values that cross the SQL boundary: a column value as SQLite delivers it, a result row, and the
// bound parameters of a statement (positional, or named as ":name", "@name" or "$name").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zavropos/app/common/model/value_text.h"

namespace zavropos::db {

using Blob = std::vector<uint8_t>;

// NULL, an integer, a real, a text or a blob: SQLite's storage classes.
using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;

// One result row: column name to value.
using Row = std::map<std::string, Value>;

// One bound parameter. Outside input always travels as one of these, never inside the SQL text.
struct Arg {
  std::string name;  // empty: the next positional parameter
  Value value;

  Arg(std::nullptr_t) {}                      // NOLINT: NULL
  Arg(bool v) : value(int64_t{v ? 1 : 0}) {}  // NOLINT
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Arg(I v)
      : value(static_cast<int64_t>(v)) {}  // NOLINT
  // A float is bound as its shortest decimal, the value the cashier saw.
  Arg(float v) : value(model::FloatAsDecimal(v)) {}   // NOLINT
  // A double as the decimal it stands for (a float widened into it as the float's decimal).
  Arg(double v) : value(model::FloatAsDecimal(v)) {}  // NOLINT
  Arg(const char* v) : value(std::string(v)) {}       // NOLINT
  Arg(std::string v) : value(std::move(v)) {}         // NOLINT
  Arg(std::string_view v) : value(std::string(v)) {}  // NOLINT
  Arg(Blob v) : value(std::move(v)) {}                // NOLINT
  Arg(Value v) : value(std::move(v)) {}               // NOLINT
};

// A named parameter: Named("branch", no) binds ":branch", "@branch" or "$branch", whichever the
// statement uses (or the name as given when it carries its own prefix).
inline Arg Named(std::string name, Arg value) {
  value.name = std::move(name);
  return value;
}

using Args = std::vector<Arg>;

// The value as text (integers and reals in their shortest form), "" for NULL.
std::string ValueText(const Value& v);

}  // namespace zavropos::db
