// The record a page method's argument carries: an object decoded field by field, anything else
// (or a field that does not fit) leaving the record's defaults.
#pragma once

#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::sale {

template <class R>
R DecodeArg(const model::Json& j) {
  R r{};
  if (j.is_object()) (void)model::FromJson(j, r);
  return r;
}

}  // namespace zavropos::sale
