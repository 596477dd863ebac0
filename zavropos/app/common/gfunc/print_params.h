// The print settings: receipt, printer, cash-drawer, scale and some promotion parameters as
// printing, the drawer, the scales, promotions, the test receipt and the bill history read them.
// A load builds a new PrintSettings and publishes it whole; readers take the current one without
// waiting.
#pragma once

#include <array>
#include <span>
#include <string>

#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::gfunc {

// Most receipt settings are short codes ("1" print, "0" not, a number of copies, a width, a
// font) that their readers compare as text. Each bears the name of its parameter; a parameter
// read twice in two forms gives its second, flag form the suffix _flag (and its unread text form
// of pos_print_freshBarcode the suffix _text). Member initialisers are the values before the
// first load.
struct PrintSettings {
  std::string ReceiptDefaultTitle = "澜岳软件";   // title when no title line is set
  std::array<std::string, 6> ReceiptFooterLines;  // line 1 is pos_prn_footer1

  // Receipt head, lines and totals.
  std::string pos_prn_title_big = "1";
  std::string SysReceiptTitle;  // title line from the branch's system parameters
  std::string pos_prn_title1;
  std::string pos_prn_title2;
  std::string pos_prn_title3;
  std::string pos_prn_title4;
  std::string pos_prn_branchno;
  std::string pos_prn_branchname = "0";
  std::string pos_prn_storeno;
  std::string pos_prn_storename = "0";
  std::string print_sale_man_no;
  std::string print_sale_man_name = "1";
  std::string print_oper_no = "0";
  std::string print_oper_name = "1";
  std::string print_sheet_no = "1";
  std::string print_last_sheet_no;
  std::string pos_prn_sheetno_code;
  std::string print_rdm_no;
  std::string random_num;  // "1": random numbering of bills
  std::string print_time = "1";
  std::string print_time_second = "1";
  std::string pos_prn_itemname = "1";
  std::string prt_cn_line_flag;
  std::string prt_gift_item_flag;
  std::string pos_prn_zbm;
  std::string pos_prn_source = "1";
  std::string prt_row_dicount;
  std::string prt_promote_flag;
  std::string no_print_price;
  std::string prt_base_sn_flag;
  std::string is_print_memo;
  std::string pos_serialno;
  std::string is_print_jin;
  std::string pos_prn_footer1;
  std::string pos_prn_sum_source;
  std::string pos_prn_sum_amt = "0";
  std::string pos_prn_change = "1";
  std::string pos_prn_dis_amt = "1";
  std::string pos_prn_real_amt;
  std::string pos_prn_chg = "1";
  std::string pos_prn_sendamt;
  std::string pos_prn_other_zl;
  std::string emptyline;  // blank lines after the footer
  std::string pos_prn_vrel;

  // Vouchers, customer block, column widths, layout and copies.
  std::string pos_prn_giftcert = "1";
  std::string pos_prn_certbags = "1";
  std::string pos_prn_giftcert_type;
  std::string pos_prn_giftvailddate = "1";
  std::string pos_prn_giftweek = "1";
  std::string pos_prn_giftuseamt = "1";
  std::string pos_prn_giftmemochk = "1";
  std::string pos_prn_giftmemotxt;
  std::string pos_prn_custinfo = "1";
  std::string pos_prn_custadd = "1";
  std::string pos_prn_custmemo;
  std::string xp_prt_len = "40";  // characters per receipt line
  std::string xp_item_len;
  std::string xp_qty_len;
  std::string xp_prc_len;
  std::string xp_cnt_len;
  std::string xp_info_len;
  std::string xp_payway_len;
  std::string xp_pay_len;
  std::string xp_logo_print;
  std::string xp_bimage_print;
  std::string xp_logo_addr;
  std::string xp_bimage_addr;
  std::string xp_qty_print;
  std::string xp_prc_print;
  std::string xp_cnt_print;
  std::string xp_payway_print;
  std::string xp_pay_print;
  std::string pos_prnbus_eleinvoice;
  std::string pos_prnque_eleinvoice;
  std::string pos_print_freshBarcode_text;
  std::string pos_prn_atonce;
  std::string pos_prn_gd;
  std::string pos_prn_gd_detail;
  std::string pos_prn_gd_detail_onlynew;
  std::string pos_prn_piece;
  std::string pos_prn_after_pay;
  std::string pos_prn_num;
  std::string pos_prn_num_worder;
  std::string pos_jici_num;
  std::string pos_save_num;
  std::string pos_wxf_zfb_num;
  std::string pos_vrelpay_num;
  std::string pos_fjypay_num;
  std::string pos_save_add_num;
  std::string pos_rent_prt_num;
  std::string pos_vas_prt_num;
  std::string pos_jc_num;
  std::string pos_dh_prt_num;

  // Decimals, printer, drawer and member block.
  int print_qty_dec_digit = 2;
  int print_price_dec_digit = 2;
  int print_amt_dec_digit = 2;
  int print_sum_amt_dec_digit = 2;
  std::string PrinterName;  // Windows printer used through Quillport
  std::string PrinterPort;  // serial port of the receipt printer
  std::string win_print_cashbox;
  std::string print_fontname;
  std::string print_fontsize;
  std::string print_pagecount;
  std::string print_more_page;
  std::string print_custom_page;
  std::string drawer;
  std::string drawer_ord = "27,112,0,128,128";  // drawer kick as decimal byte values
  std::string drawer_ord_file;
  bool pos_prn_foodcardno = false;
  bool pos_print_eg = false;
  bool pos_merge_print = false;
  bool cust_send = false;
  bool pos_sav_prnname = false;
  bool pos_sav_prnflow = false;
  bool pos_sav_prnflow_hid = false;
  bool pos_sav_prnamt = false;
  std::string weight_com_machine;  // model of the serial pricing scale
  std::string weight_com_port;
  std::string weight_com_bond;  // baud rate of the scale
  std::string weight_com_buf;
  std::string weight_com_check;
  std::string weight_com_databit;
  std::string weight_com_stopbit;
  std::string pos_getweight_rate;   // scale polling interval
  std::string pos_getweight_sleep;  // wait before reading a scale answer
  bool pos_auto_get_weight = false;
  bool pos_get_weight = false;
  std::string pos_prn_recept_change;
  bool pos_vip_tel = false;
  bool pos_sav_prnconsum = false;

  // Member block, promotion options, scales and printer choice.
  bool pos_print_jf_bc = false;
  bool pos_vip_consume = false;
  bool pos_vip_reprint = false;
  bool Vip_Offline_Key = false;
  bool pos_vip_usenum = false;
  bool pos_vip_validdate = false;
  bool pos_vip_address = false;
  bool pos_vip_detail_addr = false;
  bool pos_prn_recept = false;
  bool pos_vipsav_branch = false;
  bool nameOrPhone_ShowType = false;  // member shown by name (on) or telephone
  bool check_only_currrow_DD = false;
  bool allow_plan_dis = false;
  bool prom_ps_first = false;
  bool pos_te_not_vprice = false;
  bool pos_amt_on_source = false;
  bool pos_amt_join_full = true;  // special items join whole-bill plans
  bool pos_cx_ma_sepcitemex = true;
  bool pos_cal_qty = false;
  bool plan_vip_ps = false;
  bool pos_yctj = false;
  std::string TradeVersions;
  bool pos_print_freshBarcode = false;  // scale barcode printed on lines
  bool pos_is_AcsAa5a = false;
  bool pos_is_Tcs200 = false;
  bool pos_is_TcsDigit = false;
  std::string pc_scalestype;       // model of the PC scale
  bool select_win_print = false;   // receipts on a Windows printer instead of the serial one
  bool is_use_pcscaleapi = false;  // a scale is driven by this program
  bool pos_prn_branchname_flag = false;
  bool pos_serialno_flag = false;
  bool pos_prn_itemname_flag = false;
  bool pos_prn_zbm_flag = false;
  bool unen_dis_nodis = false;
  bool PromotionBrandSixDigits = false;  // one-level six-digit brand codes in promotion plans
  bool pos_no_changeitem = false;
  bool ext_gi_pm_1 = false;
};

// The current print settings. Readers Load() a whole version; only LoadPrintParams publishes,
// under PrintParamsLock.
inline gvar::Snapshot<PrintSettings> CurPrintParams;

// The two lists of product edition codes, each code enclosed by "/", that decide
// PromotionBrandSixDigits: settings of the program, "/" (no edition) until set-up replaces them.
struct ProductCodeLists {
  std::string ProductCodeListA;
  std::string ProductCodeListB;
};
// The lists in use; the next load tests the replaced ones.
ProductCodeLists GetProductCodeLists();
void SetProductCodeLists(ProductCodeLists lists);

// The product-code settings of the promotion rules: each a text of back-office product codes,
// every code enclosed by "/" ("/1001/1002/"); empty, naming no till, until set-up fills them.
struct PromotionProductCodes {
  std::string KeepItemSpecialPriceProductIDs;  // an item's own special price survives the passes
  std::string MemberResetKeepProductIDs;       // a member read keeps odd special prices
  std::string NoPointsMarkOffProductIDs;       // no no-points marks at the total
  std::string DiscountGateProductIDs;          // unen_dis_nodis bars range discounts everywhere
  std::string PeOddPieceMarkProductIDs;        // second pieces also mark the odd pieces
  std::string AmountOrderProductIDs;           // whole-bill plans tried by threshold, highest first
  std::string FlReturnExcludeProductIDs;       // return lines count for no coupon plan
  std::string SpecialPriceExcludeProductIDs;   // special-price lines join no whole-bill plan
};
PromotionProductCodes GetPromotionProductCodes();
void SetPromotionProductCodes(PromotionProductCodes codes);

// Sets ReceiptDefaultTitle to CurTenantName, reads every print parameter from the caches in the
// order of PrintParamRows and publishes the new settings. Never fails; always 200. The caller
// holds PrintParamsLock (InitSysParams does).
model::ResultData LoadPrintParams();

// The loader's data table, in reading order.
std::span<const paramload::ParamRow<PrintSettings>> PrintParamRows();

}  // namespace zavropos::gfunc
