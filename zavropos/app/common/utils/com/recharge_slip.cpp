// The stored-value recharge slip: title, member, amounts, payments and salesperson, unpadded.
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/layout_text.h"

namespace zavropos::com {

using namespace layout;

Lines Composer::PrintSAV(const model::BillPayFlowItem& item) {
  const auto& s = *env_.print;
  const bool reprint = item.FlowNo.find("补打") != std::string::npos;
  const std::string flowNo = reprint ? ReplaceAll(item.FlowNo, " 补打", "") : item.FlowNo;
  const bool mask = s.nameOrPhone_ShowType;  // the loader sets it unless the value is "2"
  Lines out;
  out.push_back(reprint ? "储值卡充值 补打" : "储值卡充值");
  out.push_back("充值单号:" + flowNo);
  out.push_back("分    店: " + item.BranchNo +
                (s.pos_vipsav_branch ? "   " + env_.branchName : ""));
  out.push_back("会员姓名：" + (mask ? gfunc::HideVipName(item.VipName) : item.VipName));
  out.push_back("会员电话：" + (mask && item.Mobile.size() > 10 ? gfunc::HideMobileNum(item.Mobile)
                                                                : item.Mobile));
  if (mask && item.CardNo.size() > 10) {
    out.push_back("会员卡号：" + gfunc::HideMobileNum(item.CardNo));
  } else {
    out.push_back("会员卡号: " + item.CardNo);
  }
  out.push_back("充值金额: " + format(2, item.SaleAmount));
  out.push_back("实收金额: " + format(2, item.RealAmt));
  out.push_back("赠送金额: " + format(2, item.GiveAmt));
  out.push_back("赠送积分: " + format(2, item.AccNum));
  out.push_back("卡内余额: " + format(2, item.RemainAmt));
  out.push_back("充值时间: " + item.OperDate);
  if (item.PayInfo.empty()) {
    out.push_back("付款方式: " + item.PayName);
  } else {
    out.push_back("付款方式: ");
    for (const auto& row : item.PayInfo) {
      const double amount = row.SellWay == "B" ? gfunc::Round64(-row.PayAmount, 2) : row.PayAmount;
      const std::string text = gfunc::FloatText(amount);
      if (row.PayName.empty() && row.PayWay == "RMB")
        out.push_back("  现金:" + text);
      else
        out.push_back("  " + row.PayName + ":" + text);
    }
  }
  std::string name;
  if (!item.SaleMan.empty())
    name = look_.SalerName(item.SaleMan, env_.cloud());
  else if (!env_.cloud())
    name = "默认营业员 ";
  if (!name.empty()) out.push_back("营业员: " + name);
  return out;
}

}  // namespace zavropos::com
