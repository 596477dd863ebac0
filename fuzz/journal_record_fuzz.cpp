// The reader of the bill journal's records over any text: whatever a file in the journal's folder
// holds, it is read back as a bill or refused with a reason, and a bill read back writes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/pay/completion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  auto record = zavropos::pay::ParsePending(text, &why);
  if (record) {
    (void)zavropos::model::ToJson(record->Bill);
    (void)zavropos::model::ToJson(record->Pay);
  }
  return 0;
}
