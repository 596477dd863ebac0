// The sale-parameter loader over the real caches: its table row by row, each conversion kind and
// the rules of the special rows with their edge cases.
#include <gtest/gtest.h>

#include <functional>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/params_test_fixture.h"
#include "zavropos/app/common/gfunc/params_test_show.h"
#include "zavropos/app/common/utils/http/http.h"

namespace zavropos::gfunc {
namespace {

using Get = std::function<std::string(const SaleSettings&)>;

// The table as the till's parameter list defines it, typed row by row in reading order:
// number, key, cache, conversion, default, rule, setting, back-office flavour only.
struct GoldenRow {
  // The number serves the failure trace alone. Rows are matched by position, so renumbering
  // changes no check but makes the trace misleading.
  int n;
  const char* key;
  // Compared as the word CacheWord gives for the row's cache: "till", "system" or "both".
  const char* cache;
  // Compared as the word ConvWord gives for the row's conversion, so a change to that wording has
  // to be made in this table too.
  const char* conv;
  // The default as text, whatever the setting's type: 1000 for pos_max_sale_qty is written "1000".
  // Row 65 leaves it empty because its default is the current branch number, which the conversion
  // word mentions instead.
  const char* fallback;
  // A tag for the special behaviour of the row. The letters return in the names of the tests
  // below, such as ScaleBarcodeLayoutRuleA, and a row may carry a tag while using an ordinary
  // conversion, as rows 48 and 124 do.
  const char* rule;
  // Usually the same text as the key. It differs in rows 48, 62, 73 and 79, for example
  // print_qty_dec_digit filling QtyDecimals.
  const char* setting;
  // Defaults to false so that ordinary rows can leave it out; rows 124 to 126 set it, and
  // OnlineMallRuleO shows what it does at load time.
  bool backOfficeOnly = false;
};

// clang-format off
const GoldenRow kGolden[] = {
    {1, "pos_discern_vip", "till", "flag", "", "", "pos_discern_vip"},
    {2, "pos_fastpay_bycode", "till", "flag", "", "", "pos_fastpay_bycode"},
    {3, "studydisplay", "till", "flag", "", "", "studydisplay"},
    {4, "zbm_search_first", "system", "flag", "", "", "zbm_search_first"},
    {5, "pos_zjm_input", "system", "flag", "", "", "pos_zjm_input"},
    {6, "code_search_like", "system", "flag", "", "", "code_search_like"},
    {7, "zjm_search_first", "system", "flag", "", "", "zjm_search_first"},
    {8, "pos_w_ChangeAmt", "system", "flag", "", "", "pos_w_ChangeAmt"},
    {9, "pos_qty_to_kg", "till", "flag", "", "", "pos_qty_to_kg"},
    {10, "pos_plu_freshno", "system", "text or d", "22", "", "pos_plu_freshno"},
    {11, "check_ean13", "till", "flag", "", "1", "check_ean13"},
    {12, "pos_plu_id_format", "system", "rule", "", "A", "pos_plu_id_format"},
    {13, "pos_plu_freshqty", "system", "rule", "", "B", "pos_plu_freshqty"},
    {14, "pos_plu_freshqty_js", "system", "rule", "", "B", "pos_plu_freshqty_js"},
    {15, "pos_plu_freshamt", "system", "rule", "", "C", "pos_plu_freshamt"},
    {16, "pos_plu_money_code_six_num", "system", "flag", "", "", "pos_plu_money_code_six_num"},
    {17, "vip_price_type", "system", "text or d", "0", "", "vip_price_type"},
    {18, "pos_fresh_rule_mode", "system", "always on", "", "2", "pos_fresh_rule_mode"},
    {19, "isItemExactMatch", "system", "flag", "", "", "isItemExactMatch"},
    {20, "isContainItemPreciseFuzzy", "system", "flag", "", "", "isContainItemPreciseFuzzy"},
    {21, "isContainItemSubNo", "system", "flag", "", "", "isContainItemSubNo"},
    {22, "isContainItemName", "system", "flag", "", "", "isContainItemName"},
    {23, "isContainItemRem", "system", "flag", "", "", "isContainItemRem"},
    {24, "isContainItemSupcust", "system", "flag", "", "", "isContainItemSupcust"},
    {25, "is_account_item_grant", "system", "flag", "", "", "is_account_item_grant"},
    {26, "brand_one_level_6bit", "system", "flag", "", "3", "brand_one_level_6bit"},
    {27, "pos_query_item", "system", "flag", "", "", "pos_query_item"},
    {28, "isContainItemBarcode", "system", "flag", "", "", "isContainItemBarcode"},
    {29, "pos_barcode_ntppc", "system", "flag", "", "", "pos_barcode_ntppc"},
    {30, "pos_barcode_tmppc", "system", "flag", "", "", "pos_barcode_tmppc"},
    {31, "itembarcode_select", "till", "flag", "", "", "itembarcode_select"},
    {32, "pos_open_defdatetime", "system", "flag", "", "5", "pos_open_defdatetime"},
    {33, "pricediscount", "till", "text", "", "", "pricediscount"},
    {34, "pos_prc_zero_sale", "system", "flag", "", "", "pos_prc_zero_sale"},
    {35, "pos_zero_sale_alert", "system", "flag, on when absent", "", "", "pos_zero_sale_alert"},
    {36, "pos_stock_decimal", "system", "flag", "", "", "pos_stock_decimal"},
    {37, "pos_chk_stock_qty", "till", "flag", "", "", "pos_chk_stock_qty"},
    {38, "pos_non_stock_alert", "system", "flag", "", "", "pos_non_stock_alert"},
    {39, "pos_non_stock_sale", "system", "flag, on when absent", "", "", "pos_non_stock_sale"},
    {40, "recordbarcode", "till", "flag, on when absent", "", "", "recordbarcode"},
    {41, "pos_plu18_apply_barcode_price", "system", "rule", "", "D", "pos_plu18_apply_barcode_price"},
    {42, "get_last_vipprice", "system", "flag", "", "", "get_last_vipprice"},
    {43, "sum_item", "till", "flag", "", "", "sum_item"},
    {44, "display_stockqty", "till", "flag", "", "", "display_stockqty"},
    {45, "pos_continuity_get_weight", "till", "flag", "", "", "pos_continuity_get_weight"},
    {46, "pos_del_item_type", "till", "always off", "", "2", "pos_del_item_type"},
    {47, "pos_max_sale_qty", "system", "integer or d", "1000", "", "pos_max_sale_qty"},
    {48, "print_qty_dec_digit", "till", "integer; absent gives", "2", "E", "QtyDecimals"},
    {49, "pos_rtn_wash", "system", "flag, on when absent", "", "", "pos_rtn_wash"},
    {50, "pos_ret_only", "system", "flag, on when absent", "", "", "pos_ret_only"},
    {51, "pos_sumamt_tail", "system", "rule", "", "F", "pos_sumamt_tail"},
    {52, "is_pos_last_sale", "system", "flag", "", "", "is_pos_last_sale"},
    {53, "saleman_equals_cashier", "system", "flag", "", "", "saleman_equals_cashier"},
    {54, "pos_saleman_input", "system", "flag", "", "", "pos_saleman_input"},
    {55, "pos_saleman_more", "system", "flag", "", "", "pos_saleman_more"},
    {56, "is_open_foodsale", "till", "flag", "", "", "is_open_foodsale"},
    {57, "foodsalestyle", "till", "flag", "", "4", "foodsalestyle"},
    {58, "pos_no_add_weight", "till", "flag", "", "", "pos_no_add_weight"},
    {59, "pos_vip_dct_item", "system", "flag", "", "", "pos_vip_dct_item"},
    {60, "vip_price_get_sale", "system", "flag", "", "", "vip_price_get_sale"},
    {61, "pos_vipday_dis", "system", "text; absent gives", "0", "", "pos_vipday_dis"},
    {62, "studyDate", "till", "rule", "", "G", "TrainingDate"},
    {63, "pos_vipday_cardtype", "system", "text", "", "", "pos_vipday_cardtype"},
    {64, "vipday_item_discount", "system", "flag", "", "", "vipday_item_discount"},
    {65, "pos_vipday_branch", "system", "text; absent gives CurBranchNo", "", "", "pos_vipday_branch"},
    {66, "defalut_vipday_dis", "system", "number or d", "1", "", "defalut_vipday_dis"},
    {67, "inputplu13_is_check_stock", "system", "flag", "", "", "inputplu13_is_check_stock"},
    {68, "pos_record_notice", "system", "flag", "", "", "pos_record_notice"},
    {69, "pos_auto_kb_sale", "till", "flag", "", "", "pos_auto_kb_sale"},
    {70, "pos_w_AmtRange", "system", "number; absent unchanged", "0", "", "pos_w_AmtRange"},
    {71, "return_sale_money", "system", "flag, on when absent", "", "", "return_sale_money"},
    {72, "pos_wgtxsw_format", "till", "rule", "", "H", "pos_wgtxsw_format"},
    {73, "local_pos_dct_max", "system", "rule", "", "I", "pos_dct_max"},
    {74, "allpayway", "till", "flag", "", "", "allpayway"},
    {75, "pos_promotion_goods", "system", "flag", "", "", "pos_promotion_goods"},
    {76, "pos_max_givchg", "system", "rule", "", "J", "pos_max_givchg"},
    {77, "pos_getnum_gwj", "system", "flag", "", "", "pos_getnum_gwj"},
    {78, "pos_chg_sav", "system", "flag", "", "", "pos_chg_sav"},
    {79, "http_wgc_proxy", "system", "text", "", "", "HttpProxy"},
    {80, "vrelpay_shopno", "system", "text", "", "", "vrelpay_shopno"},
    {81, "pos_charge_head", "system", "rule", "", "K", "pos_charge_head"},
    {82, "vrelpay_shopno_head", "system", "rule", "", "K", "vrelpay_shopno_head"},
    {83, "wzf_appid", "system", "text", "", "", "wzf_appid"},
    {84, "wzf_mch_id", "system", "text", "", "", "wzf_mch_id"},
    {85, "wzf_sub_mch_id", "system", "text", "", "", "wzf_sub_mch_id"},
    {86, "wzf_paternerkey", "system", "text", "", "", "wzf_paternerkey"},
    {87, "wzf_sub_appid_new", "system", "rule", "", "L", "wzf_sub_appid_new"},
    {88, "vrelpay_facefirst", "system", "flag", "", "", "vrelpay_facefirst"},
    {89, "alipay_UseAuthoriza", "system", "flag", "", "", "alipay_UseAuthoriza"},
    {90, "alipay_appid", "system", "text", "", "", "alipay_appid"},
    {91, "alipay_public_key", "system", "text", "", "", "alipay_public_key"},
    {92, "alipay_key", "system", "text", "", "", "alipay_key"},
    {93, "alipay_dis_mode", "system", "text", "", "", "alipay_dis_mode"},
    {94, "TestTAX", "till", "flag, kept when absent", "", "", "TestTAX"},
    {95, "cz_check_unstable", "till", "flag", "", "", "cz_check_unstable"},
    {96, "pos_auto_get_weight", "till", "always on", "", "2", "pos_auto_get_weight"},
    {97, "pos_is_showwgt", "till", "flag", "", "", "pos_is_showwgt"},
    {98, "pos_weight_noprompt", "system", "flag", "", "", "pos_weight_noprompt"},
    {99, "pos_vip_saleman", "system", "flag", "", "", "pos_vip_saleman"},
    {100, "pos_return_tj", "system", "flag", "", "", "pos_return_tj"},
    {101, "pos_ps_nopu", "system", "flag", "", "", "pos_ps_nopu"},
    {102, "pos_scalqty_modify", "system", "flag", "", "", "pos_scalqty_modify"},
    {103, "discount_by_cuxiao", "system", "flag", "", "", "discount_by_cuxiao"},
    {104, "pos_speprice_single", "system", "flag", "", "", "pos_speprice_single"},
    {105, "pos_vipname_print", "system", "rule", "", "M", "pos_vipname_print"},
    {106, "pos_vpname_print_hid", "system", "rule", "", "M", "pos_vpname_print_hid"},
    {107, "pos_vipno_print", "system", "rule", "", "M", "pos_vipno_print"},
    {108, "pos_vipno_print_hid", "system", "rule", "", "M", "pos_vipno_print_hid"},
    {109, "pos_dis_on_source", "system", "flag", "", "", "pos_dis_on_source"},
    {110, "pos_neg_prc_alert", "system", "flag", "", "", "pos_neg_prc_alert"},
    {111, "price_customer", "system", "flag", "", "", "price_customer"},
    {112, "uprice_not_sourcepc", "system", "flag", "", "", "uprice_not_sourcepc"},
    {113, "low_sale_price", "system", "flag", "", "", "low_sale_price"},
    {114, "gi_giv_num", "till", "flag", "", "", "gi_giv_num"},
    {115, "gifitem_num", "till", "flag", "", "", "gifitem_num"},
    {116, "pos_gd_exit", "till", "always on", "", "2", "pos_gd_exit"},
    {117, "pos_no_input_dec", "till", "flag", "", "", "pos_no_input_dec"},
    {118, "int_quantity", "till", "flag", "", "", "int_quantity"},
    {119, "pos_delitem_cleanvip", "till", "flag", "", "", "pos_delitem_cleanvip"},
    {120, "pos_show_num_notweight", "till", "flag", "", "", "pos_show_num_notweight"},
    {121, "Cloud_merchantId_bak", "system", "rule", "", "N", "Cloud_merchantId_bak"},
    {122, "Cloud_privateSecretKey_bak", "system", "text", "", "", "Cloud_privateSecretKey_bak"},
    {123, "Cloud_privateSecretOffset_bak", "system", "text", "", "", "Cloud_privateSecretOffset_bak"},
    {124, "wx_shopid", "system", "text", "", "O", "wx_shopid", true},
    {125, "wxsf_privateSecretKey", "system", "text", "", "", "wxsf_privateSecretKey", true},
    {126, "wxsf_privateSecretOffset", "system", "text", "", "", "wxsf_privateSecretOffset", true},
    {127, "double_module", "till", "flag, kept when absent", "", "", "double_module"},
    {128, "isscan_fail_voice", "till", "flag, kept when absent", "", "", "isscan_fail_voice"},
    {129, "pos_tts_open", "till", "flag, kept when absent", "", "", "pos_tts_open"},
    {130, "pos_tts_open_amount", "till", "flag, kept when absent", "", "", "pos_tts_open_amount"},
    {131, "pos_price_new_all", "both", "flag", "", "", "pos_price_new_all"},
    {132, "pos_speprice_all", "both", "flag", "", "", "pos_speprice_all"},
    {133, "pos_dis_new_all", "both", "flag", "", "", "pos_dis_new_all"},
};
// clang-format on

TEST(SaleParamTable, EveryRowMatchesTheParameterList) {
  auto rows = SaleParamRows();
  // The size check must stop the test, because the loop below uses the loader's row count to index
  // kGolden and would read past its end if the loader had more rows.
  ASSERT_EQ(rows.size(), std::size(kGolden));
  // Comparing by index makes row order part of the check: one row inserted in the middle makes the
  // rows after it fail as well, so the first reported row is the one to look at.
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& got = rows[i];
    const auto& want = kGolden[i];
    SCOPED_TRACE("row " + std::to_string(want.n) + " " + want.key);
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(CacheWord(got.cache), want.cache);
    EXPECT_EQ(ConvWord(got.conv), want.conv);
    EXPECT_EQ(got.fallback, want.fallback);
    EXPECT_EQ(got.rule, want.rule);
    EXPECT_EQ(got.name, want.setting);
    EXPECT_EQ(got.backOfficeOnly, want.backOfficeOnly);
    // Rows with a rule tag but another conversion, such as row 48 with tag E, are not required
    // here to have a function.
    if (got.conv == paramload::Conv::Rule) {
      EXPECT_NE(got.then, nullptr) << "a rule row runs its rule";
    }
  }
}

// These are the values before any load, and several differ from what a load with absent parameters
// gives: pos_max_sale_qty is 0 here but 1000 after such a load, and pos_plu_freshno goes from
// empty to "22". The 100 for pos_max_givchg and the "3" for alipay_dis_mode matter later, since
// their rows keep the old value when the parameter is absent.
TEST(SaleParamTable, ProgramStartValues) {
  SaleSettings s;
  EXPECT_EQ(s.QtyDecimals, 2);
  EXPECT_EQ(s.pos_max_givchg, 100);
  EXPECT_EQ(s.alipay_dis_mode, "3");
  EXPECT_EQ(s.pos_max_sale_qty, 0);
  EXPECT_EQ(s.pos_plu_freshno, "");
  EXPECT_FALSE(s.pos_non_stock_sale);
  EXPECT_EQ(s.SaleMode, 0);
  EXPECT_EQ(s.BusinessDateTime, os::TimePoint{});
}

// The shared helper gets the rows and a way to load from two given sets of values, and so covers
// the whole table without naming settings one by one.
TEST_F(ParamsTest, EverySaleRowReadsItsOwnKeyInItsOwnCache) {
  CheckRowsReadTheirOwnKeyAndCache<SaleSettings>(SaleParamRows(),
                                                 [](const Values& till, const Values& sys) {
                                                   Till(till);
                                                   System(sys);
                                                   // Resetting the current settings makes the calls
                                                   // independent. Rows that keep their value when the
                                                   // parameter is absent would otherwise show what an
                                                   // earlier call had loaded.
                                                   CurSaleParams.Store(SaleSettings{});
                                                   // The lambda returns by value, so the helper holds
                                                   // its own copy of the settings and a later load
                                                   // cannot alter it.
                                                   return *LoadSale();
                                                 });
}

// Each conversion kind over a representative row: absent, empty, garbage and good values, with
// a previous load where the kind keeps what it had.
TEST_F(ParamsTest, SaleConversionKinds) {
  // One case is one parameter value, optionally loaded on top of an earlier one. In both optional
  // fields an empty pair of braces or nullopt means the key is absent, while "" means it is
  // present with no text; many conversions treat the two differently.
  struct Case {
    const char* key;
    const char* cache;  // "till", "system" or "both" (both: stored in the system cache)
    Given previous;     // loaded first when set
    Given value;
    // The getter turns the setting into text, which lets flags, integers, floats and strings share
    // one table and one comparison.
    Get get;
    std::string want;
  };
  // These four helpers build a getter from a pointer to a member. The pointer is captured by
  // value, so the getter stays valid after the helper has returned.
  auto b = [](bool SaleSettings::*m) {
    return Get([m](const SaleSettings& s) { return Show(s.*m); });
  };
  // Text goes through unchanged, so an expected "" means the setting really is empty.
  auto t = [](std::string SaleSettings::*m) {
    return Get([m](const SaleSettings& s) { return s.*m; });
  };
  auto n = [](int SaleSettings::*m) {
    return Get([m](const SaleSettings& s) { return Show(s.*m); });
  };
  // Floats are compared by their shown text, so 0.85 is written "0.85" here and needs no
  // tolerance.
  auto f = [](float SaleSettings::*m) {
    return Get([m](const SaleSettings& s) { return Show(s.*m); });
  };
  // A flag is on for exactly "1": " 1" and "yes" are off. Unreadable text does not behave alike
  // across the numeric kinds: "abc" gives 0 for "integer or d", though absent and empty give 1000,
  // whereas "number or d" falls back to 1 for all three. An integer too large for the type is
  // capped, so 99999999999 becomes 2147483647, and "50.5" is not cut to 50 but gives 0.
  const Case cases[] = {
      // flag
      {"pos_discern_vip", "till", {}, std::nullopt, b(&SaleSettings::pos_discern_vip), "off"},
      {"pos_discern_vip", "till", {}, "", b(&SaleSettings::pos_discern_vip), "off"},
      {"pos_discern_vip", "till", {}, "yes", b(&SaleSettings::pos_discern_vip), "off"},
      {"pos_discern_vip", "till", {}, "1", b(&SaleSettings::pos_discern_vip), "on"},
      {"Pos_Discern_Vip", "till", {}, "1", b(&SaleSettings::pos_discern_vip), "on"},
      {"pos_zjm_input", "system", {}, "1", b(&SaleSettings::pos_zjm_input), "on"},
      {"pos_zjm_input", "system", {}, " 1", b(&SaleSettings::pos_zjm_input), "off"},
      // flag, on when absent
      {"pos_zero_sale_alert",
       "system",
       {},
       std::nullopt,
       b(&SaleSettings::pos_zero_sale_alert),
       "on"},
      {"pos_zero_sale_alert", "system", {}, "", b(&SaleSettings::pos_zero_sale_alert), "off"},
      {"pos_zero_sale_alert", "system", {}, "x", b(&SaleSettings::pos_zero_sale_alert), "off"},
      {"pos_zero_sale_alert", "system", {}, "1", b(&SaleSettings::pos_zero_sale_alert), "on"},
      {"recordbarcode", "till", {}, std::nullopt, b(&SaleSettings::recordbarcode), "on"},
      {"recordbarcode", "till", {}, "0", b(&SaleSettings::recordbarcode), "off"},
      // flag, kept when absent
      {"TestTAX", "till", {}, std::nullopt, b(&SaleSettings::TestTAX), "off"},
      {"TestTAX", "till", "1", std::nullopt, b(&SaleSettings::TestTAX), "on"},
      {"TestTAX", "till", "1", "", b(&SaleSettings::TestTAX), "off"},
      {"TestTAX", "till", "1", "x", b(&SaleSettings::TestTAX), "off"},
      {"double_module", "till", "1", "0", b(&SaleSettings::double_module), "off"},
      {"pos_tts_open", "till", "0", "1", b(&SaleSettings::pos_tts_open), "on"},
      // text
      {"pricediscount", "till", {}, std::nullopt, t(&SaleSettings::pricediscount), ""},
      {"pricediscount", "till", "0.8", std::nullopt, t(&SaleSettings::pricediscount), "0.8"},
      {"pricediscount", "till", "0.8", "", t(&SaleSettings::pricediscount), ""},
      {"http_wgc_proxy",
       "system",
       {},
       "http://127.0.0.1:3128",
       t(&SaleSettings::HttpProxy),
       "http://127.0.0.1:3128"},
      {"alipay_dis_mode", "system", {}, std::nullopt, t(&SaleSettings::alipay_dis_mode), "3"},
      {"alipay_dis_mode", "system", {}, "", t(&SaleSettings::alipay_dis_mode), ""},
      // text or d
      {"pos_plu_freshno", "system", {}, std::nullopt, t(&SaleSettings::pos_plu_freshno), "22"},
      {"pos_plu_freshno", "system", {}, "", t(&SaleSettings::pos_plu_freshno), "22"},
      {"pos_plu_freshno", "system", {}, "28", t(&SaleSettings::pos_plu_freshno), "28"},
      {"vip_price_type", "system", "2", std::nullopt, t(&SaleSettings::vip_price_type), "0"},
      // text; absent gives d
      {"pos_vipday_dis", "system", {}, std::nullopt, t(&SaleSettings::pos_vipday_dis), "0"},
      {"pos_vipday_dis", "system", {}, "", t(&SaleSettings::pos_vipday_dis), ""},
      {"pos_vipday_dis", "system", {}, "0.9", t(&SaleSettings::pos_vipday_dis), "0.9"},
      {"pos_vipday_branch",
       "system",
       {},
       std::nullopt,
       t(&SaleSettings::pos_vipday_branch),
       "0001"},
      {"pos_vipday_branch", "system", {}, "", t(&SaleSettings::pos_vipday_branch), ""},
      {"pos_vipday_branch", "system", {}, "0002", t(&SaleSettings::pos_vipday_branch), "0002"},
      // integer or d
      {"pos_max_sale_qty", "system", {}, std::nullopt, n(&SaleSettings::pos_max_sale_qty), "1000"},
      {"pos_max_sale_qty", "system", {}, "", n(&SaleSettings::pos_max_sale_qty), "1000"},
      {"pos_max_sale_qty", "system", {}, "abc", n(&SaleSettings::pos_max_sale_qty), "0"},
      {"pos_max_sale_qty", "system", {}, "50.5", n(&SaleSettings::pos_max_sale_qty), "0"},
      {"pos_max_sale_qty", "system", {}, "500", n(&SaleSettings::pos_max_sale_qty), "500"},
      {"pos_max_sale_qty",
       "system",
       {},
       "99999999999",
       n(&SaleSettings::pos_max_sale_qty),
       "2147483647"},
      // integer; absent gives d (rule E)
      {"print_qty_dec_digit", "till", {}, std::nullopt, n(&SaleSettings::QtyDecimals), "2"},
      {"print_qty_dec_digit", "till", {}, "", n(&SaleSettings::QtyDecimals), "0"},
      {"print_qty_dec_digit", "till", {}, "x", n(&SaleSettings::QtyDecimals), "0"},
      {"print_qty_dec_digit", "till", {}, "3", n(&SaleSettings::QtyDecimals), "3"},
      // number or d
      {"defalut_vipday_dis", "system", {}, std::nullopt, f(&SaleSettings::defalut_vipday_dis), "1"},
      {"defalut_vipday_dis", "system", {}, "", f(&SaleSettings::defalut_vipday_dis), "1"},
      {"defalut_vipday_dis", "system", {}, "abc", f(&SaleSettings::defalut_vipday_dis), "1"},
      {"defalut_vipday_dis", "system", {}, "0.85", f(&SaleSettings::defalut_vipday_dis), "0.85"},
      // number; absent unchanged
      {"pos_w_AmtRange", "system", {}, std::nullopt, f(&SaleSettings::pos_w_AmtRange), "0"},
      {"pos_w_AmtRange", "system", "2.5", std::nullopt, f(&SaleSettings::pos_w_AmtRange), "2.5"},
      {"pos_w_AmtRange", "system", "2.5", "", f(&SaleSettings::pos_w_AmtRange), "0"},
      {"pos_w_AmtRange", "system", "2.5", "abc", f(&SaleSettings::pos_w_AmtRange), "0"},
      {"pos_w_AmtRange", "system", {}, "0.5", f(&SaleSettings::pos_w_AmtRange), "0.5"},
      // value equals "1", till first
      {"pos_price_new_all", "both", {}, "1", b(&SaleSettings::pos_price_new_all), "on"},
      {"pos_price_new_all", "both", {}, std::nullopt, b(&SaleSettings::pos_price_new_all), "off"},
      {"pos_price_new_all", "both", {}, "", b(&SaleSettings::pos_price_new_all), "off"},
      {"pos_dis_new_all", "till", {}, "1", b(&SaleSettings::pos_dis_new_all), "on"},
  };
  for (const auto& c : cases) {
    std::string what = std::string(c.key) + " " + (c.value ? "\"" + *c.value + "\"" : "absent") +
                       (c.previous ? " after \"" + *c.previous + "\"" : "");
    // Start values are restored for each case, so a kept value can come from that case's own
    // earlier load and from nowhere else. For TestTAX, "1" then absent gives on, while absent
    // alone gives off.
    CurSaleParams.Store(SaleSettings{});
    // Both caches are rewritten on each call, so loading an absent value after a previous one
    // really removes the key.
    auto loadWith = [&](const Given& v) {
      Values till, sys;
      // Any word but "till" selects the system cache, which is where the "both" cases land. The
      // pos_dis_new_all case names "till" to show that such a row reads the other cache as well.
      Values& into = std::string(c.cache) == "till" ? till : sys;
      if (v) into[c.key] = *v;
      Till(till);
      System(sys);
      return LoadSale();
    };
    // The returned settings are dropped on purpose. What counts is that the load leaves its result
    // as the current settings, on which the next load builds.
    if (c.previous) loadWith(c.previous);
    EXPECT_EQ(c.get(*loadWith(c.value)), c.want) << what;
  }
}

// The stored values are the opposite of the fixed ones, so a loader that read them would fail:
// pos_del_item_type is "1" yet must be off, and pos_gd_exit is "0" yet must be on.
TEST_F(ParamsTest, SaleConstantsAndFixedValues) {
  // Rule 2: four settings ignore their parameters; rules 3 and 4 fix decimals and the mode.
  Till({{"pos_del_item_type", "1"}, {"pos_auto_get_weight", "0"}, {"pos_gd_exit", "0"}});
  // brand_one_level_6bit is an ordinary flag and does follow its parameter, so it is stored as "1"
  // and expected on.
  System({{"pos_fresh_rule_mode", "0"}, {"brand_one_level_6bit", "1"}});
  auto s = LoadSale();
  EXPECT_TRUE(s->pos_fresh_rule_mode);
  EXPECT_FALSE(s->pos_del_item_type);
  EXPECT_TRUE(s->pos_auto_get_weight);
  EXPECT_TRUE(s->pos_gd_exit);
  EXPECT_TRUE(s->brand_one_level_6bit);
  // Nothing stored above concerns the decimals, the mode or the serial-line rule; a load sets them
  // by itself. SaleMode shows this clearly, being 0 before the first load and 1 after it.
  EXPECT_EQ(s->PriceDecimals, 4);
  EXPECT_EQ(s->AmountShowDecimals, 2);
  EXPECT_EQ(s->AmountDecimals, 2);
  EXPECT_EQ(s->SaleMode, 1);
  EXPECT_TRUE(s->SerialLineRule);
}

// The system value is stored first and stays there for both loads, so the second result can only
// come from the till cache.
TEST_F(ParamsTest, CheckEan13IsATillParameterOnly) {
  System({{"check_ean13", "1"}});
  EXPECT_FALSE(LoadSale()->check_ean13);
  Till({{"check_ean13", "1"}});
  EXPECT_TRUE(LoadSale()->check_ean13);
}

// The key is stored in the wrong case for each cache in turn. The system cache does not find
// isitemexactmatch, while the till cache finds POS_QTY_TO_KG for a lower-case key.
TEST_F(ParamsTest, CapitalsMatterInTheSystemCacheOnly) {
  System({{"isitemexactmatch", "1"}});
  EXPECT_FALSE(LoadSale()->isItemExactMatch);
  System({{"isItemExactMatch", "1"}});
  EXPECT_TRUE(LoadSale()->isItemExactMatch);
  Till({{"POS_QTY_TO_KG", "1"}});
  EXPECT_TRUE(LoadSale()->pos_qty_to_kg);
}

// The value is split at "/": the first part is the flag and the second the item code length. "1/7"
// gives on and 7, a third part as in "1/7/9" is ignored, and "/" has two empty parts, giving off
// and 0.
TEST_F(ParamsTest, ScaleBarcodeLayoutRuleA) {
  struct Case {
    Given value;
    bool flag;
    int length;
  };
  // A lone "1" leaves the flag off, since the flag needs both parts to be present. Lengths up to
  // 10 pass and 11 becomes 0, but a refused length does not clear the flag: "1/11" is still on.
  const Case cases[] = {
      {"1/7", true, 7}, {"0/7", false, 7},        {"1/7/9", true, 7},
      {"1/x", true, 0}, {"2/6", false, 6},        {"1", false, 5},
      {"", false, 5},   {std::nullopt, false, 5}, {"/", false, 0},
      // Lengths no 13-digit code can hold are refused, never carried into the parser.
      {"1/-2147483648", true, 0}, {"1/2147483647", true, 0}, {"1/99999999999", true, 0},
      {"1/11", true, 0},          {"1/10", true, 10},        {"1/0", true, 0},
  };
  for (const auto& c : cases) {
    // The load of "1/5" gives both settings a recognisable earlier value. A later length of 5 then
    // means kept and 0 means refused, and a later flag of off means it was cleared, not merely
    // left at its start value.
    System({{"pos_plu_id_format", "1/5"}});
    // This is an assertion that ends the test, because the expected lengths of 5 below mean
    // nothing unless the first load has worked.
    ASSERT_EQ(LoadSale()->ScaleItemCodeLength, 5);
    Values sys;
    if (c.value) sys["pos_plu_id_format"] = *c.value;
    System(sys);
    auto s = LoadSale();
    std::string what = c.value ? *c.value : "absent";
    EXPECT_EQ(s->pos_plu_id_format, c.flag) << what;
    EXPECT_EQ(s->ScaleItemCodeLength, c.length) << what << ": fewer than two parts keep the length";
  }
}

// Quantity codes 0 to 4 give the same number, and anything else gives 2. Amount codes 0 to 3 give
// 1, 10, 100 and 1000, and anything else, 4 included, gives 100. The code is matched as whole
// text, so "00" is not 0 and "10" is not 1.
TEST_F(ParamsTest, ScaleBarcodeQuantityAndAmountCodesRulesBAndC) {
  struct Case {
    Given value;
    float qty, amt;
  };
  const Case cases[] = {
      {"0", 0, 1},    {"1", 1, 10},  {"2", 2, 100},          {"3", 3, 1000},
      {"4", 4, 100},  {"5", 2, 100}, {"x", 2, 100},          {"10", 2, 100},
      {"00", 2, 100}, {"", 2, 100},  {std::nullopt, 2, 100},
  };
  for (const auto& c : cases) {
    Values sys;
    // One value goes to all three keys in a single load. This also checks that the two quantity
    // settings follow the same table.
    if (c.value) {
      sys["pos_plu_freshqty"] = *c.value;
      sys["pos_plu_freshqty_js"] = *c.value;
      sys["pos_plu_freshamt"] = *c.value;
    }
    System(sys);
    auto s = LoadSale();
    std::string what = c.value ? "\"" + *c.value + "\"" : "absent";
    // Exact comparison of floats is sound here because all expected values are small whole
    // numbers, which a float holds exactly.
    EXPECT_EQ(s->pos_plu_freshqty, c.qty) << what;
    EXPECT_EQ(s->pos_plu_freshqty_js, c.qty) << what;
    EXPECT_EQ(s->pos_plu_freshamt, c.amt) << what;
  }
}

// In flavour "3" the setting is on unless the parameter is exactly "0", so empty, unreadable and
// absent all give on. In flavour "1" an empty value turns it off even after an earlier "1", while
// an absent one keeps what was loaded before.
TEST_F(ParamsTest, EighteenDigitScaleCodePriceRuleD) {
  struct Case {
    const char* flavour;
    Given previous, value;
    bool want;
  };
  const Case cases[] = {
      {"3", {}, "0", false},          {"3", {}, "1", true},          {"3", {}, "", true},
      {"3", {}, "x", true},           {"3", {}, std::nullopt, true}, {"1", {}, "1", true},
      {"1", {}, "0", false},          {"1", "1", "", false},         {"1", {}, std::nullopt, false},
      {"1", "1", std::nullopt, true}, {"", "1", std::nullopt, true},
  };
  for (const auto& c : cases) {
    // The flavour is set ahead of both loads, so the earlier value is produced under the same
    // flavour as the one being checked.
    gvar::CurProductType.Set(c.flavour);
    // Needed for the absent cases in flavour "1": without the reset, an "on" from the preceding
    // case would be kept and the expected off would fail.
    CurSaleParams.Store(SaleSettings{});
    auto loadWith = [](const Given& v) {
      Values sys;
      if (v) sys["pos_plu18_apply_barcode_price"] = *v;
      System(sys);
      return LoadSale();
    };
    if (c.previous) loadWith(c.previous);
    EXPECT_EQ(loadWith(c.value)->pos_plu18_apply_barcode_price, c.want)
        << "flavour " << c.flavour << ", " << (c.value ? "\"" + *c.value + "\"" : "absent");
  }
}

// The key with the branch number is tried first, then the general key, then "0" is used. An empty
// value counts as missing at both steps: own "" with general "1" gives "1", and two empty values
// give "0".
TEST_F(ParamsTest, BillRoundingModeRuleF) {
  struct Case {
    Given own, general;
    const char* want;
  };
  const Case cases[] = {
      {"3", "1", "3"},
      {"", "1", "1"},
      {std::nullopt, "2", "2"},
      {std::nullopt, std::nullopt, "0"},
      {"", "", "0"},
      {std::nullopt, "", "0"},
  };
  for (const auto& c : cases) {
    Values sys{{"pos_sumamt_tail_0002", "9"}};  // another branch's mode is never read
    // The suffix is the current branch number, 0001 in these tests, the same number that
    // pos_vipday_branch falls back to.
    if (c.own) sys["pos_sumamt_tail_0001"] = *c.own;
    if (c.general) sys["pos_sumamt_tail"] = *c.general;
    System(sys);
    EXPECT_EQ(LoadSale()->pos_sumamt_tail, c.want)
        << (c.own ? *c.own : "-") << " / " << (c.general ? *c.general : "-");
  }
}

// The rule separates three situations: a complete date-time is taken, an absent key leaves the
// setting alone, and a present but unusable value gives the current time.
TEST_F(ParamsTest, TrainingDateRuleG) {
  Till({{"studyDate", "2024-05-06 07:08:09"}});
  EXPECT_EQ(LoadSale()->TrainingDate, os::FromLocal(2024, 5, 6, 7, 8, 9));
  Till({});
  EXPECT_EQ(LoadSale()->TrainingDate, os::FromLocal(2024, 5, 6, 7, 8, 9)) << "absent: unchanged";
  // A date without a time and a day that does not exist, 30 February, count as unusable just like
  // empty text and "x".
  for (const char* bad : {"", "2024-05-06", "2024-02-30 00:00:00", "x"}) {
    // The key is written here in lower case, unlike above, and is still found because the till
    // cache ignores case.
    Till({{"studydate", bad}});
    // Expecting kNow also shows that a bad value does not keep the 2024-05-06 date that the
    // earlier loads left behind.
    EXPECT_EQ(LoadSale()->TrainingDate, kNow) << '"' << bad << '"';
  }
}

// Flag and decimals are split at "/" as in rule A, but the parts stand on their own: a lone "1"
// does turn the flag on, and "/4" gives off with 4 decimals. A missing or unreadable second part
// gives 2, not 0 and not the previous value.
TEST_F(ParamsTest, WeightDisplayRuleH) {
  struct Case {
    Given value;
    bool flag;
    int decimals;
  };
  const Case cases[] = {
      {"1/3", true, 3}, {"0/1", false, 1}, {"1/x", true, 2},         {"1", true, 2},
      {"", false, 2},   {"/4", false, 4},  {std::nullopt, false, 2},
  };
  for (const auto& c : cases) {
    // Loading "1/5" first gives decimals of 5 and a flag that is on, so the expected 2 and off in
    // later cases cannot be leftovers from that load.
    Till({{"pos_wgtxsw_format", "1/5"}});
    LoadSale();
    Values till;
    if (c.value) till["pos_wgtxsw_format"] = *c.value;
    Till(till);
    auto s = LoadSale();
    std::string what = c.value ? "\"" + *c.value + "\"" : "absent";
    EXPECT_EQ(s->pos_wgtxsw_format, c.flag) << what;
    EXPECT_EQ(s->WeightDecimals, c.decimals) << what;
  }
}

// The result is either an accepted rate or 0. The text is read as a number before it is checked,
// so "0.5", "0.50" and ".5" are one rate, while 0.3 and 0.7 are refused and give 0. The branch's
// own key is consulted when the local key is absent, not when it is empty, which differs from rule
// F.
TEST_F(ParamsTest, LargestDiscountRateRuleI) {
  struct Case {
    Given local, branch;
    float want;
  };
  const Case cases[] = {
      {"0.5", {}, 0.5f},
      {"0.50", {}, 0.5f},  // compared as a number
      {".5", {}, 0.5f},
      {"0.1", {}, 0.1f},
      {"0.10", {}, 0.1f},
      {"0.9", {}, 0.9f},
      {"1.0", {}, 1.0f},
      {"1", {}, 1.0f},
      {"0.05", {}, 0.05f},
      {"0.3", {}, 0},
      {"abc", {}, 0},
      {"", "0.9", 0},  // a present local limit decides, even empty
      {std::nullopt, "0.9", 0.9f},
      {std::nullopt, "0.7", 0},
      {std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // A first load with the branch limit 0.5 shows that a refused or absent rate resets the
    // setting to 0 and does not keep the earlier one.
    System({{"pos_dct_max_0001", "0.5"}});
    LoadSale();
    // The other branch holds 0.1, an acceptable rate, so reading the wrong branch would show up as
    // 0.1 where 0 is expected.
    Values sys{{"pos_dct_max_0002", "0.1"}};
    if (c.local) sys["local_pos_dct_max"] = *c.local;
    if (c.branch) sys["pos_dct_max_0001"] = *c.branch;
    System(sys);
    EXPECT_EQ(LoadSale()->pos_dct_max, c.want)
        << (c.local ? "\"" + *c.local + "\"" : "-") << " / " << (c.branch ? *c.branch : "-");
  }
}

// A value is taken when it is a number above zero, fractions included: 0.5 passes, while 0, -5,
// "abc", empty and absent are refused.
TEST_F(ParamsTest, LargestChangeRuleJ) {
  struct Case {
    Given value;
    float want;
  };
  const Case cases[] = {{"50", 50},   {"0.5", 0.5f}, {"0", 100},         {"-5", 100},
                        {"abc", 100}, {"", 100},     {std::nullopt, 100}};
  for (const auto& c : cases) {
    // The reset brings back the start value of 100, which is what the refused cases are expected
    // to show.
    CurSaleParams.Store(SaleSettings{});
    Values sys;
    if (c.value) sys["pos_max_givchg"] = *c.value;
    System(sys);
    EXPECT_EQ(LoadSale()->pos_max_givchg, c.want) << (c.value ? *c.value : "absent");
  }
  // No reset stands between these two loads. They show that 100 is the start value being kept and
  // not a default put in on refusal.
  System({{"pos_max_givchg", "200"}});
  LoadSale();
  System({{"pos_max_givchg", "0"}});
  EXPECT_EQ(LoadSale()->pos_max_givchg, 200) << "a refused value keeps the last good one";
}

// The steps build on each other without a reset, so their order matters: the second relies on the
// H1 loaded by the first, and the third on the flag already being on.
TEST_F(ParamsTest, ChargeHeadRuleK) {
  System({{"pos_charge_head", "1"}, {"vrelpay_shopno", "S1"}, {"vrelpay_shopno_head", "H1"}});
  auto s = LoadSale();
  EXPECT_TRUE(s->pos_charge_head);
  EXPECT_EQ(s->vrelpay_shopno_head, "H1");

  // The shop number changes to S2 here, which shows that with the parameter at "1" the head does
  // not follow the shop number.
  System({{"pos_charge_head", "1"}, {"vrelpay_shopno", "S2"}});
  s = LoadSale();
  EXPECT_EQ(s->vrelpay_shopno_head, "H1") << "an absent head keeps the last one";

  // With the parameter at "0" the head is copied from the shop number, and the stored H3 is
  // ignored. The choice follows the parameter as read now and not the setting, which stays on from
  // the earlier loads.
  System({{"pos_charge_head", "0"}, {"vrelpay_shopno", "S3"}, {"vrelpay_shopno_head", "H3"}});
  s = LoadSale();
  EXPECT_TRUE(s->pos_charge_head) << "nothing turns the head flag off";
  EXPECT_EQ(s->vrelpay_shopno_head, "S3");
}

// The new key is read as plain text, keeping the earlier value when absent, and the old key
// wzf_sub_appid is used if the result is empty. With P loaded before and the new key absent, P
// stays even though the old key holds O; with nothing before, O is taken.
TEST_F(ParamsTest, SubAppIdRuleL) {
  struct Case {
    Given previous, now, old;
    const char* want;
  };
  const Case cases[] = {
      {{}, "N", "O", "N"},          {{}, "", "O", "O"},
      {{}, std::nullopt, "O", "O"}, {"P", std::nullopt, "O", "P"},
      {"P", "", std::nullopt, ""},  {{}, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    CurSaleParams.Store(SaleSettings{});
    // The earlier value is loaded through the new key without the old one, so it can only stem
    // from wzf_sub_appid_new.
    if (c.previous) {
      System({{"wzf_sub_appid_new", *c.previous}});
      LoadSale();
    }
    Values sys;
    if (c.now) sys["wzf_sub_appid_new"] = *c.now;
    if (c.old) sys["wzf_sub_appid"] = *c.old;
    System(sys);
    EXPECT_EQ(LoadSale()->wzf_sub_appid_new, c.want);
  }
}

// For masking, the presence of the parameter counts and not its text, and the number is masked
// only if it is printed as well. The loads share their state on purpose, since the second one
// checks what the first left behind.
TEST_F(ParamsTest, MemberFieldsOnReceiptsRuleM) {
  System({{"pos_vipname_print", "1"}, {"pos_vpname_print_hid", "0"}, {"pos_vipno_print", "1"}});
  auto s = LoadSale();
  EXPECT_TRUE(s->pos_vipname_print);
  EXPECT_TRUE(s->pos_vpname_print_hid) << "a present masking parameter masks, whatever its value";
  EXPECT_TRUE(s->pos_vipno_print);
  EXPECT_FALSE(s->pos_vipno_print_hid) << "an absent masking parameter does not";

  // The name's masking parameter is absent in this load, so its setting can be on only because it
  // was kept. The number's masking parameter is present, but its print flag is "0", which keeps
  // the mask off.
  System({{"pos_vipname_print", "0"}, {"pos_vipno_print", "0"}, {"pos_vipno_print_hid", "1"}});
  s = LoadSale();
  EXPECT_FALSE(s->pos_vipname_print);
  EXPECT_TRUE(s->pos_vpname_print_hid) << "masking is never turned off";
  EXPECT_FALSE(s->pos_vipno_print);
  EXPECT_FALSE(s->pos_vipno_print_hid) << "an unprinted field is not masked";

  // The flavour is changed last, because it alters the printing rule that the two loads above
  // depend on.
  gvar::CurProductType.Set("3");
  System({{"pos_vipno_print", "0"}});
  EXPECT_TRUE(LoadSale()->pos_vipno_print) << "the cloud flavour always prints the member number";
}

TEST_F(ParamsTest, MemberServiceRuleN) {
  // The position of an address decides its use. The first two belong to the member service, normal
  // and test; the other four are for the mall and stay empty here.
  SetSaleServiceAddresses({"http://127.0.0.1:1/vip", "http://127.0.0.1:2/vip", "", "", "", ""});
  // The number is larger than 32 bits can hold, so the check fails if the setting or its
  // conversion is narrowed.
  System({{"Cloud_merchantId_bak", "1234567890123"}});
  auto s = LoadSale();
  EXPECT_EQ(s->Cloud_merchantId_bak, 1234567890123);
  EXPECT_EQ(s->MemberServiceUrl, "http://127.0.0.1:1/vip");
  System({});
  EXPECT_EQ(LoadSale()->Cloud_merchantId_bak, 1234567890123) << "absent: unchanged";
  // A present but unreadable number gives 0, unlike an absent one, which has just kept the old
  // number.
  System({{"Cloud_merchantId_bak", "abc"}});
  EXPECT_EQ(LoadSale()->Cloud_merchantId_bak, 0);
  // The configuration switch takes effect at the next load, and independently of the merchant
  // number, which is still unreadable at this point.
  WriteConfig(R"({"viptest":"1"})");
  EXPECT_EQ(LoadSale()->MemberServiceUrl, "http://127.0.0.1:2/vip");
}

// The shop number picks both results. Its first character gives the version: 8 gives 2.5, 5 gives
// 3.0 and 7 gives none. The address depends on whether it starts with 88, so 8812 and 8123 share a
// version but not an address.
TEST_F(ParamsTest, OnlineMallRuleO) {
  // The third and fourth addresses are the normal ones, for shops starting with 88 and for the
  // others; the fifth and sixth are the same pair for testing, chosen when wxtest is exactly "1".
  SetSaleServiceAddresses({"", "", "prod88", "prod", "test88", "test"});
  struct Case {
    const char* config;
    const char* shop;
    const char* version;
    const char* url;
  };
  const Case cases[] = {
      {"{}", "12", "", ""},  // two characters change nothing
      {"{}", "8812", "2.5", "prod88"},
      {"{}", "8123", "2.5", "prod"},
      {"{}", "5123", "3.0", "prod"},
      {"{}", "7123", "", "prod"},
      {R"({"wxtest":"1"})", "8812", "2.5", "test88"},
      {R"({"wxtest":"1"})", "5123", "3.0", "test"},
      {R"({"wxtest":"0"})", "5123", "3.0", "prod"},
  };
  for (const auto& c : cases) {
    WriteConfig(c.config);
    // Without the reset, the cases that expect an empty version or address could show what the
    // preceding case had set.
    CurSaleParams.Store(SaleSettings{});
    System({{"wx_shopid", c.shop}, {"wxsf_privateSecretKey", "k"}});
    auto s = LoadSale();
    // The shop number itself is stored even when it is too short to choose a version or an
    // address, as with "12".
    EXPECT_EQ(s->wx_shopid, c.shop);
    EXPECT_EQ(s->wxsf_privateSecretKey, "k");
    EXPECT_EQ(s->MallApiVersion, c.version) << c.shop;
    EXPECT_EQ(s->MallServiceUrl, c.url) << c.shop << " " << c.config;
  }
  // The cloud flavour reads none of the mall rows.
  WriteConfig("{}");
  gvar::CurProductType.Set("3");
  // The last case left a shop number, a key and an address in the current settings. Skipped rows
  // would leave them as they were, so they must be cleared before empty values can be expected.
  CurSaleParams.Store(SaleSettings{});
  // All three parameters are present, so empty settings prove that the rows were skipped and not
  // that there was nothing to read. These are the rows marked back-office only in the table.
  System(
      {{"wx_shopid", "8812"}, {"wxsf_privateSecretKey", "k"}, {"wxsf_privateSecretOffset", "o"}});
  auto s = LoadSale();
  EXPECT_EQ(s->wx_shopid, "");
  EXPECT_EQ(s->wxsf_privateSecretKey, "");
  EXPECT_EQ(s->wxsf_privateSecretOffset, "");
  EXPECT_EQ(s->MallServiceUrl, "");
}

// The stored business date-time is used when two conditions hold together: the option is "1" and
// the till is online. If either fails, the current time is used.
TEST_F(ParamsTest, BusinessDateTimeRule5) {
  const auto stored = os::FromLocal(2024, 1, 2, 3, 4, 5);
  struct Case {
    const char* option;
    bool online;
    os::TimePoint want;
  };
  const Case cases[] = {
      {"0", true, kNow},
      {"1", false, kNow},
      {"1", true, stored},
      {"", true, kNow},
  };
  for (const auto& c : cases) {
    SetBusinessDateTime(stored);
    gvar::IsOnline = c.online;
    System({{"pos_open_defdatetime", c.option}});
    EXPECT_EQ(LoadSale()->BusinessDateTime, c.want) << c.option << " online " << c.online;
    // Bills and flow numbers take the same date-time.
    EXPECT_EQ(GetDefDateTime(), c.want) << c.option << " online " << c.online;
  }
  // A new business date-time is followed at once while the option is on.
  gvar::IsOnline = true;
  // The loop ended with an empty option, so it has to be switched on and loaded again before the
  // check that follows.
  System({{"pos_open_defdatetime", "1"}});
  LoadSale();
  const auto later = os::FromLocal(2024, 1, 3, 0, 0, 1);
  // No load comes after this change. GetDefDateTime must therefore look up the business date-time
  // when it is called and not return the value taken at the last load.
  SetBusinessDateTime(later);
  EXPECT_EQ(GetDefDateTime(), later);
}

// Loading reaches beyond the settings object: it also sets the proxy that the http module reports.
// A present but empty parameter clears that proxy again.
TEST_F(ParamsTest, TheLoadedProxyIsTheProcessWideOne) {
  System({{"http_wgc_proxy", "http://127.0.0.1:3128"}});
  LoadSale();
  EXPECT_EQ(http::HttpProxy(), "http://127.0.0.1:3128");
  System({{"http_wgc_proxy", ""}});
  LoadSale();
  EXPECT_EQ(http::HttpProxy(), "");
}

// The four settings cover the kinds that keep their value when the parameter is absent: text, the
// kept flag and the number. A plain flag would go off here, so changing the conversion of one of
// these rows can lose a setting at the next load.
TEST_F(ParamsTest, LoadingKeepsSettingsWhoseParametersWentAway) {
  Till({{"pricediscount", "0.9"}, {"double_module", "1"}});
  System({{"pos_w_AmtRange", "3"}, {"vrelpay_shopno", "S"}});
  LoadSale();
  // Both caches are emptied without resetting the current settings, so the second load has nothing
  // but the first one's result to draw on.
  Till({});
  System({});
  auto s = LoadSale();
  EXPECT_EQ(s->pricediscount, "0.9");
  EXPECT_TRUE(s->double_module);
  EXPECT_EQ(s->pos_w_AmtRange, 3);
  EXPECT_EQ(s->vrelpay_shopno, "S");
}

// The argument is compared as exact text. "1" runs the asker once, and " 1" with its leading space
// does not count as "1".
TEST_F(ParamsTest, LoadSaleParamsAsksTheTrainingDateOnlyForOne) {
  int asked = 0;
  SetTrainingDateAsker([&] { ++asked; });
  LoadSale("1");
  EXPECT_EQ(asked, 1);
  // These four loads are checked together by the count below, which has to stay at the 1 reached
  // before the loop.
  for (const char* arg : {"0", "", "2", " 1"}) LoadSale(arg);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace zavropos::gfunc
