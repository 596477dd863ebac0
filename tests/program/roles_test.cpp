// Every role and every service hook the program binds at start, for each flavour: each role bound
// once, to the class the table below gives for the flavour; and checked against the one list of
// placeholders still allowed: a role bound to a placeholder (a class named Unbuilt…, No… or …Off),
// a member slot still answering the role's own "not provided" default or a hook left at its
// default must be on the list, and everything on the list must still be a placeholder, so binding
// a real implementation means taking its entry off.
#include "zavropos/app/sale/roles.h"

#include <cxxabi.h>
#include <gmock/gmock.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <type_traits>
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
// as "flavour:role=Class", a member slot as "flavour:role=Class.Slot", a hook as
// "flavour:package.Hook". Every role, slot and hook is bound to its real implementation now; a
// new one joins this list only while its subsystem is being built.
const std::set<std::string> kAllowedPlaceholders = {};

// The class each flavour binds to every role at start: the role, the back office's class, the
// cloud platform's class.
struct BoundClass {
  const char* role;
  const char* backOffice;
  const char* cloud;
};
const BoundClass kBoundClasses[] = {
    {"sale.Pages", "BridgePages", "BridgePages"},
    {"sale.SharedFuncs", "SharedFunctions", "SharedFunctions"},
    {"sale.Config", "SettingsConfig", "SettingsConfig"},
    {"sale.PaymentCore", "PaymentCoreImpl", "PaymentCoreImpl"},
    {"sale.Promotions", "Promotions", "Promotions"},
    {"sale.Membership", "Membership", "Membership"},
    {"sale.Display", "OriaviewDisplay", "OriaviewDisplay"},
    {"sale.Exchange", "ProgramExchange", "ProgramExchange"},
    {"sale.Cloud", "PlatformCloud", "PlatformCloud"},
    {"sale.Queries", "SaleQueries", "SaleQueries"},
    {"sale.BillQueries", "SaleBillQueries", "SaleBillQueries"},
    {"sale.OrderQueries", "SaleOrderQueries", "SaleOrderQueries"},
    {"sale.Scale", "ScaleReader", "ScaleReader"},
    {"sale.Ai", "AiRecognition", "AiRecognition"},
    {"sale.iSaleCommon", "SaleCommonImpl", "SaleCommonImpl"},
    {"sale.iSaleGood", "SaleGoodImpl", "SaleGoodImpl"},
    {"sale.iSaleDelete", "SaleDeleteImpl", "SaleDeleteImpl"},
    {"sale.iSaleGoodsModifyQty", "SaleGoodsModifyQtyImpl", "SaleGoodsModifyQtyImpl"},
    {"sale.iSaleGoodsDetail", "SaleGoodsDetailImpl", "SaleGoodsDetailImpl"},
    {"sale.iSaveDiscount", "SaleDiscountImpl", "SaleDiscountImpl"},
    {"sale.iSaveInputPrice", "SaleInputPriceImpl", "SaleInputPriceImpl"},
    {"sale.iSaveDeposit", "SaleDepositImpl", "SaleDepositImpl"},
    {"sale.iSaleHungBill", "SaleHungBillImpl", "SaleHungBillImpl"},
    {"sale.iSaleEscape", "SaleEscapeImpl", "SaleEscapeImpl"},
    {"sale.iSaleInputSaler", "SaleInputSalerImpl", "SaleInputSalerImpl"},
    {"sale.iSaleItemBarCodeMod", "SaleItemBarCodeModImpl", "SaleItemBarCodeModImpl"},
    {"sale.iSaleAccount", "SaleAccountImpl", "SaleAccountImpl"},
    {"sale.iSaleGoodsQuery", "SaleGoodsQueryImpl", "SaleGoodsQueryImpl"},
    {"sale.iSaleStockQuery", "SaleStockQueryImpl", "SaleStockQueryCyImpl"},
    {"sale.iSaleWxOrder", "WxOrderOps", "WxOrderOps"},
    {"sale.iSaleBillQuery", "SaleBillQueryImpl", "SaleBillQueryCyImpl"},
    {"login.loginApi", "loginZvImpl", "loginCyImpl"},
    {"login.lockLoginApi", "lockLoginZvImpl", "lockLoginCyImpl"},
    {"dataexchange.TransDataApi", "TransDataZvImpl", "TransDataCyImpl"},
    {"pay.PayMain", "PayMainImpl", "PayMainImpl"},
    {"pay.PayCommon", "PayCommonImpl", "PayCommonImpl"},
    {"pay.Completion", "CompletionImpl", "CompletionImpl"},
    {"pay.Channels", "ChannelsImpl", "ChannelsImpl"},
    {"pay.BillMembers", "BillMembers", "BillMembers"},
    {"pay.CloudCommit", "PlatformCommit", "PlatformCommit"},
    {"pay.ReceiptPrinter", "PackagePrinter", "PackagePrinter"},
    {"vip.iVipBase", "VipBaseImpl", "CyVipBaseImpl"},
    {"vip.iVipPay", "VipPayImpl", "CyVipPayImpl"},
    {"vip.iCoupon", "CouponImpl", "CyCouponImpl"},
    {"gvar.CashDrawer", "PrinterDrawer", "PrinterDrawer"},
    {"gvar.DisplayLink", "OriaviewLink", "OriaviewLink"},
    {"gvar.SystemPrinters", "CupsPrinters", "CupsPrinters"},
};

// The product types of the two flavours: the back office's and the cloud platform's.
const std::string kFlavours[] = {"1", "3"};

// The update's own default display switch, read before any entry point step replaces it.
const std::function<void(bool)> kUpdateDisplayDefault = upgrade::updateHooks().Display;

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
  size_t bindings = 0;  // how many classes the role was given
};

template <class T>
Binding role(const std::string& name, const gvar::Role<T>& r) {
  Binding b{name, "", false, r.Get() == nullptr, r.Bindings()};
  if (r.Get()) {
    b.bound = className(typeid(*r.Get()));
    b.placeholder = placeholderName(b.bound);
  }
  return b;
}

// The function a virtual slot of `object`'s class runs: its entry in the class's virtual table,
// read from the pointer to the member as the Itanium C++ ABI lays it out (the table offset; plus
// one outside ARM, whose flag bit is in the adjustment).
template <class T, class F>
const void* slotOf(const T& object, F T::*slot) {
  struct VirtualMember {
    std::ptrdiff_t ptr, adj;
  };
  static_assert(sizeof(slot) == sizeof(VirtualMember));
  VirtualMember m;
  std::memcpy(&m, &slot, sizeof m);
#if defined(__arm__) || defined(__aarch64__)
  const std::ptrdiff_t offset = m.ptr;
#else
  const std::ptrdiff_t offset = m.ptr - 1;
#endif
  const char* table = *reinterpret_cast<const char* const*>(&object);
  return *reinterpret_cast<const void* const*>(table + offset);
}

// The member roles with nothing but their own defaults, which answer "[会员]功能尚未提供!".
struct VipBaseDefaults final : vip::IVipBase {
  void GetVipReferParm(const std::string&, bool) override {}
};
struct VipPayDefaults final : vip::IVipPay {
  std::pair<vip::VipAnswer, std::string> PaySavCancel(const std::string&, double,
                                                      const std::string&, const std::string&,
                                                      const std::string&) override {
    return {};
  }
};

// A slot of a member role is a placeholder while the bound class leaves it at the role's
// "not provided" default.
template <class T, class F>
Binding slot(const std::string& name, const gvar::Role<T>& r, const std::type_identity_t<T>& defaults, F T::*s,
             const std::string& slotName) {
  Binding b = role(name, r);
  if (!r.Get()) return b;
  b.bound += "." + slotName;
  b.placeholder = slotOf(*r.Get(), s) == slotOf(defaults, s);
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

// Every role the program binds, with its name.
template <class Visit>
void eachRole(Visit&& visit) {
  visit("sale.Pages", sale::Pages);
  visit("sale.SharedFuncs", sale::SharedFuncs);
  visit("sale.Config", sale::Config);
  visit("sale.PaymentCore", sale::PaymentCore);
  visit("sale.Promotions", sale::Promotions);
  visit("sale.Membership", sale::Membership);
  visit("sale.Display", sale::Display);
  visit("sale.Exchange", sale::Exchange);
  visit("sale.Cloud", sale::Cloud);
  visit("sale.Queries", sale::Queries);
  visit("sale.BillQueries", sale::BillQueries);
  visit("sale.OrderQueries", sale::OrderQueries);
  visit("sale.Scale", sale::Scale);
  visit("sale.Ai", sale::Ai);
  visit("sale.iSaleCommon", sale::iSaleCommon);
  visit("sale.iSaleGood", sale::iSaleGood);
  visit("sale.iSaleDelete", sale::iSaleDelete);
  visit("sale.iSaleGoodsModifyQty", sale::iSaleGoodsModifyQty);
  visit("sale.iSaleGoodsDetail", sale::iSaleGoodsDetail);
  visit("sale.iSaveDiscount", sale::iSaveDiscount);
  visit("sale.iSaveInputPrice", sale::iSaveInputPrice);
  visit("sale.iSaveDeposit", sale::iSaveDeposit);
  visit("sale.iSaleHungBill", sale::iSaleHungBill);
  visit("sale.iSaleEscape", sale::iSaleEscape);
  visit("sale.iSaleInputSaler", sale::iSaleInputSaler);
  visit("sale.iSaleItemBarCodeMod", sale::iSaleItemBarCodeMod);
  visit("sale.iSaleAccount", sale::iSaleAccount);
  visit("sale.iSaleGoodsQuery", sale::iSaleGoodsQuery);
  visit("sale.iSaleStockQuery", sale::iSaleStockQuery);
  visit("sale.iSaleWxOrder", sale::iSaleWxOrder);
  visit("sale.iSaleBillQuery", sale::iSaleBillQuery);
  visit("login.loginApi", login::loginApi);
  visit("login.lockLoginApi", login::lockLoginApi);
  visit("dataexchange.TransDataApi", dataexchange::TransDataApi);
  visit("pay.PayMain", pay::PayMain);
  visit("pay.PayCommon", pay::PayCommon);
  visit("pay.Completion", pay::Completion);
  visit("pay.Channels", pay::Channels);
  visit("pay.BillMembers", pay::BillMembers);
  visit("pay.CloudCommit", pay::CloudCommit);
  visit("pay.ReceiptPrinter", pay::ReceiptPrinter);
  visit("vip.iVipBase", vip::iVipBase);
  visit("vip.iVipPay", vip::iVipPay);
  visit("vip.iCoupon", vip::iCoupon);
  visit("gvar.CashDrawer", gvar::CashDrawer);
  visit("gvar.DisplayLink", gvar::DisplayLink);
  visit("gvar.SystemPrinters", gvar::SystemPrinters);
}

std::vector<Binding> programBindings(const std::string& productType) {
  // What the entry point binds before its window opens, in its order.
  gvar::CurProductType.Set(productType);
  InstallServices();
  BindFlavours(productType);
  static App app;
  (void)BoundObjects(app);
  // The member keys choose the member roles' flavour again: the table's classes are already the
  // flavour's, so nothing is bound anew.
  sale::Membership->SelectFlavour(productType);

  std::vector<Binding> all;
  eachRole([&](const std::string& name, const auto& r) { all.push_back(role(name, r)); });
  using vip::IVipBase;
  using vip::IVipPay;
  const VipBaseDefaults base;
  for (Binding b :
       {slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::BatchCreateVipInfo,
             "BatchCreateVipInfo"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::GetVipCurConsumeAccPos,
             "GetVipCurConsumeAccPos"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::GetVipInfo, "GetVipInfo"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::GetVipIntegralList,
             "GetVipIntegralList"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::GetVipList, "GetVipList"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::GetVipTypeList, "GetVipTypeList"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::UpdateVipPwd, "UpdateVipPwd"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::VipIntegralExchange,
             "VipIntegralExchange"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::VipIntegralOffsetting,
             "VipIntegralOffsetting"),
        slot("vip.iVipBase", vip::iVipBase, base, &IVipBase::VipIntegralReward,
             "VipIntegralReward")})
    all.push_back(b);
  const VipPayDefaults pay;
  for (Binding b :
       {slot("vip.iVipPay", vip::iVipPay, pay, &IVipPay::PaySavCard, "PaySavCard"),
        slot("vip.iVipPay", vip::iVipPay, pay, &IVipPay::PayScoreLoad, "PayScoreLoad"),
        slot("vip.iVipPay", vip::iVipPay, pay, &IVipPay::PayVipScore, "PayVipScore"),
        slot("vip.iVipPay", vip::iVipPay, pay, &IVipPay::GetSaveDiscountList,
             "GetSaveDiscountList"),
        slot("vip.iVipPay", vip::iVipPay, pay, &IVipPay::SaveCardAmt, "SaveCardAmt"),
        slot("vip.iVipPay", vip::iVipPay, pay, &IVipPay::SetSavCardAddAmtFlow,
             "SetSavCardAddAmtFlow"),
        slot("vip.iVipPay", vip::iVipPay, pay, &IVipPay::PrintRechargeOrder,
             "PrintRechargeOrder")})
    all.push_back(b);
  all.push_back(hook("upgrade.Display", upgrade::updateHooks().Display, kUpdateDisplayDefault));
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

// What is wrong with the bindings of `flavour`: a role bound to nothing, to another class than
// the table says or more than once, a placeholder not on the list, an entry of the flavour's on
// the list that is no placeholder any more.
std::vector<std::string> bindingFaults(const std::string& flavour) {
  std::vector<std::string> faults;
  std::set<std::string> placeholders;
  for (const Binding& b : programBindings(flavour)) {
    const std::string e = flavour + ":" + entry(b);
    if (b.unbound) faults.push_back(flavour + ":" + b.name + " is bound to nothing");
    const bool isRole = !b.bound.empty() && b.bound.find('.') == std::string::npos;
    if (isRole) {
      const BoundClass* want = nullptr;
      for (const BoundClass& c : kBoundClasses)
        if (b.name == c.role) want = &c;
      if (!want) {
        faults.push_back(e + " is not in the table of bound classes");
      } else if (b.bound != (flavour == "3" ? want->cloud : want->backOffice)) {
        faults.push_back(e + " is not the class of the table");
      }
      if (b.bindings != 1)
        faults.push_back(e + " was bound " + std::to_string(b.bindings) + " times, not once");
    }
    if (b.placeholder) {
      placeholders.insert(e);
      if (!kAllowedPlaceholders.count(e))
        faults.push_back(e + " is still a placeholder: bind the real implementation in app.cpp");
    }
  }
  for (const std::string& allowed : kAllowedPlaceholders) {
    if (allowed.rfind(flavour + ":", 0) == 0 && !placeholders.count(allowed))
      faults.push_back(allowed + " is no longer a placeholder: take it off the list");
  }
  return faults;
}

// Each flavour binds in a process of its own, as a till binds once at its start.
class ProgramBindingsOf : public testing::TestWithParam<std::string> {};

TEST_P(ProgramBindingsOf, EveryRoleIsBoundOnceToItsClassAndOnlyTheListedPlaceholdersRemain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::vector<std::string> faults = bindingFaults(GetParam());
        for (const std::string& f : faults) std::cerr << f << "\n";
        std::cerr << "checked\n";
        std::fflush(nullptr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "checked");
}
INSTANTIATE_TEST_SUITE_P(BothFlavours, ProgramBindingsOf, testing::ValuesIn(kFlavours),
                         [](const testing::TestParamInfo<std::string>& i) {
                           return i.param == "3" ? std::string("CloudPlatform")
                                                 : std::string("BackOffice");
                         });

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
