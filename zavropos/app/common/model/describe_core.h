// Record descriptors (the declarations behind describe.h): every record type declares its fields once (name, member, column, column
// declaration, JSON key, flags). SQL statements, JSON and the log printer are all derived from
// that one list, so the table, the JSON form and the code cannot drift apart.
//
//   struct TExampleRow { std::string BranchNo; float SalePrice = 0; std::string Memo; };
//   template <> struct Describe<TExampleRow> {
//     static constexpr std::string_view table = "t_example_row";   // "" for a non-table record
//     static constexpr auto fields = std::make_tuple(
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

#include <cstdint>
#include <string_view>
#include <tuple>

namespace zavropos::model {

enum FieldFlags : unsigned {
  None = 0,
  Key = 1u << 0,       // part of the primary key (upserts conflict on these)
  AutoInc = 1u << 1,   // integer primary key assigned by SQLite; omitted on insert when 0
  ReadOnly = 1u << 2,  // read from the table, never written by insert or upsert
  Secret = 1u << 3,    // masked by the record printer, never logged
  Embed = 1u << 4,     // a described record whose fields are spliced in here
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

// Specialised once per record type with `table` and `fields` (and, for a table whose key is a
// named constraint or has extra clauses, an optional `static constexpr std::string_view
// constraints` holding the text after the column list, such as
// "constraint pk_t_sys_system primary key (sys_var_id)"; and optionally `indexes`).
template <class R>
struct Describe;

template <class R>
concept Described = requires { Describe<R>::fields; };

}  // namespace zavropos::model
