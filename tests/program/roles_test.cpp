// Every role and every service hook the program binds at start, checked against the one list of
// placeholders still allowed: a role bound to a placeholder (a class named Unbuilt…, No… or …Off)
// or a hook left at its default must be on the list, and everything on the list must still be a
// placeholder, so binding a real implementation means taking its entry off.
#include "zavropos/app/sale/roles.h"

#include <cxxabi.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "zavropos/app.h"
#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/dataexchange/trans_data_api.h"
#include "zavropos/app/initialize/initialize.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/upgrade/update.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/online/flow.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::main {
namespace {

// The placeholders the program may still bind: their subsystems are not part of it yet. A role
// as "role=Class", a hook as "package.Hook". Every role and hook is bound to its real
// implementation now; a new one joins this list only while its subsystem is being built.
const std::set<std::string> kAllowedPlaceholders = {};

std::string className(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 ? name.get() : type.name();
  return full.substr(full.rfind("::") == std::string::npos ? 0 : full.rfind("::") + 2);
}

bool placeholderName(const std::string& cls) {
  auto upperAt = [&](size_t i) { return cls.size() > i && cls[i] >= 'A' && cls[i] <= 'Z'; };
  return (cls.rfind("Unbuilt", 0) == 0 && upperAt(7)) || (cls.rfind("No", 0) == 0 && upperAt(2)) ||
         (cls.size() > 3 && cls.compare(cls.size() - 3, 3, "Off") == 0);
}

struct Binding {
  std::string name;   // "sale.Scale" or "main.PrintText"
  std::string bound;  // the class bound to a role; "" for a hook
  bool placeholder = false;
  bool unbound = false;
};

template <class T>
Binding role(const std::string& name, const gvar::Role<T>& r) {
  Binding b{name, "", false, r.Get() == nullptr};
  if (r.Get()) {
    b.bound = className(typeid(*r.Get()));
    b.placeholder = placeholderName(b.bound);
  }
  return b;
}

// A hook is a placeholder while it is still its default: the same lambda (a default that names
// a function is that function, the real one) or still empty.
template <class F>
Binding hook(const std::string& name, const std::function<F>& installed,
             const std::function<F>& byDefault) {
  using Plain = F*;
  bool same = installed.target_type() == byDefault.target_type();
  bool defaultIsFunction = byDefault.template target<Plain>() != nullptr;
  return {name, "", same && !defaultIsFunction, false};
}

std::vector<Binding> programBindings() {
  // The update's own default display switch, seen before the entry point replaces it.
  const std::function<void(bool)> updateDisplayDefault = upgrade::updateHooks().Display;
  // What the entry point binds before its window opens, in its order.
  InstallServices();
  BindFlavours("1");
  static App app;
  (void)BoundObjects(app);

  std::vector<Binding> all = {
      role("sale.Pages", sale::Pages),
      role("sale.SharedFuncs", sale::SharedFuncs),
      role("sale.Config", sale::Config),
      role("sale.PaymentCore", sale::PaymentCore),
      role("sale.Promotions", sale::Promotions),
      role("sale.Membership", sale::Membership),
      role("sale.Display", sale::Display),
      role("sale.Exchange", sale::Exchange),
      role("sale.Cloud", sale::Cloud),
      role("sale.Queries", sale::Queries),
      role("sale.BillQueries", sale::BillQueries),
      role("sale.OrderQueries", sale::OrderQueries),
      role("sale.Scale", sale::Scale),
      role("sale.Ai", sale::Ai),
      role("sale.iSaleCommon", sale::iSaleCommon),
      role("sale.iSaleGood", sale::iSaleGood),
      role("sale.iSaleDelete", sale::iSaleDelete),
      role("sale.iSaleGoodsModifyQty", sale::iSaleGoodsModifyQty),
      role("sale.iSaleGoodsDetail", sale::iSaleGoodsDetail),
      role("sale.iSaveDiscount", sale::iSaveDiscount),
      role("sale.iSaveInputPrice", sale::iSaveInputPrice),
      role("sale.iSaveDeposit", sale::iSaveDeposit),
      role("sale.iSaleHungBill", sale::iSaleHungBill),
      role("sale.iSaleEscape", sale::iSaleEscape),
      role("sale.iSaleInputSaler", sale::iSaleInputSaler),
      role("sale.iSaleItemBarCodeMod", sale::iSaleItemBarCodeMod),
      role("sale.iSaleAccount", sale::iSaleAccount),
      role("sale.iSaleGoodsQuery", sale::iSaleGoodsQuery),
      role("sale.iSaleStockQuery", sale::iSaleStockQuery),
      role("sale.iSaleWxOrder", sale::iSaleWxOrder),
      role("sale.iSaleBillQuery", sale::iSaleBillQuery),
      role("login.loginApi", login::loginApi),
      role("login.lockLoginApi", login::lockLoginApi),
      role("dataexchange.TransDataApi", dataexchange::TransDataApi),
      role("pay.PayMain", pay::PayMain),
      role("pay.PayCommon", pay::PayCommon),
      role("pay.Completion", pay::Completion),
      role("pay.Channels", pay::Channels),
      role("pay.BillMembers", pay::BillMembers),
      role("pay.CloudCommit", pay::CloudCommit),
      role("pay.ReceiptPrinter", pay::ReceiptPrinter),
      role("vip.iVipBase", vip::iVipBase),
      role("vip.iVipPay", vip::iVipPay),
      role("vip.iCoupon", vip::iCoupon),
      role("gvar.DisplayLink", gvar::DisplayLink),
  };
  all.push_back(hook("upgrade.Display", upgrade::updateHooks().Display, updateDisplayDefault));
  const Services mainDefaults;
  const Services& m = services();
  for (Binding b : {hook("main.InitDb", m.InitDb, mainDefaults.InitDb),
                    hook("main.GetPosType", m.GetPosType, mainDefaults.GetPosType),
                    hook("main.ShowMessage", m.ShowMessage, mainDefaults.ShowMessage),
                    hook("main.CatchPanic", m.CatchPanic, mainDefaults.CatchPanic),
                    hook("main.PrintText", m.PrintText, mainDefaults.PrintText),
                    hook("main.OpenCashBox", m.OpenCashBox, mainDefaults.OpenCashBox),
                    hook("main.BalanceTest", m.BalanceTest, mainDefaults.BalanceTest)})
    all.push_back(b);
  const initialize::Services initDefaults;
  const initialize::Services& i = initialize::services();
  for (Binding b :
       {hook("initialize.CheckForUpdate", i.CheckForUpdate, initDefaults.CheckForUpdate),
        hook("initialize.Upgrade", i.Upgrade, initDefaults.Upgrade),
        hook("initialize.StartDownload", i.StartDownload, initDefaults.StartDownload),
        hook("initialize.WaitFirstDownload", i.WaitFirstDownload, initDefaults.WaitFirstDownload),
        hook("initialize.CyInitBaseData", i.CyInitBaseData, initDefaults.CyInitBaseData),
        hook("initialize.StartAi", i.StartAi, initDefaults.StartAi),
        hook("initialize.ReplayBills", i.ReplayBills, initDefaults.ReplayBills)})
    all.push_back(b);
  all.push_back(
      hook("sale.ResumeUnfinishedBill", sale::ResumeUnfinishedBill, std::function<void()>()));
  all.push_back(
      hook("pay.OnlineTradeOpen", pay::OnlineTradeOpen, std::function<bool(const std::string&)>()));
  all.push_back(hook("online.CheckWriteOffBill", pay::online::CheckWriteOffBill,
                     std::function<pay::online::WriteOffCheck(const std::string&)>()));
  const login::LoginServices loginDefaults;
  const login::LoginServices& l = login::loginServices();
  for (Binding b :
       {hook("login.WaitFirstDownload", l.WaitFirstDownload, loginDefaults.WaitFirstDownload),
        hook("login.ReadBranchValues", l.ReadBranchValues, loginDefaults.ReadBranchValues),
        hook("login.StartUpload", l.StartUpload, loginDefaults.StartUpload),
        hook("login.StartCloudUpload", l.StartCloudUpload, loginDefaults.StartCloudUpload),
        hook("login.CloseDevices", l.CloseDevices, loginDefaults.CloseDevices),
        hook("login.EndProgram", l.EndProgram, loginDefaults.EndProgram),
        hook("login.SendFunc", l.SendFunc, loginDefaults.SendFunc),
        hook("login.CloudLogin", l.CloudLogin, loginDefaults.CloudLogin),
        hook("login.CloudRegister", l.CloudRegister, loginDefaults.CloudRegister),
        hook("login.CloudPasswordSalt", l.CloudPasswordSalt, loginDefaults.CloudPasswordSalt)})
    all.push_back(b);
  return all;
}

std::string entry(const Binding& b) { return b.bound.empty() ? b.name : b.name + "=" + b.bound; }

TEST(ProgramBindings, EveryRoleIsBoundAndOnlyTheListedPlaceholdersRemain) {
  std::set<std::string> placeholders;
  for (const Binding& b : programBindings()) {
    EXPECT_FALSE(b.unbound) << b.name << " is bound to nothing";
    if (b.placeholder) {
      placeholders.insert(entry(b));
      EXPECT_TRUE(kAllowedPlaceholders.count(entry(b)))
          << entry(b) << " is still a placeholder: bind the real implementation in app.cpp";
    }
  }
  for (const std::string& allowed : kAllowedPlaceholders) {
    EXPECT_TRUE(placeholders.count(allowed))
        << allowed << " is no longer a placeholder: take it off the list";
  }
}

TEST(ProgramBindings, ACloudTillBindsTheCloudExchangeFlavourAndABackOfficeTillItsOwn) {
  InstallServices();
  const std::string before = gvar::CurProductType.Get();
  for (const char* type : {"3", "1"}) {
    gvar::CurProductType.Set(type);
    dataexchange::TransDataApi.ResetForTest();
    BindFlavours(type);
    const bool cloud = std::string(type) == "3";
    EXPECT_EQ(dynamic_cast<cloud::TransDataCyImpl*>(dataexchange::TransDataApi.Get()) != nullptr,
              cloud)
        << type;
    EXPECT_EQ(
        dynamic_cast<dataexchange::TransDataZvImpl*>(dataexchange::TransDataApi.Get()) != nullptr,
        !cloud)
        << type;
  }
  gvar::CurProductType.Set(before);
}

}  // namespace
}  // namespace zavropos::main
