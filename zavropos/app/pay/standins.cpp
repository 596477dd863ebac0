// The stand-ins of the payment core's neighbours that a test program leaves unbound: the online
// channels and the completion. Neither reports a success it did not have; the program binds both
// for real and does not link them.
#include "zavropos/app/pay/standins.h"

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/pay.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::pay {
namespace {

using sale::NotBuilt;

// The online channels while they are missing: nothing is charged.
class NoChannels final : public IChannels {
 public:
  ChannelTender Pay(const std::string& payWay, const CallFuncParam&, float) override {
    ChannelTender t;
    t.Msg = NotBuilt(payWay);
    return t;
  }
  Outcome BankInput(CallFuncParam&) override { return Outcome::Fail(NotBuilt("bank")); }
  model::ResultData CancelMobilePay(const std::string&) override { return {0, "", nullptr}; }
};

// The completion while it is missing: the figures are refreshed; a covered bill cannot be
// finished and says so, its rows stay for the cashier to delete or to finish later.
class UnbuiltCompletion final : public ICompletion {
 public:
  Outcome Complete(const TenderEnd& end) override {
    PayCommon->CalcPayAmt();
    PayCommon->RefreshPayData();
    if (end.State == 2 && gfunc::CompareMoney(end.Chg, 0) >= 0)
      return Outcome::Fail(NotBuilt("结算"));
    return Outcome{end.Ok, end.Msg};
  }
};

}  // namespace

void BindUnbuiltPayNeighbours() {
  Channels.SetIfUnset(std::make_unique<NoChannels>());
  Completion.SetIfUnset(std::make_unique<UnbuiltCompletion>());
}

}  // namespace zavropos::pay
