// FakeBillServices: the money movements a bill's completion sends out, as one recording fake: the
// member service's points, points taken back and recharge bookings, and the cloud platform's
// commits of a sale's and of a return's member payments. Each request is a JSON object carrying
// the bill's flow number ("flow_no"); the fake applies a movement once per kind and flow number,
// as the services recognise a repeated request by the bill's number, and records every request.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

class FakeBillServices : public RecordingFake {
 public:
  // The paths, each a kind of movement.
  static constexpr const char* kSaveScored = "/member/SaveScored";
  static constexpr const char* kAddScored = "/member/AddScored";
  static constexpr const char* kRefundSheetScored = "/member/RefundSheetScored";
  static constexpr const char* kRecharge = "/member/SetSavCardAddAmtFlow";
  static constexpr const char* kCommitForePay = "/cloud/CommitForePay";
  static constexpr const char* kCommitReturnPay = "/cloud/CommitReturnPay";

  FakeBillServices();

  // How often a movement of that kind was received for the flow number, and applied (0 or 1).
  int Received(const std::string& path, const std::string& flowNo) const;
  int Applied(const std::string& path, const std::string& flowNo) const;
  // Forgets the requests and the movements applied.
  void Clear();

 private:
  std::map<std::pair<std::string, std::string>, int> applied_;
};

}  // namespace zavropos::fakes
