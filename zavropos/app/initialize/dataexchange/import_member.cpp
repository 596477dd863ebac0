// Imports of the member, promotion-plan, invoice and picture tables.
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/import_run.h"

namespace zavropos::dataexchange {

using detail::BpKind;
using detail::Chained;
using detail::ImportChained;
using detail::ImportRun;
using detail::ImportSingle;
using detail::MakeTable;
using detail::SingleTable;

namespace {

// One of the member-type tables, each imported by itself with its own flow breakpoint.
struct VipPart {
  // Held through the common TablePart base, so that parts of different record types fit in one
  // vector.
  std::unique_ptr<detail::TablePart> table;
  std::string name;
  std::string noData;
  // Stays false until the read succeeds; the deletes and merges skip a part where it is false, and
  // bp is filled only where it is true.
  bool readOk = false;
  ImportRun::Breakpoint bp;
};

// Builds one part from its record type. The read and merge messages go into the table object,
// while the no-data line stays in the part because ImportVipTypeInfo logs it itself. The name
// comes from the record's description and serves both as the breakpoint's table and in the delete
// statement, so it cannot drift from the table being merged.
template <model::Described R>
VipPart vipPart(std::vector<std::string> keys, std::string readError, std::string noData,
                std::string mergeError) {
  VipPart p;
  p.table = MakeTable<R>(std::move(keys), std::move(readError), std::move(mergeError));
  p.name = std::string(model::Describe<R>::table);
  p.noData = std::move(noData);
  return p;
}

}  // namespace

// Imports twelve tables that succeed or fail separately while reading but together while writing.
// A part that cannot be read keeps its rows and its breakpoint, and the next download can bring it
// again; one failed merge, however, fails the write for all of them. The order of the first three
// parts matters, because the full download's deletes pick them by index: a part inserted before
// the fourth would change which tables are emptied.
ImportOutcome ImportVipTypeInfo(const std::string& path, bool isGetAll) {
  std::vector<VipPart> parts;
  parts.push_back(vipPart<model::TRmVipType>({"type_id"}, "读取会员等级数据错误,%s",
                                             "会员等级无数据", "导入会员等级错误,%s"));
  parts.push_back(
      vipPart<model::TRmVipClsDiscount>({"vip_type", "cls_no"}, "读取会员等级折扣数据错误,%s",
                                        "会员等级折扣无数据", "导入会员等级折扣错误,%s"));
  parts.push_back(vipPart<model::TRmVipSet>({"vip_type", "jf_type", "vip_item_cls"},
                                            "读取阶梯积分规则数据错误,%s", "阶梯积分规则无数据",
                                            "导入阶梯积分规则错误,%s"));
  parts.push_back(vipPart<model::TRmVipReference>({"vip_type", "sys_var_id"},
                                                  "读取会员积分规则数据错误,%s",
                                                  "会员积分规则无数据", "导入会员积分规则错误,%s"));
  parts.push_back(vipPart<model::TSysVipsendamtUseset>(
      {"card_type", "type_flag", "type_no"}, "读取赠送储值付款设置数据错误,%s",
      "赠送储值付款设置无数据", "导入赠送储值付款设置错误,%s"));
  parts.push_back(vipPart<model::TRmVipscoregiftBranch>(
      {"sheet_no", "branch_no"}, "读取积分赠送单branch数据错误,%s", "积分赠送单branch无数据",
      "导入积分赠送单branch错误,%s"));
  parts.push_back(vipPart<model::TRmVipscoregiftMaster>(
      {"sheet_no"}, "读取积分赠送单master数据错误,%s", "积分赠送单master无数据",
      "导入积分赠送单master错误,%s"));
  parts.push_back(vipPart<model::TRmVipscoregiftDetail>(
      {"sheet_no", "var_code"}, "读取积分赠送单detail数据错误,%s", "积分赠送单detail无数据",
      "导入积分赠送单detail错误,%s"));
  parts.push_back(vipPart<model::TRmVipscoreruleBranch>(
      {"sheet_no", "branch_no"}, "读取积分规则单branch数据错误,%s", "积分规则单branch无数据",
      "导入积分规则单branch错误,%s"));
  parts.push_back(vipPart<model::TRmVipscoreruleMaster>(
      {"sheet_no"}, "读取积分规则单master数据错误,%s", "积分规则单master无数据",
      "导入积分规则单master错误,%s"));
  parts.push_back(vipPart<model::TRmVipscoreruleDetail>(
      {"sheet_no", "var_code"}, "读取积分规则单detail数据错误,%s", "积分规则单detail无数据",
      "导入积分规则单detail错误,%s"));
  parts.push_back(vipPart<model::TRmVipscoreruleSaleflow>(
      {"flow_no", "item_no"}, "读取积分规则单saleflow数据错误,%s", "积分规则单saleflow无数据",
      "导入积分规则单saleflow错误,%s"));

  ImportRun run(path);
  bool anyRead = false;
  bool anyRows = false;
  for (auto& p : parts) {
    // A table that cannot be read is passed over; the others still go in.
    p.readOk = p.table->Read(run);
    anyRead = anyRead || p.readOk;
    if (!p.readOk) continue;
    // The breakpoint is read under the part's own table name, so each table advances by itself.
    p.bp = run.ReadBreakpoint(BpKind::Flow, p.name);
    if (p.table->Empty()) {
      logger::Trace(detail::Literal(p.noData));
    } else {
      anyRows = true;
    }
  }
  // Failed at this point means that not one table could be read. If eleven fail and one reads, the
  // import goes on with that one.
  if (!anyRead) return ImportOutcome::Failed;
  // With a full download the run continues without rows, since the first three tables may still
  // have to be emptied.
  if (!anyRows && !isGetAll) return ImportOutcome::NoData;
  Status st = run.Write(
      [&](db::Conn& c) -> Status {
        if (isGetAll) {
          // Only the three tables a full download empties, and only those the file could give.
          for (size_t i = 0; i < 3; ++i) {
            // A table that could not be read must not be emptied, as there would be nothing to put
            // back. One that was read but is empty is cleared and then left empty by the loop
            // below.
            if (!parts[i].readOk) continue;
            if (Status e = detail::RunDeletes(c, {"delete from " + parts[i].name + ";"}); !e.ok()) {
              return e;
            }
          }
        }
        for (auto& p : parts) {
          // An empty part is skipped together with its breakpoint, so the stored one keeps its
          // value although the table was read.
          if (!p.readOk || p.table->Empty()) continue;
          if (Status e = p.table->Merge(c); !e.ok()) return e;
          if (Status e = detail::WriteBreakpoint(c, p.bp); !e.ok()) return e;
        }
        return Status();
      },
      "导入会员等级错误,%s");
  if (!st.ok()) return ImportOutcome::Failed;
  // A full download that only cleared tables was written successfully but still counts as NoData.
  return anyRows ? ImportOutcome::Imported : ImportOutcome::NoData;
}

// The description is built on each call, not static like the others, because its read error
// contains this call's path; a static one would go on naming the first file.
ImportOutcome ImportVipSavePaySet(const std::string& path, bool isGetAll) {
  SingleTable t{{"vip_type", "set_type", "type_no"},
                {"delete from t_rm_vip_save_pay_set;"},
                "",
                "读取储值付款设置表数据错误" + detail::Literal(path) + ",%s",
                "储值付款设置表无数据",
                "导入储值付款设置表错误,%s",
                BpKind::Ts,
                "t_rm_vip_save_pay_set"};
  return ImportSingle<model::TRmVipSavePaySet>(path, isGetAll, t);
}

namespace {

// A master and its detail: both read first, the detail merged after the master.
template <class M, class D>
ImportOutcome masterDetail(const std::string& path, bool full, std::vector<std::string> deletes,
                           std::vector<std::string> masterKeys, std::vector<std::string> detailKeys,
                           const char* readM, const char* readD, const char* noData,
                           const char* mergeM, const char* mergeD, const char* bpTable) {
  // The two parts share one breakpoint, whose table the caller names; each caller passes its
  // master table. The position in c.parts gives the master-first order, so the pushes must not be
  // swapped.
  Chained c;
  c.deletes = std::move(deletes);
  c.parts.push_back(MakeTable<M>(std::move(masterKeys), readM, mergeM));
  c.parts.push_back(MakeTable<D>(std::move(detailKeys), readD, mergeD));
  c.noDataParts = 2;
  c.noData = noData;
  c.kind = BpKind::Date;
  c.bpTable = bpTable;
  return ImportChained(path, full, c);
}

}  // namespace

// The master's key list is the empty one and the detail's is plan_no with code_no; the two lists
// sit side by side in the call and have the same type, so the compiler would not notice an
// exchange.
ImportOutcome ImportVipBirthdayPlanInfo(const std::string& path, bool isGetAll) {
  return masterDetail<model::TrmVipBirthdayPlanMaster, model::TrmVipBirthdayPlanDetail>(
      path, isGetAll,
      {"delete from t_vip_birthday_plan_master;", "delete from t_vip_birthday_plan_detail;"}, {},
      {"plan_no", "code_no"}, "读取会员生日促销规则主数据错误,%s",
      "读取会员生日促销规则明细数据错误,%s", "会员生日促销规则无数据",
      "导入会员生日促销规则主数据错误,%s", "导入会员生日促销规则明细数据错误,%s",
      "t_vip_birthday_plan_master");
}

ImportOutcome ImportVipSpecPrice(const std::string& path, bool isGetAll) {
  return masterDetail<model::TrmVipSpePriceMaster, model::TrmVipSpePriceDetail>(
      path, isGetAll,
      {"delete from t_rm_vip_speprice_master;", "delete from t_rm_vip_speprice_detail;"}, {},
      {"sheet_no", "item_no"}, "读取会员限量特价单主数据错误,%s",
      "读取会员限量特价单明细数据错误,%s", "会员限量特价单无数据",
      "导入会员限量特价单主数据错误,%s", "导入会员限量特价单明细数据错误,%s",
      "t_rm_vip_speprice_master");
}

// Both key lists are empty here, and the breakpoint follows wxsf_pay_reward, the first of the two
// tables.
ImportOutcome ImportAwardInfo(const std::string& path, bool isGetAll) {
  return masterDetail<model::WxsfPayReward, model::WxsfPrizeItem>(
      path, isGetAll, {"delete from wxsf_pay_reward;", "delete from wxsf_prize_item;"}, {}, {},
      "读取抽奖信息数据1错误,%s", "读取抽奖信息数据2错误,%s", "抽奖信息无数据",
      "导入抽奖信息数据1错误,%s", "导入抽奖信息数据2错误,%s", "wxsf_pay_reward");
}

ImportOutcome ImportVipPlusInfo(const std::string& path, bool isGetAll) {
  static const SingleTable t{{},
                             {"delete from t_rm_vip_plusinfo;"},
                             "",
                             "读取导入Plus会员信息错误,%s",
                             "Plus会员无数据",
                             "导入Plus会员信息,%s",
                             BpKind::Ts,
                             "t_rm_vip_plusinfo"};
  return ImportSingle<model::TRmVipPlusinfo>(path, isGetAll, t);
}

// Pictures have no full download: the flag is passed as false and the delete list is empty, so
// pictures already in item.db stay when the file does not mention them.
ImportOutcome ImportDataPicInfo(const std::string& path) {
  static const SingleTable t{{"com_no"},
                             {},
                             "",
                             "读取商品图片数据错误,%s",
                             "商品图片无数据",
                             "导入商品图片数据错误,%s",
                             BpKind::Flow,
                             "t_sys_cm_datapic"};
  return ImportSingle<model::TSysCmDatapic>(path, false, t);
}

// Five recharge and gift tables go in as one import with a single breakpoint, that of
// t_rm_vip_saveset. Each has its own delete, so a new part also needs a statement in this list if
// a full download is to replace its rows.
ImportOutcome ImportVipSaveSet(const std::string& path, bool isGetAll) {
  Chained c;
  c.deletes = {"delete from t_sys_saving_grant;", "delete from t_rm_vip_good;",
               "delete from t_rm_giftcert_baseinfo;", "delete from t_rm_vip_saveset;",
               "delete from t_vip_certbags_set;"};
  c.parts.push_back(MakeTable<model::TSysSavingGrant>(
      {"branch_no"}, "读取加盟店储值授权数据错误,%s", "导入加盟店储值授权数据错误,%s"));
  c.parts.push_back(MakeTable<model::TRmVipGood>({"branch_no", "item_no", "vg_bdate", "vg_edate"},
                                                 "读取礼品兑换管理表数据错误,%s",
                                                 "导入礼品兑换管理数据错误,%s"));
  c.parts.push_back(MakeTable<model::TRmGiftcertBaseinfo>(
      {"cert_code"}, "读取充值送优惠券数据错误,%s", "导入充值送优惠券数据错误,%s"));
  c.parts.push_back(MakeTable<model::TRmVipSaveset>({"flow_id"}, "读取充值活动数据错误,%s",
                                                    "导入充值活动数据错误,%s"));
  c.parts.push_back(MakeTable<model::TVipCertbagsSet>({"certbags_id"}, "读取充值送券包数据错误,%s",
                                                      "导入充值送券包数据错误,%s"));
  c.noDataParts = 5;
  c.noData = "充值送券包无数据";
  c.kind = BpKind::Flow;
  c.bpTable = "t_rm_vip_saveset";
  return ImportChained(path, isGetAll, c);
}

ImportOutcome ImportPubPlan(const std::string& path, bool isGetAll) {
  Chained c;
  c.deletes = {"delete from t_pub_plan_master;",  "delete from t_pub_plan_branch;",
               "delete from t_pub_plan_detail;",  "delete from t_pub_plan_detail_b;",
               "delete from t_pub_plan_flow;",    "delete from t_pub_plan_rule;",
               "delete from t_pub_plan_sendext;", "delete from t_pub_plan_multime;"};
  // The deletes above empty t_pub_plan_rule as well, so the fixed rule rows are seeded again on
  // the import's own connection, inside its transaction. The file's own rule rows are a separate
  // part below, keyed by rule_no and range_flag.
  c.afterDeletes = [](db::Conn& conn) { InsertPlanRuleOn(conn); };
  c.parts.push_back(MakeTable<model::TPubPlanMaster>({"plan_no"}, "读取通用促销主表错误,%s",
                                                     "导入通用促销主表错误,%s"));
  c.parts.push_back(MakeTable<model::TPubPlanBranch>(
      {"plan_no", "branch_no"}, "读取通用促销机构表错误,%s", "导入通用促销机构表错误,%s"));
  c.parts.push_back(MakeTable<model::TPubPlanDetail>({"plan_no", "row_id", "rule_para"},
                                                     "读取通用促销明细表错误,%s",
                                                     "导入通用促销明细表错误,%s"));
  c.parts.push_back(MakeTable<model::TPubPlanDetailB>({"flow_id"}, "读取通用促销明细表B错误,%s",
                                                      "导入通用促销明细表B错误,%s"));
  c.parts.push_back(
      MakeTable<model::TPubPlanFlow>({"id"}, "读取通用促销流水错误,%s", "导入通用促销流水错误,%s"));
  c.parts.push_back(MakeTable<model::TPubPlanRule>(
      {"rule_no", "range_flag"}, "读取通用促销规则表错误,%s", "导入通用促销规则表错误,%s"));
  c.parts.push_back(MakeTable<model::TPubPlanSendext>({"flow_id"}, "读取通用促销赠送表错误,%s",
                                                      "导入通用促销赠送表错误,%s"));
  // Only the cloud flavour's plans have several time ranges; otherwise the file's table is not
  // touched.
  if (gvar::CurProductType.Get() == "3") {
    // The import has eight parts with product type "3" and seven otherwise. The type is read on
    // each call, so a change of it takes effect at the next import.
    c.parts.push_back(MakeTable<model::TPubPlanMulTime>({"plan_no", "begin_time", "end_time"},
                                                        "读取通用促销多时段促销明细表错误,%s",
                                                        "导入通用促销多时段促销明细表错误,%s"));
  }
  c.noDataParts = 5;
  c.noData = "通用促销无数据";
  c.kind = BpKind::Date;
  c.bpTable = "t_pub_plan_master";
  return ImportChained(path, isGetAll, c);
}

// The groups are merged before the branches assigned to them, then the payment settings, whose
// table also carries the one breakpoint for all three. No no-data line is set here, so those
// fields of Chained keep their defaults.
ImportOutcome ImportInvoice(const std::string& path, bool isGetAll) {
  Chained c;
  c.deletes = {"delete from t_fp_branch_group;", "delete from t_fp_group_info;",
               "delete from t_fp_payment_set;"};
  c.parts.push_back(MakeTable<model::TFpGroupInfo>({"group_id"}, "读取税号分组表错误,%s",
                                                   "导入税号分组表错误,%s"));
  c.parts.push_back(MakeTable<model::TFpBranchGroup>({"branch_no"}, "读取发票打印分组表错误,%s",
                                                     "导入发票打印分组表错误,%s"));
  c.parts.push_back(MakeTable<model::TFpPaymentSet>(
      {"branch_no", "pay_way"}, "读取发票付款方式设置表错误,%s", "导入发票付款方式设置表错误,%s"));
  c.kind = BpKind::Date;
  c.bpTable = "t_fp_payment_set";
  return ImportChained(path, isGetAll, c);
}

}  // namespace zavropos::dataexchange
