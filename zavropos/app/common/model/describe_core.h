// Record descriptors (the declarations behind describe.h): every record type declares its fields
// once (name, member, column, column declaration, JSON key, flags). SQL statements, JSON and the
// log printer are all derived from that one list, so the table, the JSON form and the code cannot
// drift apart.
//
//   struct TExampleRow { std::string BranchNo; float SalePrice = 0; std::string Memo; };
//   template <> struct Describe<TExampleRow> {
//     static constexpr std::string_view table = "t_example_row";   // "" for a non-table record
//     static constexpr auto fields = Fields(
//         Field{"BranchNo", &TExampleRow::BranchNo, "branch_no",
//               "varchar(6) not null collate nocase", "branch_no", Key},
//         Field{"SalePrice", &TExampleRow::SalePrice, "sale_price", "numeric(16,4)", "sale_price"},
//         Field{"Memo", &TExampleRow::Memo, "", "", "memo"});        // JSON only
//   };
//
// A field with an empty column is not stored; one with an empty JSON key is not in JSON. A member
// that is itself a described record with the flag Embed has its fields spliced in at that place
// (both in SQL and in JSON), as the stored sale line is inside the bill line.
#pragma once

// The declarations only; include describe.h, which adds the log printer.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zavropos::model {

enum FieldFlags : unsigned {
  None = 0,
  Key = 1u << 0,         // part of the primary key (upserts conflict on these)
  AutoInc = 1u << 1,     // integer primary key assigned by SQLite; omitted on insert when 0
  ReadOnly = 1u << 2,    // read from the table, never written by insert or upsert
  Secret = 1u << 3,      // masked by the record printer, never logged
  Embed = 1u << 4,       // a described record whose fields are spliced in here
  AddedLater = 1u << 5,  // stored, but left out of the creation statement: an upgrade adds it
};

template <class R, class M>
struct Field {
  std::string_view name;    // the field's name in code (and in the log printer)
  M R::*member;             // the member it reads and writes
  std::string_view column;  // column name, "" when not stored
  std::string_view decl;    // column declaration as the table gives it (type and constraints)
  std::string_view json;    // JSON key, "" when not in JSON
  unsigned flags = None;
};

template <class R, class M>
Field(std::string_view, M R::*, std::string_view, std::string_view, std::string_view)
    -> Field<R, M>;
template <class R, class M>
Field(std::string_view, M R::*, std::string_view, std::string_view, std::string_view, unsigned)
    -> Field<R, M>;

// An entry of `fields` for a column that the creation statement lists but no member maps (the
// row number of t_rm_payflow). Only the creation statement sees it.
struct Column {
  std::string_view column;
  std::string_view decl;
};

// An entry of `fields` for a record that derives from the described record B: B's fields are
// spliced in at that place, as if they were the record's own. `name` is what the log printer
// writes for the group ("TRmSaleflow").
template <class B>
struct Inherit {
  std::string_view name;
};

// One entry of an optional `static constexpr std::array indexes{Index{...}, ...}`: an index made
// with the table by "CREATE INDEX IF NOT EXISTS name ON table (columns)".
struct Index {
  std::string_view name;
  std::string_view columns;  // "item_no, com_flag"
};

namespace fields_detail {
template <std::size_t I, class T>
struct Leaf {
  T value;
};
template <class Seq, class... T>
struct Leaves;
template <std::size_t... I, class... T>
struct Leaves<std::index_sequence<I...>, T...> : Leaf<I, T>... {};
template <std::size_t I, class T>
constexpr const T& leaf(const Leaf<I, T>& l) {
  return l.value;
}
}  // namespace fields_detail

// The entries of a descriptor: `static constexpr auto fields = Fields(Field{...}, ...);`. A plain
// aggregate, so a list of a hundred fields costs the compiler next to nothing (std::make_tuple
// works as well, at several seconds per translation unit for all the tables).
template <class... T>
struct FieldList : fields_detail::Leaves<std::index_sequence_for<T...>, T...> {
  static constexpr std::size_t size = sizeof...(T);
};

namespace fields_detail {
template <std::size_t... I, class... T>
constexpr FieldList<T...> make(std::index_sequence<I...>, T... entries) {
  return FieldList<T...>{{Leaf<I, T>{entries}...}};
}
}  // namespace fields_detail

template <class... T>
constexpr FieldList<T...> Fields(T... entries) {
  return fields_detail::make(std::index_sequence_for<T...>{}, entries...);
}

template <class L>
struct EntryListSize : std::tuple_size<L> {};
template <class... T>
struct EntryListSize<FieldList<T...>> : std::integral_constant<std::size_t, sizeof...(T)> {};

// The number of entries of a descriptor's list, and entry I (a FieldList or a std::tuple).
template <class L>
inline constexpr std::size_t ListSize = EntryListSize<std::remove_cvref_t<L>>::value;

template <std::size_t I, class... T>
constexpr const auto& EntryAt(const FieldList<T...>& list) {
  return fields_detail::leaf<I>(list);
}
template <std::size_t I, class... T>
constexpr const auto& EntryAt(const std::tuple<T...>& list) {
  return std::get<I>(list);
}

// Calls fn(entry) for each entry in order.
template <class L, class F>
constexpr void ForEachEntry(const L& list, F&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { (fn(EntryAt<I>(list)), ...); }
  (std::make_index_sequence<ListSize<L>>{});
}

// Specialised once per record type with `table` and `fields` (and, for a table whose key is a
// named constraint or has extra clauses, an optional `static constexpr std::string_view
// constraints` holding the text after the column list, such as
// "constraint pk_t_sys_system primary key (sys_var_id)"; and optionally `indexes`).
template <class R>
struct Describe;

template <class R>
concept Described = requires {
  Describe<R>::fields;
};

}  // namespace zavropos::model
