// Record descriptors: every record type declares its fields once (name, member, column, column
// declaration, JSON key, flags). SQL statements, JSON and the log printer are all derived from
// that one list, so the table, the JSON form and the code cannot drift apart.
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

#include "zavropos/app/common/model/describe_core.h"  // IWYU pragma: export
// Every record header gets the log printer with its descriptor, so "%+v" of any record compiles.
#include "zavropos/app/common/model/record_format.h"  // IWYU pragma: export
