// The sale and payment function lists as data tables, the payment ways' flavour edits, and the
// merge with the saved keys.
#include "zavropos/app/common/gfunc/funclists.h"

#include <algorithm>

#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {
namespace {

using model::TBdPaymentInfo;
using model::TRmFunction;

// One fixed key as the tables give it.
struct KeyRow {
  // Also the key of FuncKeyMap, which has one entry per id. "help" and "exit" stand in both
  // tables, and the type check in mergeLocked keeps one screen's settings from reaching the other.
  const char* FuncId;
  const char* FuncName;
  const char* HotKey;
  // When false, mergeLocked keeps the table's hot key whatever was saved.
  bool CanModifyHotKey;
  bool IsEnabled;
  bool IsVisible;
  // A default only: a saved index of the same id and type replaces it.
  int FuncIndex;
  // May name several places, separated by "|".
  const char* Location;
  bool CanModifyLocation;
  const char* FuncGroup;
  // May be empty, or hold several icons separated by "|" as for "hxq".
  const char* PicCode;
};

// One-letter flags keep the tables narrow. In the first row, N, Y, Y, 1, "2|4", N reads: hot key
// fixed, enabled, visible, index 1, locations 2 and 4, location fixed.
constexpr bool Y = true;
constexpr bool N = false;

// The sale screen, in display order. Rows 33 to 36 are the four group headers of the menu.
constexpr KeyRow kSaleKeys[] = {
    {"help", "帮助", "F1", N, Y, Y, 1, "2|4", N, "1", "icon-a-ic_help"},
    {"navigation", "导航", "F2", N, Y, Y, 2, "2|4", N, "0", "icon-daohang"},
    {"min", "最小化", "F3", N, Y, Y, 3, "2|4", N, "0", "icon-a-ic_small"},
    {"vipquery", "会员查询", "F4", N, Y, Y, 4, "2", N, "", "icon-a-ic_memberquery1x"},
    {"itq", "商品查询", "F5", N, Y, Y, 5, "2", N, "6", "icon-a-ic_Productinquiry"},
    {"stq", "库存查询", "F6", N, Y, Y, 6, "2|9", N, "6", "icon-a-ic_inventoryquery"},
    {"caa", "收银对账", "F8", N, Y, Y, 8, "2|4|9", N, "0", "icon-a-ic_cashier"},
    {"printchg", "打印切换", "F9", N, Y, Y, 9, "2", N, "", "icon-a-ic_print"},
    {"setting", "设置", "F10", N, Y, Y, 10, "2|4", Y, "0", "icon-a-ic_set1x"},
    {"lock", "锁屏", "F11", N, Y, Y, 11, "2|4", N, "0", "icon-a-ic_lockscreen"},
    {"system", "系统功能", "F12", N, Y, Y, 12, "2", N, "", "icon-a-ic_system"},
    {"stylechg", "风格切换", "", Y, Y, Y, 2, "4", Y, "0", "icon-a-ic_switch"},
    {"chp", "修改密码", "", Y, Y, Y, 6, "8", Y, "0", ""},
    {"exit", "退出", "Escape", N, Y, Y, 999, "4|8", Y, "0", "icon-a-ic_system_close"},
    {"vip", "会员", "m", Y, Y, Y, 4, "6", N, "3", "icon-a-ic_member"},
    {"tot", "结算", "+", Y, Y, Y, 0, "3", N, "", ""},
    {"wrd", "微订单", "", Y, Y, Y, 4, "5|9", Y, "1", "icon-a-ic_microorders"},
    {"jhwm", "聚合外卖", "", Y, Y, Y, 5, "5|9", Y, "1", "icon-a-ic_takeaway"},
    {"can", "删除", "u", Y, Y, Y, 0, "1|5", Y, "3", "icon-a-ic_delete"},
    {"num", "数量", "*", Y, Y, Y, 0, "1|5", Y, "3", "icon-a-ic_number"},
    {"prc", "改价", "w", Y, Y, Y, 0, "1|5", Y, "3", "icon-a-ic_price"},
    {"dct", "折扣", "o", Y, Y, Y, 0, "1|5", Y, "3", "icon-a-ic_preferential"},
    {"gdj", "挂单", "p", Y, Y, Y, 0, "1|5", Y, "3", "icon-a-ic_registration"},
    {"ret", "退货", "a", Y, Y, Y, 0, "5", Y, "3", "icon-a-ic_shouhou1x"},
    {"giv", "赠送", "s", Y, Y, Y, 0, "5", Y, "3", "icon-a-ic_gift_collection"},
    {"dou", "营业员", "", Y, Y, Y, 0, "5", Y, "3", "icon-a-ic_salesman"},
    {"qt", "其他", "j", Y, Y, Y, 0, "1", N, "3", "icon-a-ic_other"},
    {"plu", "PLU", "Enter", Y, Y, Y, 0, "5", N, "", ""},
    {"opd", "开钱箱", "", Y, Y, Y, 1, "5", Y, "5", "icon-a-ic_opencash"},
    {"netchg", "网络切换", "", Y, Y, Y, 2, "5", Y, "5", "icon-wangluoqiehuan"},
    {"down", "数据交换", "", Y, Y, Y, 4, "5", Y, "5", "icon-a-ic_dataexhange1x"},
    {"lok", "交易查询", "v", Y, Y, Y, 7, "5|9", Y, "6", "icon-a-ic_transaction"},
    {"yewu", "业务", "", N, N, N, 1, "7", N, "1", "icon-a-ic_business1x"},
    {"xiaoshou", "销售", "", N, N, N, 3, "7|9", N, "3", "icon-a-ic_sale"},
    {"xitong", "系统", "", N, N, N, 5, "7", N, "5", "icon-a-ic_systhm"},
    {"chaxun", "查询", "", N, N, N, 6, "7", N, "6", "icon-a-ic_search"},
};

// The payment screen's fixed keys; FuncIndex is the position (0 to 11).
constexpr KeyRow kPayKeys[] = {
    {"hyf", "会员付", "m", Y, Y, Y, 0, "1", N, "2", "icon-a-ic_member"},
    {"hxq", "优惠券", "=", Y, Y, Y, 1, "1", N, "2", "ic_meituan|ic_dy|ic_qjv"},
    {"fkf", "更多", ",", Y, Y, Y, 2, "1", N, "1", "icon-a-ic_more"},
    {"help", "帮助", "F1", N, Y, N, 3, "0", N, "1", "icon-a-ic_help"},
    {"vipcz", "会员充值", "F8", N, Y, N, 4, "0", N, "1", "icon-a-ic_viprecharge"},
    {"vipxq", "会员详情", "F9", N, Y, N, 5, "0", N, "1", "icon-a-ic_vipdetails"},
    {"ckyhq", "查看优惠券", "F10", N, Y, N, 6, "0", N, "1", "icon-a-ic_conponview"},
    {"exit", "退出", "Escape", N, Y, N, 7, "0", N, "1", ""},
    {"del", "删除", "u", Y, Y, Y, 8, "0", N, "1", "icon-a-ic_delete"},
    {"aca", "整单取消", "n", Y, Y, Y, 9, "0", N, "1", "icon-a-ic_ordercancel"},
    {"prc_pay", "整单议价", "w", Y, Y, Y, 10, "", N, "1", ""},
    {"dct_pay", "整单折扣", "o", Y, Y, Y, 11, "", N, "1", ""},
};

// The two keys put before a "crd" key.
constexpr KeyRow kOtherScan = {"otherscan", "其它扫码付",      "k", Y, Y, Y, 1, "1", N,
                               "2",         "icon-a-ic_scan1x"};
// Not visible until a saved setting says so. The index 0 is replaced by the list's length when the
// key is added.
constexpr KeyRow kBank = {"bank", "银行卡", "", Y, Y, N, 0, "2", N, "2", "icon-a-ic_uniconpay"};

// Payment ways that get no key, and those with their own handling (compared in lower case).
constexpr std::string_view kListA =
    ",KSA,KBP,KPT,KCC,KDC,KPC,KMP,KCO,KRE,KZ,MOY,RPA,RTN,ORD,SHC,SVP,CFP,LEP,WZF,QWX,QZF,QUP,QPY,"
    "QRC,JD,YLA,YLB,YLC,VIP,DJF,ZVP,ZVP_WX,ZVP_ALI,UNIONPAY,ODD,QJVYHQ,TMC,YHJ,CHG,RMB,CSC,SAV,";
// Ways listed here stay out of OtherPayWayList and their keys do not get the code "Other". The
// lists are tested separately, so a way can be in one, both or neither. The commas at both ends
// let the first and last codes match like the rest.
constexpr std::string_view kListB =
    ",RMB,CRD,SAV,SHC,ZFB,WXF,DJF,WXZ,WZF,WXP,VIP,ORD,LEV,LEP,SAX,KSA,KBP,KPT,KCC,KDC,KPC,KMP,KCO,"
    "KRE,MOY,GIF,RTN,EKT,EKTM,KZC,UWX,qpay,QWX,QZF,QUP,EXP,YLA,YLB,YLC,KZ,RPA,SVP,CFP,QPY,QRC,JD,"
    "SHP,";

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// `code` must already be in lower case; only the list is lowered here. The commas around it force
// a whole match: "kz" is sought as ",kz," and so is not found in ",kzc,". An empty code looks for
// ",,", which neither list contains.
bool inList(std::string_view list, const std::string& code) {
  return lower(list).find("," + code + ",") != std::string::npos;
}

// Builds a sale key (type "0") from a table row. The full name starts as the short one, and
// FuncCode is left at its default.
TRmFunction saleKey(const KeyRow& r) {
  TRmFunction f;
  f.FuncId = r.FuncId;
  f.FuncName = r.FuncName;
  f.FuncFullName = r.FuncName;
  f.HotKey = r.HotKey;
  f.CanModifyHotKey = r.CanModifyHotKey;
  f.IsEnabled = r.IsEnabled;
  f.IsVisible = r.IsVisible;
  f.FuncIndex = r.FuncIndex;
  f.Location = r.Location;
  f.CanModifyLocation = r.CanModifyLocation;
  f.FuncGroup = r.FuncGroup;
  f.FuncType = "0";
  f.PicCode = r.PicCode;
  return f;
}

// Starts from the sale key and overrides what differs: type "1", and the id repeated as FuncCode.
TRmFunction payKey(const KeyRow& r) {
  TRmFunction f = saleKey(r);
  f.FuncType = "1";
  f.FuncCode = r.FuncId;
  return f;
}

// Takes the saved settings of the same id and type, then becomes the saved entry. The caller
// holds FuncKeyLock.
void mergeLocked(std::vector<TRmFunction>& list) {
  for (auto& f : list) {
    auto it = FuncKeyMap.find(f.FuncId);
    if (it != FuncKeyMap.end() && it->second.FuncType == f.FuncType) {
      const TRmFunction& saved = it->second;
      // A fixed hot key, such as F1 for "help", cannot be displaced by a saved one. The settings
      // below are taken whatever the table's flags say, including the location when
      // CanModifyLocation is false.
      if (f.CanModifyHotKey) f.HotKey = saved.HotKey;
      f.IsEnabled = saved.IsEnabled;
      f.IsVisible = saved.IsVisible;
      f.FuncIndex = saved.FuncIndex;
      f.Location = saved.Location;
      // Carried over so that a change not yet stored keeps its mark through a reload and is still
      // written by the next save.
      f.IsChanged = saved.IsChanged;
    }
    // Done without a match as well, so after a merge the map holds the list's keys with the built
    // names, icons and groups. An entry of the same id but another type is replaced.
    FuncKeyMap[f.FuncId] = f;
  }
}

// One lock covers the whole list, so no other holder can change the map between two of its keys.
void merge(std::vector<TRmFunction>& list) {
  std::lock_guard lock(FuncKeyLock);
  mergeLocked(list);
}

// A payment way that does not come from the table. The caller fills in the name, and the codes and
// currency where needed.
TBdPaymentInfo systemPayWay(const std::string& payWay) {
  TBdPaymentInfo p;
  p.PayWay = payWay;
  p.PayFlag = "0";
  p.Rate = 1;
  p.DefaultAmt = 0;
  p.AccFlag = "0";
  p.PayMemo = "系统默认";
  return p;
}

// The cloud flavour's edits of the payment ways read from the table.
std::vector<TBdPaymentInfo> cloudEdits(std::vector<TBdPaymentInfo> rows) {
  if (rows.empty()) return rows;
  std::vector<TBdPaymentInfo> kept;
  const TBdPaymentInfo* cash = nullptr;
  for (auto& row : rows) {
    std::string code = upper(row.PayWay);
    // SHP rows from the table are dropped: in this flavour the way is derived from a QJVYHQ row
    // below.
    if (code == "SHP") continue;
    kept.push_back(row);
  }
  // A separate pass, because `cash` points into `kept` and a push_back there could move the rows.
  // With several CAS rows the last one counts.
  for (const auto& row : kept) {
    if (upper(row.PayWay) == "CAS") cash = &row;
  }
  // Without a CAS row this is a default row, and a derived SHP way gets default currency fields.
  TBdPaymentInfo cashRow = cash ? *cash : TBdPaymentInfo{};

  std::vector<TBdPaymentInfo> out;
  std::vector<TBdPaymentInfo> appended;
  // Looks at both vectors because a derived SHP waits in `appended`; a second QJVYHQ row therefore
  // adds no second one.
  auto holdsShp = [&] {
    auto isShp = [](const TBdPaymentInfo& p) { return upper(p.PayWay) == "SHP"; };
    return std::any_of(out.begin(), out.end(), isShp) ||
           std::any_of(appended.begin(), appended.end(), isShp);
  };
  for (auto row : kept) {
    std::string code = upper(row.PayWay);
    // Keeps the code from before the renaming: a "cas" row ends with PayCode "CAS" and PayWay
    // "RMB".
    row.PayCode = code;
    // The new names decide what LoadPayFuncList does later: RMB, CHG and VIP are in kListA and get
    // no key, while WXF gets one only when the WeChat parameters are complete.
    if (code == "CAS") {
      row.PayWay = "RMB";
    } else if (code == "ODD") {
      row.PayWay = "CHG";
    } else if (code == "SCO") {
      row.PayWay = "VIP";
    } else if (code == "WX") {
      row.PayWay = "WXF";
    }
    out.push_back(row);
    // The derived way takes its name and PkId from this row but its currency from the cash row.
    if (code == "QJVYHQ" && !holdsShp()) {
      TBdPaymentInfo shp = systemPayWay("SHP");
      shp.PayName = row.PayName;
      shp.PkId = row.PkId;
      shp.PayCode = "QJVYHQ";
      shp.CurrId = cashRow.CurrId;
      shp.CurrCode = cashRow.CurrCode;
      shp.CurrName = cashRow.CurrName;
      appended.push_back(shp);
    } else if (code == "ZVP") {
      // One ZVP row yields four ways sharing its name, PkId and currency, told apart by
      // PayCardType. Of these only QPAY leads to a key, since QWX, QZF and QUP are in kListA.
      for (auto [way, card] : {std::pair{"QPAY", "QPAY"}, std::pair{"QWX", "WX"},
                               std::pair{"QZF", "ALI"}, std::pair{"QUP", "UNIONPAY"}}) {
        TBdPaymentInfo q = systemPayWay(way);
        q.PayCardType = card;
        q.PayCode = "ZVP";
        q.PayName = row.PayName;
        q.PkId = row.PkId;
        q.CurrId = row.CurrId;
        q.CurrCode = row.CurrCode;
        q.CurrName = row.CurrName;
        appended.push_back(q);
      }
    }
  }
  // Derived ways go behind the table's rows, so they do not shift the key positions of those rows.
  out.insert(out.end(), appended.begin(), appended.end());
  return out;
}

bool bankChannelReady() {
  if (GetBankInfoState() != 1) return false;
  std::string no = CurBankInfo.Get().MchNo;
  size_t chars = 0;
  // Counts characters, not bytes, by leaving out UTF-8 continuation bytes (binary 10xxxxxx): "12"
  // counts as 2, while one Chinese character of three bytes counts as 1 and is not enough.
  for (unsigned char c : no) chars += (c & 0xC0) != 0x80;
  return chars >= 2;
}

}  // namespace

// Built from the table alone, without reading the database. With `merging` false the keys keep
// their table values and FuncKeyMap is left as it was.
FuncList LoadSaleFuncList(bool merging) {
  FuncList out;
  for (const auto& row : kSaleKeys) out.List.push_back(saleKey(row));
  if (merging) merge(out.List);
  return out;
}

FuncList LoadPayFuncList(bool merging) {
  FuncList out;
  for (const auto& row : kPayKeys) out.List.push_back(payKey(row));
  // Index 2 is "fkf", so this line depends on the order of kPayKeys.
  out.List[2].FuncFullName = "付款方式";

  auto itemDb = db::ItemDb();
  // Only ways with pay_flag '0' whose acc_flag is null, blank or '0' are read.
  Result<std::vector<TBdPaymentInfo>> read =
      itemDb ? itemDb->Select<TBdPaymentInfo>(
                   "select * from t_bd_payment_info where pay_flag = '0' and "
                   "(acc_flag is null or trim(acc_flag) = '' or trim(acc_flag) = '0')")
             : Result<std::vector<TBdPaymentInfo>>(Status::Error("item.db is not open"));
  if (!read.ok()) {
    logger::Error("支付方式加载出错:%+v", WithStack(read.status()));
    // Returning here leaves PayWayList and OtherPayWayList as the last successful load set them.
    out.Ok = false;
    out.Msg = "支付方式加载出错!";
    return out;
  }
  std::vector<TBdPaymentInfo> rows = std::move(*read);
  if (gvar::CurProductType.Get() == "3") {
    rows = cloudEdits(std::move(rows));
  } else {
    // In the other flavours this way is added by hand; in flavour "3" it comes from a ZVP row
    // through cloudEdits.
    TBdPaymentInfo qpay = systemPayWay("qpay");
    qpay.PayName = "澜岳Pay核销";
    rows.push_back(qpay);
  }

  // Loaded once, so the checks below all look at the same parameters.
  auto sale = CurSaleParams.Load();
  // WeChat needs all four values. Alipay needs only its app id when alipay_UseAuthoriza is set,
  // otherwise both keys as well.
  const bool wechatReady = !sale->wzf_appid.empty() && !sale->wzf_mch_id.empty() &&
                           !sale->wzf_sub_mch_id.empty() && !sale->wzf_paternerkey.empty();
  const bool alipayReady = sale->alipay_UseAuthoriza
                               ? !sale->alipay_appid.empty()
                               : !sale->alipay_appid.empty() && !sale->alipay_key.empty() &&
                                     !sale->alipay_public_key.empty();

  std::vector<TBdPaymentInfo> others;
  for (const auto& row : rows) {
    const std::string code = lower(row.PayWay);
    // A way that is not set up gets no key but stays in `rows`, so PayWayList still contains it.
    if (code == "wxf" && !wechatReady) continue;
    if (code == "zfb" && !alipayReady) continue;
    // Four outcomes follow from the two lists: RMB (in both) gets neither a key nor a place in
    // `others`; ZVP (kListA only) goes to `others` without a key; GIF (kListB only) gets a key
    // without the code "Other"; EL (in neither) gets a key with that code and a place in `others`.
    const bool ownHandling = inList(kListB, code);
    if (!ownHandling) others.push_back(row);
    if (inList(kListA, code)) continue;

    TRmFunction key;
    // Lower case, so saved settings are found in FuncKeyMap only under the lower-case id, whatever
    // the case in the table.
    key.FuncId = code;
    key.FuncCode = code;
    key.FuncName = row.PayName;
    key.FuncFullName = row.PayName;
    // The list's length at this moment: with the 12 fixed keys in place the first way gets index
    // 12.
    key.FuncIndex = static_cast<int32_t>(out.List.size());
    key.CanModifyHotKey = true;
    key.IsEnabled = true;
    key.IsVisible = true;
    key.Location = "0";
    key.CanModifyLocation = false;
    key.FuncGroup = "2";
    key.FuncType = "1";
    if (code == "el") {
      key.PicCode = "icon-a-ic_elm";
    } else if (code == "mt") {
      key.PicCode = "icon-a-ic_meituan";
    } else if (code == "bd") {
      key.PicCode = "icon-a-ic_baidu";
    } else if (code == "dz") {
      key.PicCode = "icon-a-ic_dianping";
    } else if (code == "usd") {
      key.PicCode = "icon-a-ic_dollar";
    } else if (code == "wbc") {
      key.PicCode = "icon-a-ic_pricedifference";
    } else if (code == "wxf") {
      key.HotKey = "e";
      key.FuncName = "微信核销";
      key.PicCode = "icon-a-ic_wechat";
    } else if (code == "zfb") {
      key.HotKey = "f";
      key.FuncName = "支付宝核销";
      key.PicCode = "icon-a-ic_alipay";
    } else if (code == "shp") {
      key.Location = "2";
    } else if (code == "hxq") {
      key.Location = "1";
      key.HotKey = "=";
      key.FuncName = "优惠券";
      key.PicCode = "ic_meituan|ic_dy|ic_qjv";
    } else if (code == "hyf") {
      key.Location = "1";
      key.FuncName = "会员付";
      key.PicCode = "icon-a-ic_member";
    } else if (code == "hkd") {
      key.PicCode = "icon-a-ic_rmb-beifen";
    } else if (code == "kmk") {
      key.PicCode = "icon-a-ic_cami";
    } else if (code == "gzh") {
      key.PicCode = "icon-a-ic_account";
    } else if (code == "chq") {
      key.PicCode = "icon-a-ic_cash";
    } else if (code == "crd") {
      // Without a ready bank channel the CRD way loses its key and the two companion keys with it.
      if (!bankChannelReady()) continue;
      key.FuncName = "其它扫码付核销";
      key.PicCode = "icon-a-ic_rmbcredit";
      // The companions go in front of the CRD key, whose index was set before. With 12 keys in the
      // list, "otherscan" keeps its table index 1, "bank" gets 13, and "crd" follows them with 12.
      out.List.push_back(payKey(kOtherScan));
      TRmFunction bank = payKey(kBank);
      bank.FuncIndex = static_cast<int32_t>(out.List.size());
      out.List.push_back(bank);
    } else if (code == "qpay") {
      key.HotKey = "z";
      // Fixed at the first position after the table's 0 to 11, wherever the way stands among the
      // rows.
      key.FuncIndex = 12;
      key.FuncName = "澜岳Pay核销";
      key.PicCode = "icon-a-ic_pay";
    }
    if (!ownHandling) key.Code = "Other";
    // The fallback for ways without an icon of their own, for example "shp" or one unknown to the
    // chain above.
    if (key.PicCode.empty()) key.PicCode = "icon-a-morenzhifu1x";
    out.List.push_back(std::move(key));
  }
  // Moved out only now, because the loop above still reads `rows`. Both lists are set whether or
  // not `merging` is asked for.
  PayWayList.Set(std::move(rows));
  OtherPayWayList.Set(std::move(others));

  // Comes last so that the keys made from payment ways take their saved settings along with the
  // fixed ones.
  if (merging) merge(out.List);
  return out;
}

}  // namespace zavropos::gfunc
