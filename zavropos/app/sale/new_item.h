// The cloud platform's item library as the new-item offer asks it: the item known for a code,
// the defaults of a new item and the creation.
#pragma once

#include <string>

#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale {

// An answer of the item library: ok with the data, or the message of the failure.
struct ItemLibraryAnswer {
  bool ok = false;
  std::string message;
  Json data;
};

// Each action is sent under the Cloud role's session with its renewal and the one resend after
// code 103, a TenantCode of its own per attempt; a TenantCode that does not encrypt answers
// "rsa加密出错!" with nothing sent.
// "item/clouditemquery": the platform's record for the code (CyItemCreateResponse).
ItemLibraryAnswer CyGetCloudItemQuery(const std::string& code);
// "item/defaultvalues": the defaults of a new item (CyItemDefaultData).
ItemLibraryAnswer CyGetItemDefaultValues();
// "item/itemcreate" with the defaults' Item: the created item (CyItem).
ItemLibraryAnswer CyGetItemCreate(const Json& defaults);

}  // namespace zavropos::sale
