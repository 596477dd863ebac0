// The recharge offer of a member type as the recharge page lists and chooses it; its JSON keys
// are the offer tables' column names, so a row read from item.db goes to the page unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::vip {

struct RechargeGift {
  int32_t PkId = 0;  // above 0 when an offer was chosen
  std::string FlowId;
  double StartAmt = 0;  // the amount from which the offer applies
  std::string SendCertCode;
  std::string SendCertType;
  double SendCertAmt = 0;
  int32_t SendCertPerqty = 0;
  int32_t SendCertCnt = 0;
  std::string SendType;
  double SendAmt = 0;  // the bonus amount credited with the recharge
  int32_t SendCnt = 0;
  std::string SendCertBagName;
  std::string SendCertBagId;
  int32_t SendCertBagPerqty = 0;
  int32_t SendCertBagCnt = 0;
  std::string SendAccType;
  double SendAcc = 0;  // the bonus points
  std::string SendGoodList;
  std::string SendJcList;
  std::string SendGoodTimeType;
  std::string SendGoodStartDate;
  std::string SendGoodEndDate;
  int32_t SendGoodDayNum = 0;
  std::string BeginDate;
  std::string EndDate;
  std::string BranchNo;
};

}  // namespace zavropos::vip

namespace zavropos::model {
template <>
struct Describe<vip::RechargeGift> {
  using R = vip::RechargeGift;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"PkId", &R::PkId, "", "", "PkId"},
      Field{"FlowId", &R::FlowId, "flow_id", "", "flow_id"},
      Field{"StartAmt", &R::StartAmt, "start_amt", "", "start_amt"},
      Field{"SendCertCode", &R::SendCertCode, "Send_Cert_code", "", "Send_Cert_code"},
      Field{"SendCertType", &R::SendCertType, "cert_type", "", "cert_type"},
      Field{"SendCertAmt", &R::SendCertAmt, "cert_amt", "", "cert_amt"},
      Field{"SendCertPerqty", &R::SendCertPerqty, "Send_cert_perqty", "", "Send_cert_perqty"},
      Field{"SendCertCnt", &R::SendCertCnt, "Send_cert_cnt", "", "Send_cert_cnt"},
      Field{"SendType", &R::SendType, "send_type", "", "send_type"},
      Field{"SendAmt", &R::SendAmt, "send_amt", "", "send_amt"},
      Field{"SendCnt", &R::SendCnt, "send_cnt", "", "send_cnt"},
      Field{"SendCertBagName", &R::SendCertBagName, "certbags_name", "", "certbags_name"},
      Field{"SendCertBagId", &R::SendCertBagId, "send_certbag_id", "", "send_certbag_id"},
      Field{"SendCertBagPerqty", &R::SendCertBagPerqty, "send_certbag_perqty", "",
            "send_certbag_perqty"},
      Field{"SendCertBagCnt", &R::SendCertBagCnt, "send_certbag_cnt", "", "send_certbag_cnt"},
      Field{"SendAccType", &R::SendAccType, "acc_type", "", "acc_type"},
      Field{"SendAcc", &R::SendAcc, "send_acc", "", "send_acc"},
      Field{"SendGoodList", &R::SendGoodList, "sendg_list", "", "sendg_list"},
      Field{"SendJcList", &R::SendJcList, "sends_list", "", "sends_list"},
      Field{"SendGoodTimeType", &R::SendGoodTimeType, "sendg_timetype", "", "sendg_timetype"},
      Field{"SendGoodStartDate", &R::SendGoodStartDate, "sendg_startdate", "", "sendg_startdate"},
      Field{"SendGoodEndDate", &R::SendGoodEndDate, "sendg_enddate", "", "sendg_enddate"},
      Field{"SendGoodDayNum", &R::SendGoodDayNum, "sendg_daynum", "", "sendg_daynum"},
      Field{"BeginDate", &R::BeginDate, "begin_date", "", "begin_date"},
      Field{"EndDate", &R::EndDate, "end_date", "", "end_date"},
      Field{"BranchNo", &R::BranchNo, "branch_no", "", "branch_no"});
};
}  // namespace zavropos::model
