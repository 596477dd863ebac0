// The print-parameter loader: its data table, read row by row, and the rules of its special rows.
#include "zavropos/app/common/gfunc/print_params.h"

#include "zavropos/app/common/gfunc/params.h"

namespace zavropos::gfunc {
namespace {

using namespace paramload;
using S = PrintSettings;
using Row = ParamRow<S>;

// No edition is listed until set-up names them; an empty edition code still matches both lists.
gvar::Shared<ProductCodeLists> codeLists{ProductCodeLists{"/", "/"}};
gvar::Shared<PromotionProductCodes> promotionCodes{PromotionProductCodes{}};

// Rule A: a footer of several lines fills footer lines 1 to 6 in order; lines without a part
// keep what they held.
void footerLines(const Row&, const ParamSource&, S& s) {
  if (!s.pos_prn_footer1.empty() && s.pos_prn_footer1.find('\n') != std::string::npos) {
    auto parts = SplitParam(s.pos_prn_footer1, '\n');
    for (size_t i = 0; i < parts.size() && i < s.ReceiptFooterLines.size(); ++i)
      s.ReceiptFooterLines[i] = parts[i];
    s.pos_prn_footer1 = s.ReceiptFooterLines[0];
  }
  s.ReceiptFooterLines[0] = s.pos_prn_footer1;
}

// Row 116: the cloud platform always prints the stored-value balance.
void balanceInCloud(const Row&, const ParamSource& src, S& s) {
  if (src.cloud) s.pos_sav_prnamt = true;
}

// Rule C: special items join whole-bill plans when the first parameter says so, else as the
// second says; always in the cloud flavour.
void joinFull(const Row& row, const ParamSource& src, S& s) {
  s.pos_amt_join_full = ConvFlag(src.Lookup(row.cache, row.key));
  if (!s.pos_amt_join_full) s.pos_amt_join_full = ConvFlag(src.System("pos_cx_ma_sepcitem"));
  if (src.cloud) s.pos_amt_join_full = true;
}

// Row 160: the Windows printer's name is read only when receipts go to a Windows printer.
void winPrinter(const Row& row, const ParamSource& src, S& s) {
  if (!s.select_win_print) return;
  s.PrinterName = ConvText(src.Lookup(row.cache, row.key), s.PrinterName);
}

bool namesAScale(const std::string& model) { return !model.empty() && LowerId(model) != "none"; }

// Rule D: a configured PC scale or serial scale means this program drives a scale.
void pcScaleApi(const Row& row, const ParamSource& src, S& s) {
  s.is_use_pcscaleapi = ConvFlag(src.Lookup(row.cache, row.key));
  if (namesAScale(s.pc_scalestype) || namesAScale(s.weight_com_machine)) s.is_use_pcscaleapi = true;
}

// Rule E: editions of list A use six-digit brands; editions of list B follow the parameter.
void brandSixDigits(const Row& row, const ParamSource& src, S& s) {
  auto lists = codeLists.Get();
  if (lists.ProductCodeListA.find(src.productId) != std::string::npos)
    s.PromotionBrandSixDigits = true;
  if (lists.ProductCodeListB.find(src.productId) != std::string::npos)
    s.PromotionBrandSixDigits = ConvFlag(src.System(LowerId(row.key)));
}

constexpr Cache T = Cache::Till;
constexpr Cache Y = Cache::System;
constexpr Cache B = Cache::Both;
constexpr Conv X = Conv::Text;
constexpr Conv F = Conv::Flag;

// The setting's name and member, spelled once.
#define SET(field) #field, &S::field

// clang-format off
const Row kRows[] = {
    // Receipt head, lines and totals.
    {"pos_prn_title_big", T, X, "", "", SET(pos_prn_title_big)},
    {"pos_prn_title1", Y, X, "", "", SET(SysReceiptTitle)},
    {"pos_prn_title1", T, X, "", "", SET(pos_prn_title1)},
    {"pos_prn_title2", T, X, "", "", SET(pos_prn_title2)},
    {"pos_prn_title3", T, X, "", "", SET(pos_prn_title3)},
    {"pos_prn_title4", T, X, "", "", SET(pos_prn_title4)},
    {"pos_prn_branchno", T, X, "", "", SET(pos_prn_branchno)},
    {"pos_prn_branchname", T, X, "", "", SET(pos_prn_branchname)},
    {"pos_prn_storeno", T, X, "", "", SET(pos_prn_storeno)},
    {"pos_prn_storename", T, X, "", "", SET(pos_prn_storename)},
    {"print_sale_man_no", T, X, "", "", SET(print_sale_man_no)},
    {"print_sale_man_name", T, X, "", "", SET(print_sale_man_name)},
    {"print_oper_no", T, X, "", "", SET(print_oper_no)},
    {"print_oper_name", T, X, "", "", SET(print_oper_name)},
    {"print_sheet_no", T, X, "", "", SET(print_sheet_no)},
    {"print_last_sheet_no", T, X, "", "", SET(print_last_sheet_no)},
    {"pos_prn_sheetno_code", T, X, "", "", SET(pos_prn_sheetno_code)},
    {"print_rdm_no", T, X, "", "", SET(print_rdm_no)},
    {"random_num", T, X, "", "", SET(random_num)},
    {"print_time", T, X, "", "", SET(print_time)},
    {"print_time_second", T, X, "", "", SET(print_time_second)},
    {"pos_prn_itemname", T, Conv::TextAbsentGives, "1", "", SET(pos_prn_itemname)},
    {"prt_cn_line_flag", T, X, "", "", SET(prt_cn_line_flag)},
    {"prt_gift_item_flag", T, X, "", "", SET(prt_gift_item_flag)},
    {"pos_prn_zbm", T, X, "", "", SET(pos_prn_zbm)},
    {"pos_prn_source", T, X, "", "", SET(pos_prn_source)},
    {"prt_row_dicount", T, X, "", "", SET(prt_row_dicount)},
    {"prt_promote_flag", T, X, "", "", SET(prt_promote_flag)},
    {"no_print_price", T, X, "", "", SET(no_print_price)},
    {"prt_base_sn_flag", T, X, "", "", SET(prt_base_sn_flag)},
    {"is_print_memo", T, X, "", "", SET(is_print_memo)},
    {"pos_serialno", T, X, "", "", SET(pos_serialno)},
    {"is_print_jin", T, X, "", "", SET(is_print_jin)},
    {"pos_prn_footer1", T, X, "", "A", SET(pos_prn_footer1), footerLines},
    {"pos_prn_sum_source", T, X, "", "", SET(pos_prn_sum_source)},
    {"pos_prn_sum_amt", T, X, "", "", SET(pos_prn_sum_amt)},
    {"pos_prn_change", T, X, "", "", SET(pos_prn_change)},
    {"pos_prn_dis_amt", T, X, "", "", SET(pos_prn_dis_amt)},
    {"pos_prn_real_amt", T, X, "", "", SET(pos_prn_real_amt)},
    {"pos_prn_chg", T, X, "", "", SET(pos_prn_chg)},
    {"pos_prn_sendamt", T, X, "", "", SET(pos_prn_sendamt)},
    {"pos_prn_other_zl", T, X, "", "", SET(pos_prn_other_zl)},
    {"emptyline", T, Conv::TextEmptyGives, "6", "", SET(emptyline)},
    {"pos_prn_vrel", T, X, "", "", SET(pos_prn_vrel)},

    // Vouchers, customer block, column widths, layout and copies.
    {"pos_prn_giftcert", T, X, "", "", SET(pos_prn_giftcert)},
    {"pos_prn_certbags", T, X, "", "", SET(pos_prn_certbags)},
    {"pos_prn_giftcert_type", T, X, "", "", SET(pos_prn_giftcert_type)},
    {"pos_prn_giftvailddate", T, X, "", "", SET(pos_prn_giftvailddate)},
    {"pos_prn_giftweek", T, X, "", "", SET(pos_prn_giftweek)},
    {"pos_prn_giftuseamt", T, X, "", "", SET(pos_prn_giftuseamt)},
    {"pos_prn_giftmemochk", T, X, "", "", SET(pos_prn_giftmemochk)},
    {"pos_prn_giftmemotxt", T, X, "", "", SET(pos_prn_giftmemotxt)},
    {"pos_prn_custinfo", T, X, "", "", SET(pos_prn_custinfo)},
    {"pos_prn_custadd", T, X, "", "", SET(pos_prn_custadd)},
    {"pos_prn_custmemo", T, X, "", "", SET(pos_prn_custmemo)},
    {"xp_prt_len", T, Conv::TextAbsentGives, "40", "", SET(xp_prt_len)},
    {"xp_item_len", T, Conv::TextAbsentGives, "18", "", SET(xp_item_len)},
    {"xp_qty_len", T, Conv::TextAbsentGives, "6", "", SET(xp_qty_len)},
    {"xp_prc_len", T, Conv::TextAbsentGives, "8", "", SET(xp_prc_len)},
    {"xp_cnt_len", T, Conv::TextAbsentGives, "8", "", SET(xp_cnt_len)},
    {"xp_info_len", T, Conv::TextAbsentGives, "8", "", SET(xp_info_len)},
    {"xp_payway_len", T, Conv::TextAbsentGives, "22", "", SET(xp_payway_len)},
    {"xp_pay_len", T, Conv::TextAbsentGives, "10", "", SET(xp_pay_len)},
    {"xp_logo_print", T, X, "", "", SET(xp_logo_print)},
    {"xp_bimage_print", T, X, "", "", SET(xp_bimage_print)},
    {"xp_logo_addr", T, X, "", "", SET(xp_logo_addr)},
    {"xp_bimage_addr", T, X, "", "", SET(xp_bimage_addr)},
    {"xp_qty_print", T, X, "", "", SET(xp_qty_print)},
    {"xp_prc_print", T, X, "", "", SET(xp_prc_print)},
    {"xp_cnt_print", T, X, "", "", SET(xp_cnt_print)},
    {"xp_payway_print", T, X, "", "", SET(xp_payway_print)},
    {"xp_pay_print", T, X, "", "", SET(xp_pay_print)},
    {"pos_prnbus_eleinvoice", T, X, "", "", SET(pos_prnbus_eleinvoice)},
    {"pos_prnque_eleinvoice", T, X, "", "", SET(pos_prnque_eleinvoice)},
    {"pos_print_freshBarcode", T, X, "", "", SET(pos_print_freshBarcode_text)},
    {"pos_prn_atonce", T, X, "", "", SET(pos_prn_atonce)},
    {"pos_prn_gd", T, X, "", "", SET(pos_prn_gd)},
    {"pos_prn_gd_detail", T, X, "", "", SET(pos_prn_gd_detail)},
    {"pos_prn_gd_detail_onlynew", T, X, "", "", SET(pos_prn_gd_detail_onlynew)},
    {"pos_prn_piece", T, X, "", "", SET(pos_prn_piece)},
    {"pos_prn_after_pay", T, X, "", "", SET(pos_prn_after_pay)},
    {"pos_prn_num", T, X, "", "", SET(pos_prn_num)},
    {"pos_prn_num_worder", T, X, "", "", SET(pos_prn_num_worder)},
    {"pos_jici_num", T, X, "", "", SET(pos_jici_num)},
    {"pos_save_num", T, X, "", "", SET(pos_save_num)},
    {"pos_wxf_zfb_num", T, X, "", "", SET(pos_wxf_zfb_num)},
    {"pos_vrelpay_num", T, X, "", "", SET(pos_vrelpay_num)},
    {"pos_fjypay_num", T, X, "", "", SET(pos_fjypay_num)},
    {"pos_save_add_num", T, X, "", "", SET(pos_save_add_num)},
    {"pos_rent_prt_num", T, X, "", "", SET(pos_rent_prt_num)},
    {"pos_vas_prt_num", T, X, "", "", SET(pos_vas_prt_num)},
    {"pos_jc_num", T, X, "", "", SET(pos_jc_num)},
    {"pos_dh_prt_num", T, X, "", "", SET(pos_dh_prt_num)},

    // Decimals, printer, drawer and member block.
    {"print_qty_dec_digit", T, Conv::IntAbsentGives, "2", "B", SET(print_qty_dec_digit)},
    {"print_price_dec_digit", T, Conv::IntAbsentGives, "2", "B", SET(print_price_dec_digit)},
    {"print_amt_dec_digit", T, Conv::IntAbsentGives, "2", "B", SET(print_amt_dec_digit)},
    {"print_sum_amt_dec_digit", T, Conv::IntAbsentGives, "2", "B", SET(print_sum_amt_dec_digit)},
    {"PrinterName", T, X, "", "", SET(PrinterName)},
    {"PrinterPort", T, X, "", "", SET(PrinterPort)},
    {"win_print_cashbox", T, X, "", "", SET(win_print_cashbox)},
    {"print_fontname", T, Conv::TextAbsentGives, "宋体", "", SET(print_fontname)},
    {"print_fontsize", T, Conv::TextAbsentGives, "9", "", SET(print_fontsize)},
    {"print_pagecount", T, Conv::TextAbsentGives, "150", "", SET(print_pagecount)},
    {"print_more_page", T, X, "", "", SET(print_more_page)},
    {"print_custom_page", T, X, "", "", SET(print_custom_page)},
    {"drawer", T, X, "", "", SET(drawer)},
    {"drawer_ord", T, X, "", "", SET(drawer_ord)},
    {"drawer_ord_file", T, X, "", "", SET(drawer_ord_file)},
    {"pos_prn_foodcardno", T, F, "", "", SET(pos_prn_foodcardno)},
    {"pos_print_eg", T, F, "", "", SET(pos_print_eg)},
    {"pos_merge_print", T, F, "", "", SET(pos_merge_print)},
    {"cust_send", T, F, "", "", SET(cust_send)},
    {"pos_sav_prnname", B, F, "", "", SET(pos_sav_prnname)},
    {"pos_sav_prnflow", B, F, "", "", SET(pos_sav_prnflow)},
    {"pos_sav_prnflow_hid", B, F, "", "", SET(pos_sav_prnflow_hid)},
    {"pos_sav_prnamt", B, F, "", "cloud", SET(pos_sav_prnamt), balanceInCloud},
    {"weight_com_machine", T, X, "", "", SET(weight_com_machine)},
    {"weight_com_port", T, X, "", "", SET(weight_com_port)},
    {"weight_com_bond", T, Conv::TextAbsentGives, "1200", "", SET(weight_com_bond)},
    {"weight_com_buf", T, Conv::TextAbsentGives, "255", "", SET(weight_com_buf)},
    {"weight_com_check", T, X, "", "", SET(weight_com_check)},
    {"weight_com_databit", T, Conv::TextAbsentGives, "6", "", SET(weight_com_databit)},
    {"weight_com_stopbit", T, Conv::TextAbsentGives, "1", "", SET(weight_com_stopbit)},
    {"pos_getweight_rate", T, Conv::TextAbsentGives, "150", "", SET(pos_getweight_rate)},
    {"pos_getweight_sleep", T, Conv::TextAbsentGives, "80", "", SET(pos_getweight_sleep)},
    {"pos_auto_get_weight", T, F, "", "", SET(pos_auto_get_weight)},
    {"pos_get_weight", T, F, "", "", SET(pos_get_weight)},
    {"pos_prn_recept_change", T, X, "", "", SET(pos_prn_recept_change)},
    {"pos_vip_tel", B, F, "", "", SET(pos_vip_tel)},
    {"pos_sav_prnconsum", B, F, "", "", SET(pos_sav_prnconsum)},

    // Member block, promotion options, scales and printer choice.
    {"pos_print_jf_bc", B, F, "", "", SET(pos_print_jf_bc)},
    {"pos_vip_consume", B, F, "", "", SET(pos_vip_consume)},
    {"pos_vip_reprint", B, F, "", "", SET(pos_vip_reprint)},
    {"Vip_Offline_Key", B, F, "", "", SET(Vip_Offline_Key)},
    {"pos_vip_usenum", B, F, "", "", SET(pos_vip_usenum)},
    {"pos_vip_validdate", B, F, "", "", SET(pos_vip_validdate)},
    {"pos_vip_address", B, F, "", "", SET(pos_vip_address)},
    {"pos_vip_detail_addr", B, F, "", "", SET(pos_vip_detail_addr)},
    {"pos_prn_recept", B, F, "", "", SET(pos_prn_recept)},
    {"pos_vipsav_branch", B, F, "", "", SET(pos_vipsav_branch)},
    {"nameOrPhone_ShowType", B, Conv::IsNot, "2", "", SET(nameOrPhone_ShowType)},
    {"check_only_currrow_DD", Y, F, "", "", SET(check_only_currrow_DD)},
    {"allow_plan_dis", Y, F, "", "", SET(allow_plan_dis)},
    {"prom_ps_first", Y, F, "", "", SET(prom_ps_first)},
    {"pos_te_not_vprice", Y, F, "", "", SET(pos_te_not_vprice)},
    {"pos_amt_on_source", Y, F, "", "", SET(pos_amt_on_source)},
    {"pos_amt_join_full", Y, Conv::Rule, "", "C", SET(pos_amt_join_full), joinFull},
    {"pos_cx_ma_sepcitem", Y, Conv::Rule, "", "C", "", {}},
    {"pos_cx_ma_sepcitemex", Y, F, "", "", SET(pos_cx_ma_sepcitemex)},
    {"pos_cal_qty", Y, F, "", "", SET(pos_cal_qty)},
    {"plan_vip_ps", Y, F, "", "", SET(plan_vip_ps)},
    {"pos_yctj", Y, F, "", "", SET(pos_yctj)},
    {"TradeVersions", Y, X, "", "", SET(TradeVersions)},
    {"pos_print_freshBarcode", T, F, "", "", SET(pos_print_freshBarcode)},
    {"pos_is_AcsAa5a", T, F, "", "", SET(pos_is_AcsAa5a)},
    {"pos_is_Tcs200", T, F, "", "", SET(pos_is_Tcs200)},
    {"pos_is_TcsDigit", T, F, "", "", SET(pos_is_TcsDigit)},
    {"pc_scalestype", T, X, "", "", SET(pc_scalestype)},
    {"select_win_print", T, F, "", "", SET(select_win_print)},
    {"win_printer", T, Conv::Rule, "", "win_printer", SET(PrinterName), winPrinter},
    {"is_use_pcscaleapi", T, Conv::Rule, "", "D", SET(is_use_pcscaleapi), pcScaleApi},
    {"pos_prn_branchname", T, F, "", "", SET(pos_prn_branchname_flag)},
    {"pos_serialno", T, F, "", "", SET(pos_serialno_flag)},
    {"pos_prn_itemname", T, Conv::Is, "2", "", SET(pos_prn_itemname_flag)},
    {"pos_prn_zbm", T, F, "", "", SET(pos_prn_zbm_flag)},
    {"unen_dis_nodis", Y, F, "", "", SET(unen_dis_nodis)},
    {"brand_one_level_6bit", Y, Conv::Rule, "", "E", SET(PromotionBrandSixDigits), brandSixDigits},
    {"pos_no_changeitem", Y, F, "", "", SET(pos_no_changeitem)},
    {"ext_gi_pm_1", Y, F, "", "", SET(ext_gi_pm_1)},
};
// clang-format on

#undef SET

}  // namespace

std::span<const ParamRow<PrintSettings>> PrintParamRows() { return kRows; }

ProductCodeLists GetProductCodeLists() { return codeLists.Get(); }
void SetProductCodeLists(ProductCodeLists lists) { codeLists.Set(std::move(lists)); }
PromotionProductCodes GetPromotionProductCodes() { return promotionCodes.Get(); }
void SetPromotionProductCodes(PromotionProductCodes codes) { promotionCodes.Set(std::move(codes)); }

model::ResultData LoadPrintParams() {
  ParamSource src = ParamSource::Current();
  PrintSettings next = *CurPrintParams.Load();
  next.ReceiptDefaultTitle = src.tenantName;
  ApplyRows(PrintParamRows(), src, next);
  CurPrintParams.Store(std::move(next));
  return model::ResultData::Ok();
}

}  // namespace zavropos::gfunc
