// The store's catalogue of the benchmarks: 100,000 items in item.db, the first 10,000 sold by
// weight, each with an extra barcode and prices for two branches.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::bench {

inline constexpr int kItems = 100000;
inline constexpr int kScaleItems = 10000;  // item numbers 10000 to 19999, sold by weight

// The item number of an ordinary item i ("69" and eleven digits) and its extra barcode.
std::string ordinaryCode(int i);
std::string extraCode(int i);

// The catalogue's tables in `db` (created when missing), filled in chunks; exits on failure.
void FillCatalogue(db::Database& db);
// A new item.db at `path` holding the catalogue; exits on failure.
std::shared_ptr<db::Database> MakeCatalogue(const std::filesystem::path& path);

}  // namespace zavropos::bench
