// The print-parameter loader over the real caches: its table row by row with the start values,
// the conversion kinds and the rules of the special rows with their edge cases.
#include <gtest/gtest.h>

#include <climits>

#include "zavropos/app/common/gfunc/params_test_fixture.h"
#include "zavropos/app/common/gfunc/params_test_show.h"

namespace zavropos::gfunc {
namespace {

// The table as the till's parameter list defines it, typed row by row in reading order:
// number, key, cache, conversion, default, rule, setting, value before the first load.
struct GoldenRow {
  // Used only in the failure trace. Rows are paired by their position in the array, so a wrong
  // number here fails nothing but misleads whoever reads the message.
  int n;
  // Not unique. pos_prn_title1 stands in rows 2 and 3 with different caches, and pos_prn_itemname
  // in rows 22 and 164 with different conversions, so a row can't be identified by key alone.
  const char* key;
  const char* cache;
  // The wording must equal what ConvWord returns for the row. Some kinds read as a sentence
  // finished by the next column: "text; absent gives" plus "40" in row 56.
  const char* conv;
  // For the conversions "value is" and "on unless value is" this holds the value compared with,
  // not a default: row 164 is on for "2", row 141 is off for "2".
  const char* fallback;
  // Empty for a row whose conversion says everything. Otherwise it names the special treatment,
  // and the tests named after rules A, C, D and E below show what each one does.
  const char* rule;
  // Often equal to the key, but not where one key feeds two settings (pos_prn_branchname and
  // pos_prn_branchname_flag) or where two rows share a target (rows 98 and 160 both name
  // PrinterName). Row 148 has none, because its value only feeds rule C.
  const char* setting;
  // Written as ShowSetting prints it: "on" or "off" for a flag, digits for an integer, the text
  // itself otherwise. It is independent of the fallback: xp_item_len starts empty, yet a load
  // without the key makes it "18".
  const char* start;
};

// clang-format off
const GoldenRow kGolden[] = {
    {1, "pos_prn_title_big", "till", "text", "", "", "pos_prn_title_big", "1"},
    {2, "pos_prn_title1", "system", "text", "", "", "SysReceiptTitle", ""},
    {3, "pos_prn_title1", "till", "text", "", "", "pos_prn_title1", ""},
    {4, "pos_prn_title2", "till", "text", "", "", "pos_prn_title2", ""},
    {5, "pos_prn_title3", "till", "text", "", "", "pos_prn_title3", ""},
    {6, "pos_prn_title4", "till", "text", "", "", "pos_prn_title4", ""},
    {7, "pos_prn_branchno", "till", "text", "", "", "pos_prn_branchno", ""},
    {8, "pos_prn_branchname", "till", "text", "", "", "pos_prn_branchname", "0"},
    {9, "pos_prn_storeno", "till", "text", "", "", "pos_prn_storeno", ""},
    {10, "pos_prn_storename", "till", "text", "", "", "pos_prn_storename", "0"},
    {11, "print_sale_man_no", "till", "text", "", "", "print_sale_man_no", ""},
    {12, "print_sale_man_name", "till", "text", "", "", "print_sale_man_name", "1"},
    {13, "print_oper_no", "till", "text", "", "", "print_oper_no", "0"},
    {14, "print_oper_name", "till", "text", "", "", "print_oper_name", "1"},
    {15, "print_sheet_no", "till", "text", "", "", "print_sheet_no", "1"},
    {16, "print_last_sheet_no", "till", "text", "", "", "print_last_sheet_no", ""},
    {17, "pos_prn_sheetno_code", "till", "text", "", "", "pos_prn_sheetno_code", ""},
    {18, "print_rdm_no", "till", "text", "", "", "print_rdm_no", ""},
    {19, "random_num", "till", "text", "", "", "random_num", ""},
    {20, "print_time", "till", "text", "", "", "print_time", "1"},
    {21, "print_time_second", "till", "text", "", "", "print_time_second", "1"},
    {22, "pos_prn_itemname", "till", "text; absent gives", "1", "", "pos_prn_itemname", "1"},
    {23, "prt_cn_line_flag", "till", "text", "", "", "prt_cn_line_flag", ""},
    {24, "prt_gift_item_flag", "till", "text", "", "", "prt_gift_item_flag", ""},
    {25, "pos_prn_zbm", "till", "text", "", "", "pos_prn_zbm", ""},
    {26, "pos_prn_source", "till", "text", "", "", "pos_prn_source", "1"},
    {27, "prt_row_dicount", "till", "text", "", "", "prt_row_dicount", ""},
    {28, "prt_promote_flag", "till", "text", "", "", "prt_promote_flag", ""},
    {29, "no_print_price", "till", "text", "", "", "no_print_price", ""},
    {30, "prt_base_sn_flag", "till", "text", "", "", "prt_base_sn_flag", ""},
    {31, "is_print_memo", "till", "text", "", "", "is_print_memo", ""},
    {32, "pos_serialno", "till", "text", "", "", "pos_serialno", ""},
    {33, "is_print_jin", "till", "text", "", "", "is_print_jin", ""},
    {34, "pos_prn_footer1", "till", "text", "", "A", "pos_prn_footer1", ""},
    {35, "pos_prn_sum_source", "till", "text", "", "", "pos_prn_sum_source", ""},
    {36, "pos_prn_sum_amt", "till", "text", "", "", "pos_prn_sum_amt", "0"},
    {37, "pos_prn_change", "till", "text", "", "", "pos_prn_change", "1"},
    {38, "pos_prn_dis_amt", "till", "text", "", "", "pos_prn_dis_amt", "1"},
    {39, "pos_prn_real_amt", "till", "text", "", "", "pos_prn_real_amt", ""},
    {40, "pos_prn_chg", "till", "text", "", "", "pos_prn_chg", "1"},
    {41, "pos_prn_sendamt", "till", "text", "", "", "pos_prn_sendamt", ""},
    {42, "pos_prn_other_zl", "till", "text", "", "", "pos_prn_other_zl", ""},
    {43, "emptyline", "till", "text; empty gives", "6", "", "emptyline", ""},
    {44, "pos_prn_vrel", "till", "text", "", "", "pos_prn_vrel", ""},
    {45, "pos_prn_giftcert", "till", "text", "", "", "pos_prn_giftcert", "1"},
    {46, "pos_prn_certbags", "till", "text", "", "", "pos_prn_certbags", "1"},
    {47, "pos_prn_giftcert_type", "till", "text", "", "", "pos_prn_giftcert_type", ""},
    {48, "pos_prn_giftvailddate", "till", "text", "", "", "pos_prn_giftvailddate", "1"},
    {49, "pos_prn_giftweek", "till", "text", "", "", "pos_prn_giftweek", "1"},
    {50, "pos_prn_giftuseamt", "till", "text", "", "", "pos_prn_giftuseamt", "1"},
    {51, "pos_prn_giftmemochk", "till", "text", "", "", "pos_prn_giftmemochk", "1"},
    {52, "pos_prn_giftmemotxt", "till", "text", "", "", "pos_prn_giftmemotxt", ""},
    {53, "pos_prn_custinfo", "till", "text", "", "", "pos_prn_custinfo", "1"},
    {54, "pos_prn_custadd", "till", "text", "", "", "pos_prn_custadd", "1"},
    {55, "pos_prn_custmemo", "till", "text", "", "", "pos_prn_custmemo", ""},
    {56, "xp_prt_len", "till", "text; absent gives", "40", "", "xp_prt_len", "40"},
    {57, "xp_item_len", "till", "text; absent gives", "18", "", "xp_item_len", ""},
    {58, "xp_qty_len", "till", "text; absent gives", "6", "", "xp_qty_len", ""},
    {59, "xp_prc_len", "till", "text; absent gives", "8", "", "xp_prc_len", ""},
    {60, "xp_cnt_len", "till", "text; absent gives", "8", "", "xp_cnt_len", ""},
    {61, "xp_info_len", "till", "text; absent gives", "8", "", "xp_info_len", ""},
    {62, "xp_payway_len", "till", "text; absent gives", "22", "", "xp_payway_len", ""},
    {63, "xp_pay_len", "till", "text; absent gives", "10", "", "xp_pay_len", ""},
    {64, "xp_logo_print", "till", "text", "", "", "xp_logo_print", ""},
    {65, "xp_bimage_print", "till", "text", "", "", "xp_bimage_print", ""},
    {66, "xp_logo_addr", "till", "text", "", "", "xp_logo_addr", ""},
    {67, "xp_bimage_addr", "till", "text", "", "", "xp_bimage_addr", ""},
    {68, "xp_qty_print", "till", "text", "", "", "xp_qty_print", ""},
    {69, "xp_prc_print", "till", "text", "", "", "xp_prc_print", ""},
    {70, "xp_cnt_print", "till", "text", "", "", "xp_cnt_print", ""},
    {71, "xp_payway_print", "till", "text", "", "", "xp_payway_print", ""},
    {72, "xp_pay_print", "till", "text", "", "", "xp_pay_print", ""},
    {73, "pos_prnbus_eleinvoice", "till", "text", "", "", "pos_prnbus_eleinvoice", ""},
    {74, "pos_prnque_eleinvoice", "till", "text", "", "", "pos_prnque_eleinvoice", ""},
    {75, "pos_print_freshBarcode", "till", "text", "", "", "pos_print_freshBarcode_text", ""},
    {76, "pos_prn_atonce", "till", "text", "", "", "pos_prn_atonce", ""},
    {77, "pos_prn_gd", "till", "text", "", "", "pos_prn_gd", ""},
    {78, "pos_prn_gd_detail", "till", "text", "", "", "pos_prn_gd_detail", ""},
    {79, "pos_prn_gd_detail_onlynew", "till", "text", "", "", "pos_prn_gd_detail_onlynew", ""},
    {80, "pos_prn_piece", "till", "text", "", "", "pos_prn_piece", ""},
    {81, "pos_prn_after_pay", "till", "text", "", "", "pos_prn_after_pay", ""},
    {82, "pos_prn_num", "till", "text", "", "", "pos_prn_num", ""},
    {83, "pos_prn_num_worder", "till", "text", "", "", "pos_prn_num_worder", ""},
    {84, "pos_jici_num", "till", "text", "", "", "pos_jici_num", ""},
    {85, "pos_save_num", "till", "text", "", "", "pos_save_num", ""},
    {86, "pos_wxf_zfb_num", "till", "text", "", "", "pos_wxf_zfb_num", ""},
    {87, "pos_vrelpay_num", "till", "text", "", "", "pos_vrelpay_num", ""},
    {88, "pos_fjypay_num", "till", "text", "", "", "pos_fjypay_num", ""},
    {89, "pos_save_add_num", "till", "text", "", "", "pos_save_add_num", ""},
    {90, "pos_rent_prt_num", "till", "text", "", "", "pos_rent_prt_num", ""},
    {91, "pos_vas_prt_num", "till", "text", "", "", "pos_vas_prt_num", ""},
    {92, "pos_jc_num", "till", "text", "", "", "pos_jc_num", ""},
    {93, "pos_dh_prt_num", "till", "text", "", "", "pos_dh_prt_num", ""},
    {94, "print_qty_dec_digit", "till", "integer; absent gives", "2", "B", "print_qty_dec_digit", "2"},
    {95, "print_price_dec_digit", "till", "integer; absent gives", "2", "B", "print_price_dec_digit", "2"},
    {96, "print_amt_dec_digit", "till", "integer; absent gives", "2", "B", "print_amt_dec_digit", "2"},
    {97, "print_sum_amt_dec_digit", "till", "integer; absent gives", "2", "B", "print_sum_amt_dec_digit", "2"},
    {98, "PrinterName", "till", "text", "", "", "PrinterName", ""},
    {99, "PrinterPort", "till", "text", "", "", "PrinterPort", ""},
    {100, "win_print_cashbox", "till", "text", "", "", "win_print_cashbox", ""},
    {101, "print_fontname", "till", "text; absent gives", "宋体", "", "print_fontname", ""},
    {102, "print_fontsize", "till", "text; absent gives", "9", "", "print_fontsize", ""},
    {103, "print_pagecount", "till", "text; absent gives", "150", "", "print_pagecount", ""},
    {104, "print_more_page", "till", "text", "", "", "print_more_page", ""},
    {105, "print_custom_page", "till", "text", "", "", "print_custom_page", ""},
    {106, "drawer", "till", "text", "", "", "drawer", ""},
    {107, "drawer_ord", "till", "text", "", "", "drawer_ord", "27,112,0,128,128"},
    {108, "drawer_ord_file", "till", "text", "", "", "drawer_ord_file", ""},
    {109, "pos_prn_foodcardno", "till", "flag", "", "", "pos_prn_foodcardno", "off"},
    {110, "pos_print_eg", "till", "flag", "", "", "pos_print_eg", "off"},
    {111, "pos_merge_print", "till", "flag", "", "", "pos_merge_print", "off"},
    {112, "cust_send", "till", "flag", "", "", "cust_send", "off"},
    {113, "pos_sav_prnname", "both", "flag", "", "", "pos_sav_prnname", "off"},
    {114, "pos_sav_prnflow", "both", "flag", "", "", "pos_sav_prnflow", "off"},
    {115, "pos_sav_prnflow_hid", "both", "flag", "", "", "pos_sav_prnflow_hid", "off"},
    {116, "pos_sav_prnamt", "both", "flag", "", "cloud", "pos_sav_prnamt", "off"},
    {117, "weight_com_machine", "till", "text", "", "", "weight_com_machine", ""},
    {118, "weight_com_port", "till", "text", "", "", "weight_com_port", ""},
    {119, "weight_com_bond", "till", "text; absent gives", "1200", "", "weight_com_bond", ""},
    {120, "weight_com_buf", "till", "text; absent gives", "255", "", "weight_com_buf", ""},
    {121, "weight_com_check", "till", "text", "", "", "weight_com_check", ""},
    {122, "weight_com_databit", "till", "text; absent gives", "6", "", "weight_com_databit", ""},
    {123, "weight_com_stopbit", "till", "text; absent gives", "1", "", "weight_com_stopbit", ""},
    {124, "pos_getweight_rate", "till", "text; absent gives", "150", "", "pos_getweight_rate", ""},
    {125, "pos_getweight_sleep", "till", "text; absent gives", "80", "", "pos_getweight_sleep", ""},
    {126, "pos_auto_get_weight", "till", "flag", "", "", "pos_auto_get_weight", "off"},
    {127, "pos_get_weight", "till", "flag", "", "", "pos_get_weight", "off"},
    {128, "pos_prn_recept_change", "till", "text", "", "", "pos_prn_recept_change", ""},
    {129, "pos_vip_tel", "both", "flag", "", "", "pos_vip_tel", "off"},
    {130, "pos_sav_prnconsum", "both", "flag", "", "", "pos_sav_prnconsum", "off"},
    {131, "pos_print_jf_bc", "both", "flag", "", "", "pos_print_jf_bc", "off"},
    {132, "pos_vip_consume", "both", "flag", "", "", "pos_vip_consume", "off"},
    {133, "pos_vip_reprint", "both", "flag", "", "", "pos_vip_reprint", "off"},
    {134, "Vip_Offline_Key", "both", "flag", "", "", "Vip_Offline_Key", "off"},
    {135, "pos_vip_usenum", "both", "flag", "", "", "pos_vip_usenum", "off"},
    {136, "pos_vip_validdate", "both", "flag", "", "", "pos_vip_validdate", "off"},
    {137, "pos_vip_address", "both", "flag", "", "", "pos_vip_address", "off"},
    {138, "pos_vip_detail_addr", "both", "flag", "", "", "pos_vip_detail_addr", "off"},
    {139, "pos_prn_recept", "both", "flag", "", "", "pos_prn_recept", "off"},
    {140, "pos_vipsav_branch", "both", "flag", "", "", "pos_vipsav_branch", "off"},
    {141, "nameOrPhone_ShowType", "both", "on unless value is", "2", "", "nameOrPhone_ShowType", "off"},
    {142, "check_only_currrow_DD", "system", "flag", "", "", "check_only_currrow_DD", "off"},
    {143, "allow_plan_dis", "system", "flag", "", "", "allow_plan_dis", "off"},
    {144, "prom_ps_first", "system", "flag", "", "", "prom_ps_first", "off"},
    {145, "pos_te_not_vprice", "system", "flag", "", "", "pos_te_not_vprice", "off"},
    {146, "pos_amt_on_source", "system", "flag", "", "", "pos_amt_on_source", "off"},
    {147, "pos_amt_join_full", "system", "rule", "", "C", "pos_amt_join_full", "on"},
    {148, "pos_cx_ma_sepcitem", "system", "rule", "", "C", "", ""},
    {149, "pos_cx_ma_sepcitemex", "system", "flag", "", "", "pos_cx_ma_sepcitemex", "on"},
    {150, "pos_cal_qty", "system", "flag", "", "", "pos_cal_qty", "off"},
    {151, "plan_vip_ps", "system", "flag", "", "", "plan_vip_ps", "off"},
    {152, "pos_yctj", "system", "flag", "", "", "pos_yctj", "off"},
    {153, "TradeVersions", "system", "text", "", "", "TradeVersions", ""},
    {154, "pos_print_freshBarcode", "till", "flag", "", "", "pos_print_freshBarcode", "off"},
    {155, "pos_is_AcsAa5a", "till", "flag", "", "", "pos_is_AcsAa5a", "off"},
    {156, "pos_is_Tcs200", "till", "flag", "", "", "pos_is_Tcs200", "off"},
    {157, "pos_is_TcsDigit", "till", "flag", "", "", "pos_is_TcsDigit", "off"},
    {158, "pc_scalestype", "till", "text", "", "", "pc_scalestype", ""},
    {159, "select_win_print", "till", "flag", "", "", "select_win_print", "off"},
    {160, "win_printer", "till", "rule", "", "win_printer", "PrinterName", ""},
    {161, "is_use_pcscaleapi", "till", "rule", "", "D", "is_use_pcscaleapi", "off"},
    {162, "pos_prn_branchname", "till", "flag", "", "", "pos_prn_branchname_flag", "off"},
    {163, "pos_serialno", "till", "flag", "", "", "pos_serialno_flag", "off"},
    {164, "pos_prn_itemname", "till", "value is", "2", "", "pos_prn_itemname_flag", "off"},
    {165, "pos_prn_zbm", "till", "flag", "", "", "pos_prn_zbm_flag", "off"},
    {166, "unen_dis_nodis", "system", "flag", "", "", "unen_dis_nodis", "off"},
    {167, "brand_one_level_6bit", "system", "rule", "", "E", "PromotionBrandSixDigits", "off"},
    {168, "pos_no_changeitem", "system", "flag", "", "", "pos_no_changeitem", "off"},
    {169, "ext_gi_pm_1", "system", "flag", "", "", "ext_gi_pm_1", "off"},
};
// clang-format on

TEST(PrintParamTable, EveryRowAndStartValueMatchesTheParameterList) {
  auto rows = PrintParamRows();
  // This has to be an ASSERT, because the loop indexes kGolden with positions taken from rows.
  // With unequal sizes it could run past the end of the array.
  ASSERT_EQ(rows.size(), std::size(kGolden));
  // Never passed through a load, so the last column is checked against the member initialisers
  // alone and not against the fallbacks.
  const PrintSettings start;
  // Rows are compared by position, so the order of the table is part of the check. A row inserted
  // in the middle of only one side would shift every later pair, but the size check stops the test
  // first.
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& got = rows[i];
    const auto& want = kGolden[i];
    // The checks below are EXPECTs and go on after a failure, so the trace says which row each
    // message belongs to. The number is needed beside the key because keys repeat.
    SCOPED_TRACE("row " + std::to_string(want.n) + " " + want.key);
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(CacheWord(got.cache), want.cache);
    EXPECT_EQ(ConvWord(got.conv), want.conv);
    EXPECT_EQ(got.fallback, want.fallback);
    EXPECT_EQ(got.rule, want.rule);
    EXPECT_EQ(got.name, want.setting);
    EXPECT_EQ(ShowSetting(start, got.setting), want.start);
    // No row of the print table may carry this mark. The golden table has no column for it, so a
    // row that needs it would need a change here too.
    EXPECT_FALSE(got.backOfficeOnly);
  }
  // No row names ReceiptDefaultTitle or ReceiptFooterLines as its setting, so the loop can't reach
  // them and their start values are checked separately.
  EXPECT_EQ(start.ReceiptDefaultTitle, "澜岳软件");
  for (const auto& line : start.ReceiptFooterLines) EXPECT_EQ(line, "");
}

// The shared checker gets the table and a function that turns the contents of two caches into
// loaded settings. What it tries for each row is decided there; this test only supplies the print
// side.
TEST_F(ParamsTest, EveryPrintRowReadsItsOwnKeyInItsOwnCache) {
  CheckRowsReadTheirOwnKeyAndCache<PrintSettings>(PrintParamRows(),
                                                  [](const Values& till, const Values& sys) {
                                                    // Both caches are filled before the load, since
                                                    // LoadPrint takes its values from them at the moment
                                                    // it is called.
                                                    Till(till);
                                                    System(sys);
                                                    // Texts without a value keep what the last load
                                                    // left, so the current settings are put back to
                                                    // their start values first. Otherwise one probe of
                                                    // the checker could pass on the text of an earlier
                                                    // one.
                                                    CurPrintParams.Store(PrintSettings{});
                                                    // The dereference makes the lambda return a copy of
                                                    // the settings, so later loads can't change a result
                                                    // the checker still holds.
                                                    return *LoadPrint();
                                                  });
}

// Each case puts one key into one cache, loads, and compares one setting as text. A case with a
// previous value loads twice, which separates conversions that keep the old value when the key is
// absent from those that overwrite it.
TEST_F(ParamsTest, PrintConversionKinds) {
  using Get = std::function<std::string(const PrintSettings&)>;
  struct Case {
    // Spelling matters down to the case of letters. In the system cache "vip_offline_key" switches
    // the flag on while "Vip_Offline_Key" does not, although the till cache is read with the
    // mixed-case form.
    const char* key;
    // Only "till" is tested for; any other word puts the key into the system cache, so a typing
    // error here would not be reported as such.
    const char* cache;
    // No value means the key is absent, which is different from an empty text. For previous, no
    // value means there is no first load at all, so the case starts from the start values.
    Given previous, value;
    // Reads the one setting under test, so that flags, integers and texts can share a table. It is
    // needed beside the key because pos_prn_itemname fills both a text and a flag.
    Get get;
    std::string want;
  };
  // The member pointer is captured by value because the returned function outlives this call and
  // its parameter. Show turns the flag into "on" or "off".
  auto b = [](bool PrintSettings::*m) {
    return Get([m](const PrintSettings& s) { return Show(s.*m); });
  };
  // The text is returned as it is, without Show, so an empty setting compares equal to "".
  auto t = [](std::string PrintSettings::*m) {
    return Get([m](const PrintSettings& s) { return s.*m; });
  };
  // Integers are compared by their digits, which lets the overflow case expect
  // std::to_string(INT_MAX).
  auto n = [](int PrintSettings::*m) {
    return Get([m](const PrintSettings& s) { return Show(s.*m); });
  };
  // Some pairs differ by one detail. After "0", an absent print_sheet_no stays "0", but an absent
  // pos_prn_itemname goes back to "1". emptyline looks at the result, not at the key: after "3" an
  // absent key leaves "3", while from the empty start it gives "6". Integers read "" and "x" as 0
  // and cap 99999999999 at INT_MAX. An absent flag goes off even when it starts on, as
  // pos_cx_ma_sepcitemex does.
  const Case cases[] = {
      // text: kept when absent, empty taken as it is
      {"print_sheet_no", "till", {}, std::nullopt, t(&PrintSettings::print_sheet_no), "1"},
      {"print_sheet_no", "till", "0", std::nullopt, t(&PrintSettings::print_sheet_no), "0"},
      {"print_sheet_no", "till", "0", "", t(&PrintSettings::print_sheet_no), ""},
      {"TradeVersions", "system", {}, "v2", t(&PrintSettings::TradeVersions), "v2"},
      // text; absent gives d
      {"pos_prn_itemname", "till", {}, std::nullopt, t(&PrintSettings::pos_prn_itemname), "1"},
      {"pos_prn_itemname", "till", {}, "", t(&PrintSettings::pos_prn_itemname), ""},
      {"pos_prn_itemname", "till", "0", std::nullopt, t(&PrintSettings::pos_prn_itemname), "1"},
      {"xp_item_len", "till", {}, std::nullopt, t(&PrintSettings::xp_item_len), "18"},
      {"xp_item_len", "till", {}, "abc", t(&PrintSettings::xp_item_len), "abc"},
      {"print_fontname", "till", {}, std::nullopt, t(&PrintSettings::print_fontname), "宋体"},
      {"weight_com_bond", "till", {}, "9600", t(&PrintSettings::weight_com_bond), "9600"},
      // text; an empty result becomes d
      {"emptyline", "till", {}, std::nullopt, t(&PrintSettings::emptyline), "6"},
      {"emptyline", "till", {}, "", t(&PrintSettings::emptyline), "6"},
      {"emptyline", "till", {}, "0", t(&PrintSettings::emptyline), "0"},
      {"emptyline", "till", "3", std::nullopt, t(&PrintSettings::emptyline), "3"},
      // integer; absent gives 2 (rule B)
      {"print_amt_dec_digit",
       "till",
       {},
       std::nullopt,
       n(&PrintSettings::print_amt_dec_digit),
       "2"},
      {"print_amt_dec_digit", "till", {}, "", n(&PrintSettings::print_amt_dec_digit), "0"},
      {"print_amt_dec_digit", "till", {}, "x", n(&PrintSettings::print_amt_dec_digit), "0"},
      {"print_amt_dec_digit", "till", {}, "3", n(&PrintSettings::print_amt_dec_digit), "3"},
      {"print_amt_dec_digit",
       "till",
       {},
       "99999999999",
       n(&PrintSettings::print_amt_dec_digit),
       std::to_string(INT_MAX)},
      {"print_sum_amt_dec_digit", "till", "4", std::nullopt,
       n(&PrintSettings::print_sum_amt_dec_digit), "2"},
      // flags
      {"cust_send", "till", {}, "1", b(&PrintSettings::cust_send), "on"},
      {"cust_send", "till", "1", std::nullopt, b(&PrintSettings::cust_send), "off"},
      {"pos_cx_ma_sepcitemex",
       "system",
       {},
       std::nullopt,
       b(&PrintSettings::pos_cx_ma_sepcitemex),
       "off"},
      {"pos_prn_itemname", "till", {}, "2", b(&PrintSettings::pos_prn_itemname_flag), "on"},
      {"pos_prn_itemname", "till", {}, "1", b(&PrintSettings::pos_prn_itemname_flag), "off"},
      // value equals "1", till first; and "on unless 2"
      {"Vip_Offline_Key", "till", {}, "1", b(&PrintSettings::Vip_Offline_Key), "on"},
      {"vip_offline_key", "system", {}, "1", b(&PrintSettings::Vip_Offline_Key), "on"},
      {"Vip_Offline_Key", "system", {}, "1", b(&PrintSettings::Vip_Offline_Key), "off"},
      {"nameOrPhone_ShowType",
       "till",
       {},
       std::nullopt,
       b(&PrintSettings::nameOrPhone_ShowType),
       "on"},
      {"nameOrPhone_ShowType", "till", {}, "2", b(&PrintSettings::nameOrPhone_ShowType), "off"},
      {"nameOrPhone_ShowType", "till", {}, "1", b(&PrintSettings::nameOrPhone_ShowType), "on"},
      {"nameorphone_showtype", "system", {}, "2", b(&PrintSettings::nameOrPhone_ShowType), "off"},
      {"nameOrPhone_ShowType", "till", {}, "", b(&PrintSettings::nameOrPhone_ShowType), "on"},
  };
  for (const auto& c : cases) {
    // Identifies the case in a failure message. An absent value is written without quotes and an
    // empty one as "", so the two can be told apart.
    std::string what = std::string(c.key) + " " + (c.value ? "\"" + *c.value + "\"" : "absent") +
                       (c.previous ? " after \"" + *c.previous + "\"" : "");
    // Each case begins from the start values. Without this, print_sheet_no would still hold the
    // text of the case before, as an absent key keeps it.
    CurPrintParams.Store(PrintSettings{});
    auto loadWith = [&](const Given& v) {
      Values till, sys;
      // The word is wrapped in std::string because comparing two char pointers with == would
      // compare addresses, not letters.
      Values& into = std::string(c.cache) == "till" ? till : sys;
      // An absent value leaves the key out of the map altogether; an empty text is stored as a
      // present key. The conversions treat these two differently.
      if (v) into[c.key] = *v;
      // Both caches are replaced, including the one left empty, so a key from an earlier case
      // can't answer in place of the one under test. This matters most for settings read from both
      // caches.
      Till(till);
      System(sys);
      return LoadPrint();
    };
    // The old value goes in through a real load rather than straight into the setting, so it is
    // converted like any other. The result is dropped; what counts is that the next load starts
    // from it.
    if (c.previous) loadWith(c.previous);
    EXPECT_EQ(c.get(*loadWith(c.value)), c.want) << what;
  }
}

// Three titles come from three places. The same key, pos_prn_title1, sits in both caches with
// different texts, so a mix-up between the branch's title and the till's own would show.
TEST_F(ParamsTest, ReceiptTitlesFromTheTenantTheBranchAndTheTill) {
  gvar::CurTenantName.Set("翠屿租户");
  System({{"pos_prn_title1", "分店抬头"}});
  Till({{"pos_prn_title1", "本机抬头"}});
  auto p = LoadPrint();
  EXPECT_EQ(p->ReceiptDefaultTitle, "翠屿租户");
  EXPECT_EQ(p->SysReceiptTitle, "分店抬头");
  EXPECT_EQ(p->pos_prn_title1, "本机抬头");
  // The caches stay as they were and only the tenant name changes. An empty name replaces the
  // title too: neither the former name nor the built-in start title remains.
  gvar::CurTenantName.Set("");
  EXPECT_EQ(LoadPrint()->ReceiptDefaultTitle, "") << "every load takes the tenant name";
}

// The steps build on each other. The lines are not put back between loads until near the end, so
// most expectations depend on what the step before left in the six places, and reordering the
// steps would break them.
TEST_F(ParamsTest, FooterLinesRuleA) {
  Till({{"pos_prn_footer1", "a\nb"}});
  auto p = LoadPrint();
  // The setting named by the row takes only the first part, not the whole text with its line
  // break.
  EXPECT_EQ(p->pos_prn_footer1, "a");
  EXPECT_EQ(p->ReceiptFooterLines[0], "a");
  EXPECT_EQ(p->ReceiptFooterLines[1], "b");

  Till({{"pos_prn_footer1", "c"}});
  p = LoadPrint();
  EXPECT_EQ(p->pos_prn_footer1, "c");
  EXPECT_EQ(p->ReceiptFooterLines[0], "c");
  EXPECT_EQ(p->ReceiptFooterLines[1], "b") << "a line without a part keeps its text";

  // Eight parts meet six places: the first six are taken and "7" and "8" are dropped, without
  // writing past the array.
  Till({{"pos_prn_footer1", "1\n2\n3\n4\n5\n6\n7\n8"}});
  p = LoadPrint();
  EXPECT_EQ(p->ReceiptFooterLines, (std::array<std::string, 6>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(p->pos_prn_footer1, "1");

  // A trailing line break yields a second, empty part. So "x\n" sets place 0 to "x" and clears
  // place 1, while places 2 to 5 have no part and keep "3" to "6".
  Till({{"pos_prn_footer1", "x\n"}});
  p = LoadPrint();
  EXPECT_EQ(p->ReceiptFooterLines, (std::array<std::string, 6>{"x", "", "3", "4", "5", "6"}));

  // An empty text still counts as one empty part, so it clears the first line but leaves the third
  // at "3". It does not clear the whole footer.
  Till({{"pos_prn_footer1", ""}});
  p = LoadPrint();
  EXPECT_EQ(p->ReceiptFooterLines[0], "");
  EXPECT_EQ(p->ReceiptFooterLines[2], "3");

  Till({});
  // Needed for the last check: without it places 2 to 5 would still hold "3" to "6" from the steps
  // above and not be empty.
  CurPrintParams.Store(PrintSettings{});
  Till({{"pos_prn_footer1", "谢谢惠顾"}});
  p = LoadPrint();
  EXPECT_EQ(p->ReceiptFooterLines, (std::array<std::string, 6>{"谢谢惠顾", "", "", "", "", ""}));
}

// Rows 98 and 160 write the same setting. win_printer replaces the name taken from PrinterName
// only while select_win_print is on, so its row has to take effect after both of the others.
TEST_F(ParamsTest, WindowsPrinterChoice) {
  struct Case {
    Values till;
    const char* want;
  };
  // With the switch on, an absent win_printer leaves "P1", but a present empty one wins and gives
  // "". With the switch "0" or absent, "W1" is ignored.
  const Case cases[] = {
      {{{"PrinterName", "P1"}, {"select_win_print", "1"}}, "P1"},
      {{{"PrinterName", "P1"}, {"select_win_print", "1"}, {"win_printer", "W1"}}, "W1"},
      {{{"PrinterName", "P1"}, {"select_win_print", "1"}, {"win_printer", ""}}, ""},
      {{{"PrinterName", "P1"}, {"select_win_print", "0"}, {"win_printer", "W1"}}, "P1"},
      {{{"PrinterName", "P1"}, {"win_printer", "W1"}}, "P1"},
  };
  for (const auto& c : cases) {
    CurPrintParams.Store(PrintSettings{});
    Till(c.till);
    EXPECT_EQ(LoadPrint()->PrinterName, c.want);
  }
}

// The flag is on when its own parameter is "1" or when either scale model, pc_scalestype or
// weight_com_machine, names something other than none.
TEST_F(ParamsTest, ProgramDrivenScaleRuleD) {
  struct Case {
    Values till;
    bool want;
  };
  // "none" is matched as a whole word in any case of letters, so "NONE" counts as no scale but
  // "nonex" as a model. An empty or absent model also counts as no scale. One real model is
  // enough: "None" with "TM-A" gives true.
  const Case cases[] = {
      {{}, false},
      {{{"pc_scalestype", "None"}}, false},
      {{{"pc_scalestype", "NONE"}}, false},
      {{{"pc_scalestype", "none"}}, false},
      {{{"pc_scalestype", "nonex"}}, true},
      {{{"pc_scalestype", "ACS"}}, true},
      {{{"pc_scalestype", ""}, {"weight_com_machine", "TM-A"}}, true},
      {{{"pc_scalestype", "None"}, {"weight_com_machine", "None"}}, false},
      {{{"pc_scalestype", "None"}, {"weight_com_machine", "TM-A"}}, true},
      {{{"is_use_pcscaleapi", "1"}, {"pc_scalestype", "none"}}, true},
      {{{"is_use_pcscaleapi", "0"}}, false},
  };
  for (const auto& c : cases) {
    CurPrintParams.Store(PrintSettings{});  // the scale models are texts kept from load to load
    Till(c.till);
    // The message shows "-" for a case without pc_scalestype, which is looked up with count first
    // because at throws on a missing key.
    EXPECT_EQ(LoadPrint()->is_use_pcscaleapi, c.want)
        << (c.till.count("pc_scalestype") ? c.till.at("pc_scalestype") : "-");
  }
}

// Two system parameters feed the one flag pos_amt_join_full: its own and pos_cx_ma_sepcitem, which
// has no setting of its own. Either one being "1" is enough.
TEST_F(ParamsTest, SpecialItemsInWholeBillPlansRuleC) {
  struct Case {
    // Goes into CurProductType. With "3" the flag is on whatever the parameters say, even when
    // both are "0"; with "1" the parameters decide.
    const char* flavour;
    Given joinFull, sepcItem;
    bool want;
  };
  const Case cases[] = {
      {"1", "1", "0", true},
      {"1", "0", "1", true},
      {"1", "0", "0", false},
      {"1", std::nullopt, std::nullopt, false},
      {"1", std::nullopt, "1", true},
      {"3", "0", "0", true},
      {"3", std::nullopt, std::nullopt, true},
  };
  // The settings are not put back between cases, because the flag is worked out anew by each load:
  // the second case gives true and the third, with both at "0", gives false again.
  for (const auto& c : cases) {
    gvar::CurProductType.Set(c.flavour);
    Values sys;
    if (c.joinFull) sys["pos_amt_join_full"] = *c.joinFull;
    if (c.sepcItem) sys["pos_cx_ma_sepcitem"] = *c.sepcItem;
    System(sys);
    EXPECT_EQ(LoadPrint()->pos_amt_join_full, c.want) << c.flavour;
  }
}

// The parameter stays "0" throughout, so the change from off to on can come only from the product
// type.
TEST_F(ParamsTest, CloudFlavourPrintsTheStoredValueBalance) {
  Till({{"pos_sav_prnamt", "0"}});
  EXPECT_FALSE(LoadPrint()->pos_sav_prnamt);
  // The caches are not written again. The product type is read during the load, so a change takes
  // effect with the next one and not before.
  gvar::CurProductType.Set("3");
  auto p = LoadPrint();
  EXPECT_TRUE(p->pos_sav_prnamt);
  // Rule C depends on the same product type, so this flag comes on as well although neither of its
  // parameters was given.
  EXPECT_TRUE(p->pos_amt_join_full);
}

// The flag follows the product's code: a code in list A switches it on, one in list B leaves it to
// the parameter, and one in neither list leaves the former value alone.
TEST_F(ParamsTest, SixDigitBrandsRuleE) {
  // The first text is list A and the second list B. A code is looked for as a piece of the whole
  // text, which is why "100" is found inside "/1001/1002/".
  SetProductCodeLists({"/1001/1002/", "/2001/"});
  struct Case {
    const char* product;
    Given brand;
    // The flag's value before the load. It matters for codes in neither list, and in the two list
    // B cases that start from true it proves that the parameter really switches the flag off.
    bool previous;
    bool want;
  };
  // List A is applied before list B, and the empty code shows it: it is found in both texts, so A
  // switches the flag on and then B's parameter "0" switches it off again, giving false. With the
  // order reversed the result would be true. An absent parameter counts as off for list B.
  const Case cases[] = {
      {"1001", "0", false, true},  // list A: on, the parameter is not read
      {"100", "0", false, true},   // a part of a listed code counts
      {"2001", "1", false, true},  // list B: the parameter decides
      {"2001", "0", true, false},
      {"2001", std::nullopt, true, false},
      {"3001", "1", false, false},  // in neither list: unchanged
      {"3001", "0", true, true},
      {"", "0", false, false},  // an empty code is in both lists: A on, then B's parameter
      {"", "1", false, true},
  };
  for (const auto& c : cases) {
    // The former value is set directly, not by an earlier load, because for a code in neither list
    // a load would only carry over what was already there.
    PrintSettings start;
    start.PromotionBrandSixDigits = c.previous;
    CurPrintParams.Store(start);
    // Product code and system cache must both be in place before LoadPrint, as the rule combines
    // them during the load.
    gvar::CurProductID.Set(c.product);
    Values sys;
    if (c.brand) sys["brand_one_level_6bit"] = *c.brand;
    System(sys);
    // The quotes around the code keep the two cases with an empty code visible in a failure
    // message.
    EXPECT_EQ(LoadPrint()->PromotionBrandSixDigits, c.want) << '"' << c.product << '"';
  }
}

}  // namespace
}  // namespace zavropos::gfunc
