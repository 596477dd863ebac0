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

// "item/clouditemquery": the platform's record for the code (CyItemCreateResponse).
ItemLibraryAnswer CyGetCloudItemQuery(const CloudSession& session, const std::string& code);
// "item/defaultvalues": the defaults of a new item (CyItemDefaultData).
ItemLibraryAnswer CyGetItemDefaultValues(const CloudSession& session);
// "item/itemcreate" with the defaults' Item: the created item (CyItem).
ItemLibraryAnswer CyGetItemCreate(const CloudSession& session, const Json& defaults);

}  // namespace zavropos::sale
