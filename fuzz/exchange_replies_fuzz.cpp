// The back office's replies: a file name (text or JSON string) and the default till parameters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zavropos/app/initialize/dataexchange/backoffice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  (void)zavropos::dataexchange::UnquoteReply(body);
  (void)zavropos::dataexchange::DecodeDefaultPosParams(body);
  return 0;
}
