// The cloud items' picture queue: each stored item page hands its items here, and one downloader at
// a time fetches their pictures into ItemImage of the working folder, named by item number and
// the picture's extension.
#pragma once

#include <vector>

#include "zavropos/app/common/model/item_tables.h"

namespace zavropos::cloud {

// Queues the items with both an item number and a picture address, and works through the queue in
// the caller's task when no downloader runs; returns at once when one does (it takes them).
// A picture is passed over when its item number or extension could name another folder, its
// extension is anything but letters and digits, or its address is not http or https; a fetch that
// fails is passed over too (the next item download lists the item again).
void AddItemPicToDownArr(const std::vector<model::TBdItemInfo>& items);

// Tests: blocks until no downloader runs.
void WaitItemPicturesForTest();

}  // namespace zavropos::cloud
