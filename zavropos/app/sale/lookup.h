// Helpers of the item look-ups shared by the sale core's parts: the item.db handle, the text
// rules of the columns and the operator's data grant added to an item query.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// The item.db handle, or the failure "item.db未打开" when start-up has not opened it.
Result<std::shared_ptr<db::Database>> ItemDbHandle();
Result<std::shared_ptr<db::Database>> SaleDbHandle();

// Blanks removed at both ends.
std::string Trim(std::string_view s);
// ASCII letters in upper case.
std::string Upper(std::string_view s);
// The text cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutBytes(std::string_view s, size_t bytes);
// The text as a LIKE pattern's literal part, with "\" as the escape of "\", "%" and "_".
std::string EscapeLike(std::string_view s);

// The logged-in operator's data grant as a condition on an item query: " and (...)" with its
// bound values appended to `args`, or "" when no grant applies. `table` prefixes the columns
// (with a point) when not empty. A failed read answers not ok with "查询操作员的数据权限出错".
Outcome setItemInfoGrant(std::string& condition, db::Args& args, const std::string& table);

// unit_no of the item, "" when not found or on a read failure.
std::string ItemUnitNo(const std::string& itemNo);

// The setting is on when its value is exactly "1": a system parameter / a till parameter.
bool SysFlag(std::string_view key);
bool PosFlag(std::string_view key);

}  // namespace zavropos::sale
