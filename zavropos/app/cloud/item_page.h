// An item page of the platform ("item/infos") read as it is parsed: its rows go straight into
// records, one at a time, instead of first becoming one JSON value of many megabytes.
#pragma once

#include <string>
#include <vector>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/sale/cloud_action.h"

namespace zavropos::cloud {

// Replaces every text "未指定" (the platform's word for a value it has none of) in `j` by "".
void ClearUnspecified(sale::Json& j);

// Reads the reply body of an item page. The reply is what ReadCloudReply makes of the body, except
// that the list at Data.Data is left empty: each of its elements is decoded (every "未指定" text
// cleared first) into `items` in order. `misfit` receives the first element that is no record or
// does not decode; the elements after it are parsed but not decoded. Both are cleared first.
sale::CloudReply ReadItemPage(const std::string& body, std::vector<model::TBdItemInfo>& items,
                              Status& misfit);

}  // namespace zavropos::cloud
