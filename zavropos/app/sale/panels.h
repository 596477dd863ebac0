// The goods panel's bound methods of Sale: a page of a class, the quick-code search and the preset
// keys, each answered as {ItemList, ItemCount}.
#pragma once

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// GetItemsByRem: ClsNo is "text#class"; the page with the class's items first and the 13-digit
// "69" numbers last; 400 with the search's message when it fails.
model::ResultData GetItemsByRemAnswer(const SaleLoadItemsParam& param);
// GetItemsByClsNo: an empty page for "aimatch" (recognitions come through their own calls).
model::ResultData GetItemsByClsNoAnswer(const SaleLoadItemsParam& param);
// GetPluKeyData: every preset key whatever page is asked.
model::ResultData GetPluKeyDataAnswer(const SaleLoadItemsParam& param);

// Tests: the next request of the AI class is again the run's first.
void ResetPanelsForTest();

}  // namespace zavropos::sale
