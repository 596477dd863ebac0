// The stand-ins of the completion's neighbours that a test program leaves unbound: the member
// service and the cloud platform's commit. Each refuses "[..]功能尚未提供!" and reports no success
// it did not have; the program binds both for real and does not link them.
#include "zavropos/app/pay/completion_standins.h"

#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::pay {
namespace {

using sale::NotBuilt;

class NoBillMembers final : public IBillMembers {
 public:
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData&,
                                                       const model::PayData&) override {
    return {0, NotBuilt("会员")};
  }
  PointsAnswer SaveScored(const std::string&, const std::string&, const std::string&, double,
                          double) override {
    return {0, NotBuilt("会员")};
  }
  PointsAnswer AddScored(const std::string&, const std::string&, const std::string&, int, double,
                         const std::string&, const std::string&) override {
    return {0, NotBuilt("会员")};
  }
  PointsAnswer RefundSheetScored(const std::string&, const std::string&) override {
    return {0, NotBuilt("会员")};
  }
  void SaveScroeToSqlite(const model::TRmVipAcclist&) override {}
  Outcome SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO&) override {
    return Outcome::Fail(NotBuilt("会员"));
  }
};

class NoCloudCommit final : public ICloudCommit {
 public:
  Outcome CommitForePay(const std::string&, const std::string&,
                        const std::vector<CyCommitPayRequestItem>&, bool) override {
    return Outcome::Fail(NotBuilt("云平台"));
  }
  Outcome CommitReturnPay(const std::string&, const std::string&,
                          const std::vector<CyCommitPayRequestItem>&, bool, const std::string&,
                          const std::vector<CommitReturnPayBySourceOrderRequestSaleItem>&,
                          bool) override {
    return Outcome::Fail(NotBuilt("云平台"));
  }
};

}  // namespace

void BindCompletionStandIns() {
  if (!ReceiptPrinter) ReceiptPrinter.Set(NewPackagePrinter());
  BillMembers.SetIfUnset(std::make_unique<NoBillMembers>());
  CloudCommit.SetIfUnset(std::make_unique<NoCloudCommit>());
}

}  // namespace zavropos::pay
