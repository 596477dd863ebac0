// The program's binding table: the class each flavour binds to every role, set once at start.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "zavropos/app.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/utils/audio/audio.h"
#include "zavropos/app/common/utils/cashbox/cashbox.h"
#include "zavropos/app/initialize/ai/ai.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/loops.h"
#include "zavropos/app/initialize/dataexchange/trans_data_api.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/oriaView/link.h"
#include "zavropos/app/initialize/setting/setting.h"
#include "zavropos/app/initialize/upgrade/update.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/online/channels.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/vip/vip_api.h"
#include "zavropos/app/vip/vip_bind.h"
#include "zavropos/scale_reader.h"

namespace zavropos::main {
namespace {

using webshell::Json;

// The cash drawer role on the receipt printer's drawer.
class PrinterDrawer final : public gvar::ICashDrawer {
 public:
  Status OpenCashBox() override { return cashbox::OpenCashBox(); }
};

class ProgramExchange final : public sale::IExchange {
 public:
  void AutoExchangeData() override {
    std::call_once(loops_, [] { dataexchange::AutoExchangeData(loopSleep()); });
  }
  void ExchangeData(std::function<void(const Json&)> progress) override {
    dataexchange::TransCallBack forward;
    if (progress) {
      forward = [progress = std::move(progress)](const dataexchange::TransParam& p) {
        progress(dataexchange::ToJson(p));
      };
    }
    dataexchange::ExchangeData(std::move(forward));
  }
  std::pair<int, int> ExchangeResults() override {
    return {dataexchange::GetDownloadResult(), dataexchange::GetUploadResult()};
  }
  void Upload() override { dataexchange::Upload(0, nullptr, false, false); }
  bool Download(int kind) override { return dataexchange::Download(kind, nullptr, false, false); }
  void AutoUpgrade() override { upgrade::AutoUpgrade(); }
  bool UpgradeRestartPending() override { return upgrade::UpgradeRestartPending(); }
  void RestartProgram() override { upgrade::RestartProgram(); }

 private:
  // The upload loop's pause of 300 s and the download loop's of 120 s, unless the config.json
  // settings UploadIntervalSeconds and DownloadIntervalSeconds (whole seconds, at least 1) give
  // other periods; read once, when the loops start.
  static dataexchange::LoopSleep loopSleep() {
    auto local = config::LocalConfig();
    auto seconds = [&](const char* key, std::chrono::seconds byDefault) {
      std::string text = local ? local->GetString(key) : "";
      if (text.empty() || text.size() > 6 ||
          text.find_first_not_of("0123456789") != std::string::npos) {
        return byDefault;
      }
      int n = std::stoi(text);
      return n >= 1 ? std::chrono::seconds(n) : byDefault;
    };
    const auto upload = seconds("UploadIntervalSeconds", std::chrono::seconds(300));
    const auto download = seconds("DownloadIntervalSeconds", std::chrono::seconds(120));
    return [upload, download](std::chrono::seconds pause) {
      if (pause == std::chrono::seconds(300)) {
        pause = upload;
      } else if (pause == std::chrono::seconds(120)) {
        pause = download;
      }
      std::this_thread::sleep_for(pause);
      return true;
    };
  }

  std::once_flag loops_;
};

// The sale core's recognition neighbour: the facade and the adapter in use.
class AiRecognition final : public sale::IAi {
 public:
  bool Enabled() override { return ai::State().enabled; }
  bool Initialised() override { return ai::State().initDone; }
  bool Ready() override { return ai::State().ready; }
  bool Recognising() override { return ai::State().busy; }
  std::string LastRecognition() override { return ai::RequestId(); }
  model::ResultData AiMark(int kind, const std::string& itemNo, const std::string& itemName,
                           bool notWeighed) override {
    auto adapter = ai::CurAiBalance();
    if (!adapter) return model::ResultData::Fail(400, "请选择Ai识别类型");
    return adapter->AiMark(kind, {itemNo, itemName}, notWeighed ? 1 : 0);
  }
  model::ResultData AiMatching() override { return ai::AiMatching(); }
  model::ResultData AiStudy() override { return ai::AiStudy(); }
  model::ResultData AiCorrectStudy() override { return ai::AiCorrectStudy(); }
  void SyncItemInfo(const std::vector<model::TBdItemInfo>& items) override {
    if (auto adapter = ai::CurAiBalance()) (void)adapter->SyncItemInfo(items);
  }
};

// The sale core's display neighbour: the customer display program's link, and the voice.
class OriaviewDisplay final : public sale::IDisplay {
 public:
  void OriaviewAction(bool on) override { oriaView::OriaviewAction(on); }
  void SendSellDataToViceOrEndSell() override { oriaView::SendSellDataToViceOrEndSell(); }
  void EndPay() override { oriaView::EndPay(); }
  void SendPayData(double total, double due, double discount, double received,
                   double change) override {
    oriaView::SendPayData(total, due, discount, received, change);
  }
  void SendVipData() override { oriaView::SendVipData(); }
  void PlayPay(const std::string& text, float amount) override { audio::PlayPay(text, amount); }
};

}  // namespace

void BindRoles(const std::string& productType) {
  const bool cloud = productType == "3";
  // The login and the screen lock.
  if (cloud) {
    login::loginApi.Set(std::make_unique<login::loginCyImpl>());
    login::lockLoginApi.Set(std::make_unique<login::lockLoginCyImpl>());
  } else {
    login::loginApi.Set(std::make_unique<login::loginZvImpl>());
    login::lockLoginApi.Set(std::make_unique<login::lockLoginZvImpl>());
  }
  // The data exchange: the back office's for product type "1", the cloud platform's for "3";
  // any other type exchanges nothing.
  if (productType == "1") {
    dataexchange::TransDataApi.Set(std::make_unique<dataexchange::TransDataZvImpl>());
  } else if (cloud) {
    dataexchange::TransDataApi.Set(std::make_unique<cloud::TransDataCyImpl>());
  }
  // Membership: the member service's or the cloud platform's.
  if (cloud) {
    vip::iVipBase.Set(std::make_unique<vip::CyVipBaseImpl>());
    vip::iVipPay.Set(std::make_unique<vip::CyVipPayImpl>());
    vip::iCoupon.Set(std::make_unique<vip::CyCouponImpl>());
  } else {
    vip::iVipBase.Set(std::make_unique<vip::VipBaseImpl>());
    vip::iVipPay.Set(std::make_unique<vip::VipPayImpl>());
    vip::iCoupon.Set(std::make_unique<vip::CouponImpl>());
  }
  // The sale core's own roles of its keys, queries and settlements (the stock and bill queries in
  // the flavour's form), and its neighbours.
  sale::BindSaleRoles(productType);
  sale::Pages.Set(sale::NewBridgePages());
  sale::SharedFuncs.Set(sale::NewSharedFunctions());
  sale::Config.Set(setting::NewSaleConfig());
  sale::PaymentCore.Set(pay::NewPaymentCore());
  sale::Promotions.Set(promote::NewPromotions());
  sale::Membership.Set(vip::NewMembership());
  sale::Display.Set(std::make_unique<OriaviewDisplay>());
  sale::Exchange.Set(std::make_unique<ProgramExchange>());
  // The cloud platform's session for every flavour: the back-office flavour never reaches it.
  sale::Cloud.Set(std::make_unique<cloud::PlatformCloud>());
  sale::Queries.Set(sale::NewQueries());
  sale::Scale.Set(NewScaleReader());
  sale::Ai.Set(std::make_unique<AiRecognition>());
  // The payment core (PayMain, PayCommon, renewed by each payment) and its neighbours.
  pay::NewPay();
  pay::Completion.Set(pay::NewCompletion());
  pay::Channels.Set(pay::NewChannels());
  pay::BillMembers.Set(vip::NewBillMembers());
  pay::CloudCommit.Set(std::make_unique<cloud::PlatformCommit>());
  pay::ReceiptPrinter.Set(pay::NewPackagePrinter());
  // The devices: the drawer is the receipt printer's.
  gvar::CashDrawer.Set(std::make_unique<PrinterDrawer>());
  gvar::DisplayLink.Set(setting::NewDisplayLink());
  gvar::SystemPrinters.Set(setting::NewSystemPrinters());
}

}  // namespace zavropos::main
