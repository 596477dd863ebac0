// The sale-parameter loader: its data table, read row by row, and the rules of its special rows.
#include "zavropos/app/common/gfunc/sale_params.h"

#include <mutex>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::gfunc {
namespace {

using namespace paramload;
using S = SaleSettings;
using Row = ParamRow<S>;

// Until set-up supplies the real addresses, requests go to names that never resolve.
gvar::Shared<SaleServiceAddresses> addresses{SaleServiceAddresses{
    "https://member.zavropos.example", "https://member-test.zavropos.example",
    "https://mall88.zavropos.example", "https://mall.zavropos.example",
    "https://mall88-test.zavropos.example", "https://mall-test.zavropos.example"}};

// The training-date question of the shared services until another one is installed.
gvar::Shared<std::function<void()>> trainingDateAsker{std::function<void()>(SetStudyProDate)};

// ---- Rules of the special rows ----

// Rule 3: the decimals of prices and amounts are fixed.
void fixDecimals(const Row&, const ParamSource&, S& s) {
  s.PriceDecimals = 4;
  s.AmountShowDecimals = 2;
  s.AmountDecimals = 2;
}

// Rule 4: normal selling, serial-numbered lines kept apart.
void normalSelling(const Row&, const ParamSource&, S& s) {
  s.SaleMode = 1;
  s.SerialLineRule = true;
}

// Rule 5: without a stored business date (option off, or offline) bills take the current time.
void businessDate(const Row&, const ParamSource& src, S& s) {
  if (!s.pos_open_defdatetime || !src.online) s.BusinessDateTime = src.now;
}

// Rule A: "flag/length"; fewer than two parts leave the flag off and the length as it was.
void pluIdFormat(const Row& row, const ParamSource& src, S& s) {
  s.pos_plu_id_format = false;
  Param v = src.Lookup(row.cache, row.key);
  if (!v || v->empty()) return;
  auto parts = SplitParam(*v, '/');
  if (parts.size() < 2) return;
  s.pos_plu_id_format = parts[0] == "1";
  // The weight's digits lie between the prefix and the check digit of a 13-digit code; any
  // other length ("1/-2147483648") could only overflow the arithmetic of the parser.
  const int length = ReadInt32(parts[1]).value_or(0);
  s.ScaleItemCodeLength = length >= 1 && length <= 10 ? length : 0;
}

// Rule B: a one-character code 0, 1, 3 or 4 is the format itself; anything else is 2.
void freshQty(const Row& row, const ParamSource& src, S& s) {
  float value = 2;
  Param v = src.Lookup(row.cache, row.key);
  if (v && v->size() == 1) {
    char c = (*v)[0];
    if (c == '0' || c == '1' || c == '3' || c == '4') value = static_cast<float>(c - '0');
  }
  s.*std::get<float S::*>(row.setting) = value;
}

// Rule C: the one-character code 0, 1, 3 names the divisor 1, 10, 1000; anything else 100.
void freshAmt(const Row& row, const ParamSource& src, S& s) {
  float value = 100;
  Param v = src.Lookup(row.cache, row.key);
  if (v && v->size() == 1) {
    switch ((*v)[0]) {
      case '0':
        value = 1;
        break;
      case '1':
        value = 10;
        break;
      case '3':
        value = 1000;
        break;
      default:
        break;
    }
  }
  s.pos_plu_freshamt = value;
}

// Rule D: the cloud flavour applies the carried price unless told "0"; the back office reads
// a flag and keeps it when the parameter is gone.
void plu18Price(const Row& row, const ParamSource& src, S& s) {
  Param v = src.Lookup(row.cache, row.key);
  if (src.cloud)
    s.pos_plu18_apply_barcode_price = !(v && *v == "0");
  else
    s.pos_plu18_apply_barcode_price = ConvFlagKept(v, s.pos_plu18_apply_barcode_price);
}

// Rule F: the branch's own rounding mode first, then the general one, else "0".
void sumAmtTail(const Row& row, const ParamSource& src, S& s) {
  Param v = src.System(std::string(row.key) + "_" + src.branchNo);
  if (!v || v->empty()) v = src.System(row.key);
  s.pos_sumamt_tail = v && !v->empty() ? *v : "0";
}

// Rule G: a readable date is the training date, an unreadable one the current time.
void trainingDate(const Row& row, const ParamSource& src, S& s) {
  Param v = src.Lookup(row.cache, row.key);
  if (!v) return;
  s.TrainingDate = ReadDateTime(*v).value_or(src.now);
}

// Rule H: "flag/decimals", decimals 2 unless a second part reads as an integer.
void weightFormat(const Row& row, const ParamSource& src, S& s) {
  s.pos_wgtxsw_format = false;
  s.WeightDecimals = 2;
  Param v = src.Lookup(row.cache, row.key);
  if (!v) return;
  auto parts = SplitParam(*v, '/');
  s.pos_wgtxsw_format = parts[0] == "1";
  if (parts.size() >= 2)
    if (auto n = ReadInt32(parts[1])) s.WeightDecimals = *n;
}

// Rule I: the till's own limit first, then the branch's; only the five known rates count, each
// compared as a number.
void discountMax(const Row& row, const ParamSource& src, S& s) {
  Param v = src.System(LowerId(row.key));
  if (!v) v = src.System("pos_dct_max_" + src.branchNo);
  struct Known {
    double number;  // the rate as the decimal it stands for
    float rate;
  };
  static constexpr Known kKnown[] = {
      {0.1, 0.1f}, {0.5, 0.5f}, {0.9, 0.9f}, {1.0, 1.0f}, {0.05, 0.05f}};
  s.pos_dct_max = 0;
  if (!v) return;
  for (const auto& k : kKnown)
    if (NumberEquals(*v, k.number)) s.pos_dct_max = k.rate;
}

// Rule J: only a positive amount replaces the limit of change.
void maxChange(const Row& row, const ParamSource& src, S& s) {
  Param v = src.Lookup(row.cache, row.key);
  if (!v) return;
  if (auto f = ReadFloat32(*v); f && *f > 0) s.pos_max_givchg = *f;
}

// Rule K, first half: "1" turns the head flag on; nothing turns it off again.
void chargeHead(const Row& row, const ParamSource& src, S& s) {
  if (ConvFlag(src.Lookup(row.cache, row.key))) s.pos_charge_head = true;
}

// Rule K, second half: with heads on this load the head shop number is read, else it is the
// shop number itself.
void shopNoHead(const Row& row, const ParamSource& src, S& s) {
  if (ConvFlag(src.System("pos_charge_head"))) {
    if (Param v = src.Lookup(row.cache, row.key)) s.vrelpay_shopno_head = *v;
  } else {
    s.vrelpay_shopno_head = s.vrelpay_shopno;
  }
}

// Rule L: the new sub-app id, else the old one.
void subAppId(const Row& row, const ParamSource& src, S& s) {
  if (Param v = src.Lookup(row.cache, row.key)) s.wzf_sub_appid_new = *v;
  if (s.wzf_sub_appid_new.empty())
    if (Param old = src.System("wzf_sub_appid")) s.wzf_sub_appid_new = *old;
}

// Rule M: a printed member field is on exactly when its parameter is "1".
void memberPrint(const Row& row, const ParamSource& src, S& s) {
  s.*std::get<bool S::*>(row.setting) = ConvFlag(src.Lookup(row.cache, row.key));
}

// Rule M, masking: a present masking parameter turns masking on when the field is printed;
// nothing turns it off. `printedKey` is the field's own parameter.
void memberMask(const Row& row, const ParamSource& src, S& s, std::string_view printedKey) {
  if (ConvFlag(src.System(printedKey)) && src.Lookup(row.cache, row.key))
    s.*std::get<bool S::*>(row.setting) = true;
}
void memberNameMask(const Row& row, const ParamSource& src, S& s) {
  memberMask(row, src, s, "pos_vipname_print");
}
void memberNoMask(const Row& row, const ParamSource& src, S& s) {
  memberMask(row, src, s, "pos_vipno_print");
  if (src.cloud) s.pos_vipno_print = true;  // the cloud platform always prints the member number
}

// Rule N: the merchant number at the member service, then the service's address.
void cloudMerchant(const Row& row, const ParamSource& src, S& s) {
  if (Param v = src.Lookup(row.cache, row.key)) s.Cloud_merchantId_bak = ReadInt64(*v).value_or(0);
  auto a = addresses.Get();
  s.MemberServiceUrl = src.vipTest ? a.memberTest : a.memberProduction;
}

// Rule O: a shop id of more than two characters picks the mall's version and address.
void mallShop(const Row&, const ParamSource& src, S& s) {
  const std::string& shop = s.wx_shopid;
  if (shop.size() <= 2) return;
  if (shop[0] == '8')
    s.MallApiVersion = "2.5";
  else if (shop[0] == '5')
    s.MallApiVersion = "3.0";
  bool is88 = shop.starts_with("88");
  auto a = addresses.Get();
  if (src.wxTest)
    s.MallServiceUrl = is88 ? a.mallTest88 : a.mallTest;
  else
    s.MallServiceUrl = is88 ? a.mallProduction88 : a.mallProduction;
}

constexpr Cache T = Cache::Till;
constexpr Cache Y = Cache::System;
constexpr Cache B = Cache::Both;

// The setting's name and member, spelled once.
#define SET(field) #field, &S::field

// clang-format off
const Row kRows[] = {
    // Training mode, business date and item search.
    {"pos_discern_vip", T, Conv::Flag, "", "", SET(pos_discern_vip)},
    {"pos_fastpay_bycode", T, Conv::Flag, "", "", SET(pos_fastpay_bycode)},
    {"studydisplay", T, Conv::Flag, "", "", SET(studydisplay)},
    {"zbm_search_first", Y, Conv::Flag, "", "", SET(zbm_search_first)},
    {"pos_zjm_input", Y, Conv::Flag, "", "", SET(pos_zjm_input)},
    {"code_search_like", Y, Conv::Flag, "", "", SET(code_search_like)},
    {"zjm_search_first", Y, Conv::Flag, "", "", SET(zjm_search_first)},
    {"pos_w_ChangeAmt", Y, Conv::Flag, "", "", SET(pos_w_ChangeAmt)},
    {"pos_qty_to_kg", T, Conv::Flag, "", "", SET(pos_qty_to_kg)},
    {"pos_plu_freshno", Y, Conv::TextOr, "22", "", SET(pos_plu_freshno)},
    {"check_ean13", T, Conv::Flag, "", "1", SET(check_ean13)},
    {"pos_plu_id_format", Y, Conv::Rule, "", "A", SET(pos_plu_id_format), pluIdFormat},
    {"pos_plu_freshqty", Y, Conv::Rule, "", "B", SET(pos_plu_freshqty), freshQty},
    {"pos_plu_freshqty_js", Y, Conv::Rule, "", "B", SET(pos_plu_freshqty_js), freshQty},
    {"pos_plu_freshamt", Y, Conv::Rule, "", "C", SET(pos_plu_freshamt), freshAmt},
    {"pos_plu_money_code_six_num", Y, Conv::Flag, "", "", SET(pos_plu_money_code_six_num)},
    {"vip_price_type", Y, Conv::TextOr, "0", "", SET(vip_price_type)},
    {"pos_fresh_rule_mode", Y, Conv::AlwaysOn, "", "2", SET(pos_fresh_rule_mode)},
    {"isItemExactMatch", Y, Conv::Flag, "", "", SET(isItemExactMatch)},
    {"isContainItemPreciseFuzzy", Y, Conv::Flag, "", "", SET(isContainItemPreciseFuzzy)},
    {"isContainItemSubNo", Y, Conv::Flag, "", "", SET(isContainItemSubNo)},
    {"isContainItemName", Y, Conv::Flag, "", "", SET(isContainItemName)},
    {"isContainItemRem", Y, Conv::Flag, "", "", SET(isContainItemRem)},
    {"isContainItemSupcust", Y, Conv::Flag, "", "", SET(isContainItemSupcust)},
    {"is_account_item_grant", Y, Conv::Flag, "", "", SET(is_account_item_grant)},
    {"brand_one_level_6bit", Y, Conv::Flag, "", "3", SET(brand_one_level_6bit), fixDecimals},
    {"pos_query_item", Y, Conv::Flag, "", "", SET(pos_query_item)},
    {"isContainItemBarcode", Y, Conv::Flag, "", "", SET(isContainItemBarcode)},
    {"pos_barcode_ntppc", Y, Conv::Flag, "", "", SET(pos_barcode_ntppc)},
    {"pos_barcode_tmppc", Y, Conv::Flag, "", "", SET(pos_barcode_tmppc)},
    {"itembarcode_select", T, Conv::Flag, "", "", SET(itembarcode_select)},
    {"pos_open_defdatetime", Y, Conv::Flag, "", "5", SET(pos_open_defdatetime), businessDate},
    {"pricediscount", T, Conv::Text, "", "", SET(pricediscount)},
    {"pos_prc_zero_sale", Y, Conv::Flag, "", "", SET(pos_prc_zero_sale)},
    {"pos_zero_sale_alert", Y, Conv::FlagOnWhenAbsent, "", "", SET(pos_zero_sale_alert)},

    // Stock, scale codes, returns and salespersons.
    {"pos_stock_decimal", Y, Conv::Flag, "", "", SET(pos_stock_decimal)},
    {"pos_chk_stock_qty", T, Conv::Flag, "", "", SET(pos_chk_stock_qty)},
    {"pos_non_stock_alert", Y, Conv::Flag, "", "", SET(pos_non_stock_alert)},
    {"pos_non_stock_sale", Y, Conv::FlagOnWhenAbsent, "", "", SET(pos_non_stock_sale)},
    {"recordbarcode", T, Conv::FlagOnWhenAbsent, "", "", SET(recordbarcode)},
    {"pos_plu18_apply_barcode_price", Y, Conv::Rule, "", "D", SET(pos_plu18_apply_barcode_price), plu18Price},
    {"get_last_vipprice", Y, Conv::Flag, "", "", SET(get_last_vipprice)},
    {"sum_item", T, Conv::Flag, "", "", SET(sum_item)},
    {"display_stockqty", T, Conv::Flag, "", "", SET(display_stockqty)},
    {"pos_continuity_get_weight", T, Conv::Flag, "", "", SET(pos_continuity_get_weight)},
    {"pos_del_item_type", T, Conv::AlwaysOff, "", "2", SET(pos_del_item_type)},
    {"pos_max_sale_qty", Y, Conv::IntOr, "1000", "", SET(pos_max_sale_qty)},
    {"print_qty_dec_digit", T, Conv::IntAbsentGives, "2", "E", SET(QtyDecimals)},
    {"pos_rtn_wash", Y, Conv::FlagOnWhenAbsent, "", "", SET(pos_rtn_wash)},
    {"pos_ret_only", Y, Conv::FlagOnWhenAbsent, "", "", SET(pos_ret_only)},
    {"pos_sumamt_tail", Y, Conv::Rule, "", "F", SET(pos_sumamt_tail), sumAmtTail},
    {"is_pos_last_sale", Y, Conv::Flag, "", "", SET(is_pos_last_sale)},
    {"saleman_equals_cashier", Y, Conv::Flag, "", "", SET(saleman_equals_cashier)},
    {"pos_saleman_input", Y, Conv::Flag, "", "", SET(pos_saleman_input)},
    {"pos_saleman_more", Y, Conv::Flag, "", "", SET(pos_saleman_more)},
    {"is_open_foodsale", T, Conv::Flag, "", "", SET(is_open_foodsale)},
    {"foodsalestyle", T, Conv::Flag, "", "4", SET(foodsalestyle), normalSelling},
    {"pos_no_add_weight", T, Conv::Flag, "", "", SET(pos_no_add_weight)},

    // Members.
    {"pos_vip_dct_item", Y, Conv::Flag, "", "", SET(pos_vip_dct_item)},
    {"vip_price_get_sale", Y, Conv::Flag, "", "", SET(vip_price_get_sale)},
    {"pos_vipday_dis", Y, Conv::TextAbsentGives, "0", "", SET(pos_vipday_dis)},
    {"studyDate", T, Conv::Rule, "", "G", "TrainingDate", {}, trainingDate},
    {"pos_vipday_cardtype", Y, Conv::Text, "", "", SET(pos_vipday_cardtype)},
    {"vipday_item_discount", Y, Conv::Flag, "", "", SET(vipday_item_discount)},
    {"pos_vipday_branch", Y, Conv::TextAbsentGivesBranchNo, "", "", SET(pos_vipday_branch)},
    {"defalut_vipday_dis", Y, Conv::FloatOr, "1", "", SET(defalut_vipday_dis)},

    // Weighing, totals and discounts.
    {"inputplu13_is_check_stock", Y, Conv::Flag, "", "", SET(inputplu13_is_check_stock)},
    {"pos_record_notice", Y, Conv::Flag, "", "", SET(pos_record_notice)},
    {"pos_auto_kb_sale", T, Conv::Flag, "", "", SET(pos_auto_kb_sale)},
    {"pos_w_AmtRange", Y, Conv::FloatOrKept, "0", "", SET(pos_w_AmtRange)},
    {"return_sale_money", Y, Conv::FlagOnWhenAbsent, "", "", SET(return_sale_money)},
    {"pos_wgtxsw_format", T, Conv::Rule, "", "H", SET(pos_wgtxsw_format), weightFormat},
    {"local_pos_dct_max", Y, Conv::Rule, "", "I", SET(pos_dct_max), discountMax},
    {"allpayway", T, Conv::Flag, "", "", SET(allpayway)},
    {"pos_promotion_goods", Y, Conv::Flag, "", "", SET(pos_promotion_goods)},
    {"pos_max_givchg", Y, Conv::Rule, "", "J", SET(pos_max_givchg), maxChange},

    // Payment channels and online services.
    {"pos_getnum_gwj", Y, Conv::Flag, "", "", SET(pos_getnum_gwj)},
    {"pos_chg_sav", Y, Conv::Flag, "", "", SET(pos_chg_sav)},
    {"http_wgc_proxy", Y, Conv::Text, "", "", SET(HttpProxy)},
    {"vrelpay_shopno", Y, Conv::Text, "", "", SET(vrelpay_shopno)},
    {"pos_charge_head", Y, Conv::Rule, "", "K", SET(pos_charge_head), chargeHead},
    {"vrelpay_shopno_head", Y, Conv::Rule, "", "K", SET(vrelpay_shopno_head), shopNoHead},
    {"wzf_appid", Y, Conv::Text, "", "", SET(wzf_appid)},
    {"wzf_mch_id", Y, Conv::Text, "", "", SET(wzf_mch_id)},
    {"wzf_sub_mch_id", Y, Conv::Text, "", "", SET(wzf_sub_mch_id)},
    {"wzf_paternerkey", Y, Conv::Text, "", "", SET(wzf_paternerkey)},
    {"wzf_sub_appid_new", Y, Conv::Rule, "", "L", SET(wzf_sub_appid_new), subAppId},
    {"vrelpay_facefirst", Y, Conv::Flag, "", "", SET(vrelpay_facefirst)},
    {"alipay_UseAuthoriza", Y, Conv::Flag, "", "", SET(alipay_UseAuthoriza)},
    {"alipay_appid", Y, Conv::Text, "", "", SET(alipay_appid)},
    {"alipay_public_key", Y, Conv::Text, "", "", SET(alipay_public_key)},
    {"alipay_key", Y, Conv::Text, "", "", SET(alipay_key)},
    {"alipay_dis_mode", Y, Conv::Text, "", "", SET(alipay_dis_mode)},
    {"TestTAX", T, Conv::FlagKept, "", "", SET(TestTAX)},
    {"cz_check_unstable", T, Conv::Flag, "", "", SET(cz_check_unstable)},
    {"pos_auto_get_weight", T, Conv::AlwaysOn, "", "2", SET(pos_auto_get_weight)},
    {"pos_is_showwgt", T, Conv::Flag, "", "", SET(pos_is_showwgt)},
    {"pos_weight_noprompt", Y, Conv::Flag, "", "", SET(pos_weight_noprompt)},
    {"pos_vip_saleman", Y, Conv::Flag, "", "", SET(pos_vip_saleman)},

    // Promotions, prices and receipts.
    {"pos_return_tj", Y, Conv::Flag, "", "", SET(pos_return_tj)},
    {"pos_ps_nopu", Y, Conv::Flag, "", "", SET(pos_ps_nopu)},
    {"pos_scalqty_modify", Y, Conv::Flag, "", "", SET(pos_scalqty_modify)},
    {"discount_by_cuxiao", Y, Conv::Flag, "", "", SET(discount_by_cuxiao)},
    {"pos_speprice_single", Y, Conv::Flag, "", "", SET(pos_speprice_single)},
    {"pos_vipname_print", Y, Conv::Rule, "", "M", SET(pos_vipname_print), memberPrint},
    {"pos_vpname_print_hid", Y, Conv::Rule, "", "M", SET(pos_vpname_print_hid), memberNameMask},
    {"pos_vipno_print", Y, Conv::Rule, "", "M", SET(pos_vipno_print), memberPrint},
    {"pos_vipno_print_hid", Y, Conv::Rule, "", "M", SET(pos_vipno_print_hid), memberNoMask},
    {"pos_dis_on_source", Y, Conv::Flag, "", "", SET(pos_dis_on_source)},
    {"pos_neg_prc_alert", Y, Conv::Flag, "", "", SET(pos_neg_prc_alert)},
    {"price_customer", Y, Conv::Flag, "", "", SET(price_customer)},
    {"uprice_not_sourcepc", Y, Conv::Flag, "", "", SET(uprice_not_sourcepc)},
    {"low_sale_price", Y, Conv::Flag, "", "", SET(low_sale_price)},
    {"gi_giv_num", T, Conv::Flag, "", "", SET(gi_giv_num)},
    {"gifitem_num", T, Conv::Flag, "", "", SET(gifitem_num)},
    {"pos_gd_exit", T, Conv::AlwaysOn, "", "2", SET(pos_gd_exit)},
    {"pos_no_input_dec", T, Conv::Flag, "", "", SET(pos_no_input_dec)},
    {"int_quantity", T, Conv::Flag, "", "", SET(int_quantity)},
    {"pos_delitem_cleanvip", T, Conv::Flag, "", "", SET(pos_delitem_cleanvip)},
    {"pos_show_num_notweight", T, Conv::Flag, "", "", SET(pos_show_num_notweight)},
    {"Cloud_merchantId_bak", Y, Conv::Rule, "", "N", SET(Cloud_merchantId_bak), cloudMerchant},

    // Member service, mall, voice and whole-bill checks.
    {"Cloud_privateSecretKey_bak", Y, Conv::Text, "", "", SET(Cloud_privateSecretKey_bak)},
    {"Cloud_privateSecretOffset_bak", Y, Conv::Text, "", "", SET(Cloud_privateSecretOffset_bak)},
    {"wx_shopid", Y, Conv::Text, "", "O", SET(wx_shopid), mallShop, true},
    {"wxsf_privateSecretKey", Y, Conv::Text, "", "", SET(wxsf_privateSecretKey), nullptr, true},
    {"wxsf_privateSecretOffset", Y, Conv::Text, "", "", SET(wxsf_privateSecretOffset), nullptr, true},
    {"double_module", T, Conv::FlagKept, "", "", SET(double_module)},
    {"isscan_fail_voice", T, Conv::FlagKept, "", "", SET(isscan_fail_voice)},
    {"pos_tts_open", T, Conv::FlagKept, "", "", SET(pos_tts_open)},
    {"pos_tts_open_amount", T, Conv::FlagKept, "", "", SET(pos_tts_open_amount)},
    {"pos_price_new_all", B, Conv::Flag, "", "", SET(pos_price_new_all)},
    {"pos_speprice_all", B, Conv::Flag, "", "", SET(pos_speprice_all)},
    {"pos_dis_new_all", B, Conv::Flag, "", "", SET(pos_dis_new_all)},
};
// clang-format on

#undef SET

}  // namespace

std::span<const ParamRow<SaleSettings>> SaleParamRows() { return kRows; }

SaleServiceAddresses GetSaleServiceAddresses() { return addresses.Get(); }
void SetSaleServiceAddresses(SaleServiceAddresses a) { addresses.Set(std::move(a)); }

std::string CloudMallHostSetting(const std::string& shopId) {
  auto local = config::LocalConfig();
  const bool test = local && local->GetString("wxtest") == "1";
  const bool micro = shopId.starts_with("88");
  if (test) return micro ? "MallTestMicroShopHost" : "MallTestShopApiHost";
  return micro ? "MallMicroShopHost" : "MallShopApiHost";
}

std::string MallAddressMissingText(const std::string& shopId) {
  return "未设置商城地址,请在config.json中设置" + CloudMallHostSetting(shopId) + "!";
}

void SetTrainingDateAsker(std::function<void()> ask) { trainingDateAsker.Set(std::move(ask)); }

model::ResultData LoadSaleParams(const std::string& askTrainingDate) {
  if (askTrainingDate == "1")
    if (auto ask = trainingDateAsker.Get()) ask();
  ParamSource src = ParamSource::Current();
  SaleSettings next = *CurSaleParams.Load();
  ApplyRows(SaleParamRows(), src, next);
  // Offline the stored business date is not used: the bills follow the clock, not the load time.
  SetDefDateTime(next.pos_open_defdatetime && src.online, next.BusinessDateTime);
  // One proxy for the whole process: the helpers that read it themselves use the loaded one too.
  http::SetHttpProxy(next.HttpProxy);
  CurSaleParams.Store(std::move(next));
  return model::ResultData::Ok();
}

void SetBusinessDateTime(os::TimePoint when) {
  std::lock_guard lock(SaleParamsLock);
  SaleSettings next = *CurSaleParams.Load();
  next.BusinessDateTime = when;
  SetDefDateTime(next.pos_open_defdatetime, when);
  CurSaleParams.Store(std::move(next));
}

}  // namespace zavropos::gfunc
