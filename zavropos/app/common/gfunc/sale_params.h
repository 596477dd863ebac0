// The sale settings: the sale, price, stock, member and payment parameters as the sale core,
// promotions, payment, membership, printing and the bill history read them. A load builds a new
// SaleSettings and publishes it whole; readers take the current one without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::gfunc {

// Each setting bears the name of the parameter it comes from; the member initialisers are the
// values before the first load. Comments name what a setting controls where its name does not.
struct SaleSettings {
  // Training mode, business date and item search.
  bool pos_discern_vip = false;
  bool pos_fastpay_bycode = false;
  bool studydisplay = false;  // training mode: sales are not recorded
  bool zbm_search_first = false;
  bool pos_zjm_input = false;  // item entry by mnemonic code
  bool code_search_like = false;
  bool zjm_search_first = false;
  bool pos_w_ChangeAmt = false;
  bool pos_qty_to_kg = false;      // scale quantities in kilograms
  std::string pos_plu_freshno;     // prefix of scale barcodes
  bool check_ean13 = false;        // check digit of scanned codes (till parameter only)
  bool pos_plu_id_format = false;  // scale barcode layout flag
  int ScaleItemCodeLength = 0;     // item-code length of scale barcodes
  float pos_plu_freshqty = 0;      // quantity format of weighed scale barcodes
  float pos_plu_freshqty_js = 0;   // quantity format of counted scale barcodes
  float pos_plu_freshamt = 0;      // divisor of the amount in scale barcodes
  bool pos_plu_money_code_six_num = false;
  std::string vip_price_type;
  bool pos_fresh_rule_mode = false;
  bool isItemExactMatch = false;
  bool isContainItemPreciseFuzzy = false;
  bool isContainItemSubNo = false;
  bool isContainItemName = false;
  bool isContainItemRem = false;
  bool isContainItemSupcust = false;
  bool is_account_item_grant = false;
  bool brand_one_level_6bit = false;
  int PriceDecimals = 0;       // unit prices in price change, discount and line prices
  int AmountShowDecimals = 0;  // amounts shown, printed and sent to the display
  int AmountDecimals = 0;      // amounts in totals, payment and bill-total rounding
  bool pos_query_item = false;
  bool isContainItemBarcode = false;
  bool pos_barcode_ntppc = false;
  bool pos_barcode_tmppc = false;
  bool itembarcode_select = false;
  bool pos_open_defdatetime = false;  // bills dated with BusinessDateTime
  os::TimePoint BusinessDateTime{};   // the stored business date-time
  std::string pricediscount;
  bool pos_prc_zero_sale = false;
  bool pos_zero_sale_alert = false;

  // Stock, scale codes, returns and salespersons.
  bool pos_stock_decimal = false;
  bool pos_chk_stock_qty = false;
  bool pos_non_stock_alert = false;
  bool pos_non_stock_sale = false;
  bool recordbarcode = false;
  bool pos_plu18_apply_barcode_price = false;
  bool get_last_vipprice = false;
  bool sum_item = false;  // equal bill lines merged
  bool display_stockqty = false;
  bool pos_continuity_get_weight = false;
  bool pos_del_item_type = false;
  int pos_max_sale_qty = 0;  // largest quantity of one line
  int QtyDecimals = 2;       // decimals of quantities in sale computations
  bool pos_rtn_wash = false;
  bool pos_ret_only = false;
  std::string pos_sumamt_tail;  // rounding mode of bill totals
  bool is_pos_last_sale = false;
  bool saleman_equals_cashier = false;
  bool pos_saleman_input = false;
  bool pos_saleman_more = false;
  bool is_open_foodsale = false;
  bool foodsalestyle = false;
  int SaleMode = 0;             // 1 normal selling, 3 unattended selling
  bool SerialLineRule = false;  // serial-numbered lines are never merged
  bool pos_no_add_weight = false;

  // Members.
  bool pos_vip_dct_item = false;
  bool vip_price_get_sale = false;
  std::string pos_vipday_dis;
  os::TimePoint TrainingDate{};  // from the till parameter studyDate
  std::string pos_vipday_cardtype;
  bool vipday_item_discount = false;
  std::string pos_vipday_branch;
  float defalut_vipday_dis = 0;

  // Weighing, totals and discounts.
  bool inputplu13_is_check_stock = false;
  bool pos_record_notice = false;
  bool pos_auto_kb_sale = false;
  float pos_w_AmtRange = 0;
  bool return_sale_money = false;
  bool pos_wgtxsw_format = false;  // weight display flag
  int WeightDecimals = 0;          // decimals of shown weights
  float pos_dct_max = 0;           // largest whole-bill discount rate
  bool allpayway = false;
  bool pos_promotion_goods = false;
  float pos_max_givchg = 100;  // largest change given

  // Payment channels and online services.
  bool pos_getnum_gwj = false;
  bool pos_chg_sav = false;
  std::string HttpProxy;  // proxy of requests to outside services
  std::string vrelpay_shopno;
  bool pos_charge_head = false;
  std::string vrelpay_shopno_head;
  std::string wzf_appid;
  std::string wzf_mch_id;
  std::string wzf_sub_mch_id;
  std::string wzf_paternerkey;
  std::string wzf_sub_appid_new;
  bool vrelpay_facefirst = false;
  bool alipay_UseAuthoriza = false;
  std::string alipay_appid;
  std::string alipay_public_key;
  std::string alipay_key;
  std::string alipay_dis_mode = "3";
  bool TestTAX = false;  // e-invoice test mode
  bool cz_check_unstable = false;
  bool pos_auto_get_weight = false;
  bool pos_is_showwgt = false;
  bool pos_weight_noprompt = false;
  bool pos_vip_saleman = false;

  // Promotions, prices and receipts.
  bool pos_return_tj = false;
  bool pos_ps_nopu = false;
  bool pos_scalqty_modify = false;
  bool discount_by_cuxiao = false;
  bool pos_speprice_single = false;
  bool pos_vipname_print = false;
  bool pos_vpname_print_hid = false;
  bool pos_vipno_print = false;
  bool pos_vipno_print_hid = false;
  bool pos_dis_on_source = false;
  bool pos_neg_prc_alert = false;
  bool price_customer = false;
  bool uprice_not_sourcepc = false;
  bool low_sale_price = false;
  bool gi_giv_num = false;
  bool gifitem_num = false;
  bool pos_gd_exit = false;
  bool pos_no_input_dec = false;
  bool int_quantity = false;
  bool pos_delitem_cleanvip = false;
  bool pos_show_num_notweight = false;
  int64_t Cloud_merchantId_bak = 0;  // merchant number at the cloud member service
  std::string MemberServiceUrl;      // address of the cloud member service

  // Member service, mall, voice and whole-bill checks.
  std::string Cloud_privateSecretKey_bak;
  std::string Cloud_privateSecretOffset_bak;
  std::string wx_shopid;       // shop id of the online mall
  std::string MallApiVersion;  // "2.5" or "3.0"
  std::string MallServiceUrl;  // address of the online mall's service
  std::string wxsf_privateSecretKey;
  std::string wxsf_privateSecretOffset;
  bool double_module = false;  // the customer display program is used
  bool isscan_fail_voice = false;
  bool pos_tts_open = false;
  bool pos_tts_open_amount = false;
  bool pos_price_new_all = false;
  bool pos_speprice_all = false;
  bool pos_dis_new_all = false;
};

// The current sale settings. Readers Load() a whole version; only LoadSaleParams and
// SetBusinessDateTime publish, both under SaleParamsLock.
inline gvar::Snapshot<SaleSettings> CurSaleParams;

// The addresses the sale settings choose between: settings of the program whose defaults name
// hosts that never resolve; set-up (and tests) replace them.
struct SaleServiceAddresses {
  std::string memberProduction, memberTest;      // cloud member service
  std::string mallProduction88, mallProduction;  // online mall, shop ids "88…" and others
  std::string mallTest88, mallTest;
};
// The addresses in use; the next load picks from the replaced ones.
SaleServiceAddresses GetSaleServiceAddresses();
void SetSaleServiceAddresses(SaleServiceAddresses addresses);
// The config.json key of the online mall's host a cloud till uses for the shop: the micro-shop
// for ids "88…", the shop API for others; their test hosts with wxtest "1".
std::string CloudMallHostSetting(const std::string& shopId);
// The cashier's text for a cloud till's mall whose host is not set, naming the setting.
std::string MallAddressMissingText(const std::string& shopId);

// Installs the training-date question that LoadSaleParams("1") asks before loading (it blocks
// until the cashier answers); SetStudyProDate until another is installed, none after nullptr.
void SetTrainingDateAsker(std::function<void()> ask);

// With "1" first asks the training date, then reads every sale parameter from the caches in the
// order of SaleParamRows and publishes the new settings. Never fails; always 200. The caller
// holds SaleParamsLock (InitSysParams does).
model::ResultData LoadSaleParams(const std::string& askTrainingDate);

// Stores a new business date-time in the current settings. Takes SaleParamsLock.
void SetBusinessDateTime(os::TimePoint when);

// The loader's data table, in reading order.
std::span<const paramload::ParamRow<SaleSettings>> SaleParamRows();

}  // namespace zavropos::gfunc
