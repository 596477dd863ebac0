// The member service's look-up answer and the mall's answer envelope with the coupons of a list,
// as they arrive from the network.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zavropos/app/vip/mall_client.h"
#include "zavropos/app/vip/member_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto [answer, member] = zavropos::vip::ReadMemberCompleteInfo(body);
  (void)answer.Data.dump();
  (void)zavropos::vip::MaskedForLog(answer.Data);
  if (auto r = zavropos::vip::mall::ReadMallEnvelope(body); r && r->data.is_array()) {
    std::vector<zavropos::vip::Json> coupons(r->data.begin(), r->data.end());
    (void)coupons.size();
  }
  return 0;
}
