// The JSON codec: key order, float and date-time forms, key matching, misfits, embedding.
#include "zavropos/app/common/model/json_codec.h"

#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/record_test_util.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/sale_tables.h"

namespace zavropos::model {
namespace {

// Checks the JSON codec from the outside: each test fills a record or writes a JSON text, passes
// it through the encoding or decoding calls, then compares field values, key order or the returned
// Status. Records are local to their test, so the tests share no state and may run in any order.
// The key-order checks walk Json::items() through this helper and depend on Json keeping insertion
// order; sorted keys would put IsChanged ahead of SysVarId.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

TEST(JsonCodecTest, FloatsAreWrittenAsTheirShortestDecimal) {
  TRmSaleflow line;
  // Widened to double, 0.1f is 0.10000000149011612. The comma after the digits in the expected
  // text is what rejects such a tail, because a search for 0.1 alone would match it too.
  line.SaleQnty = 0.1f;
  line.SalePrice = 12.37f;
  line.SaleMoney = 3.0f;
  line.Discount = -0.29f;
  std::string text = ToJsonText(line);
  EXPECT_NE(text.find("\"sale_qnty\":0.1,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"sale_price\":12.37,"), std::string::npos);
  EXPECT_NE(text.find("\"sale_money\":3,"), std::string::npos);
  EXPECT_NE(text.find("\"discount\":-0.29,"), std::string::npos);
  EXPECT_EQ(text.find("0.1000000"), std::string::npos);
}

// A line's quantity, prices and amounts are doubles: amounts no float holds keep their cents,
// and a float widened into one is written as the float's decimal.
TEST(JsonCodecTest, ALinesDoublesAreWrittenAsTheDecimalsTheyHold) {
  TRmSaleflow line;
  // The float nearest to this amount is 170000.0625, and the one nearest to the price below it is
  // 100000000, so a passage through float anywhere in the codec would show up in the text.
  line.SaleMoney = 170000.07;
  line.SalePrice = 99999999.99;
  line.SourcePrice = 12.35f;
  std::string text = ToJsonText(line);
  EXPECT_NE(text.find("\"sale_money\":170000.07,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"sale_price\":99999999.99,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"source_price\":12.35,"), std::string::npos) << text;
  TRmSaleflow back;
  ASSERT_TRUE(FromJsonText(text, back).ok());
  EXPECT_EQ(back.SaleMoney, 170000.07);
  EXPECT_EQ(back.SalePrice, 99999999.99);
}

TEST(JsonCodecTest, KeysComeInDeclarationOrder) {
  EXPECT_EQ(keysOf(ToJson(TSysSystem{})),
            (std::vector<std::string>{"SysVarId", "SysVarValue", "IsChanged"}));
  auto pay = keysOf(ToJson(TRmPayflow{}));
  // Guards the size() - 3 index below: the size is unsigned, so with two keys the subtraction
  // would wrap to a huge index instead of failing cleanly.
  ASSERT_GE(pay.size(), 3u);
  EXPECT_EQ(pay.front(), "flow_no");  // the row number has no field
  EXPECT_EQ(pay[pay.size() - 3], "voucher_hexid");
  EXPECT_EQ(pay[pay.size() - 2], "pay_name");
  EXPECT_EQ(pay.back(), "PayCardType");
  // A key with a trailing blank, as the item class table has it.
  auto cls = keysOf(ToJson(TBdItemBrand{}));
  EXPECT_NE(std::find(cls.begin(), cls.end(), "display_flag "), cls.end());
}

TEST(JsonCodecTest, KeysMatchExactlyFirstThenRegardlessOfCase) {
  TSysSystem row;
  // The upper-case spelling stands first in the text, so taking the first key that matches in any
  // case would give "upper". The exact spelling has to win whatever the order.
  ASSERT_TRUE(
      FromJsonText(R"({"SYSVARID":"upper","SysVarId":"exact","sysvarvalue":"v"})", row).ok());
  EXPECT_EQ(row.SysVarId, "exact");
  EXPECT_EQ(row.SysVarValue, "v");
  TSysSystem other;
  // A key that matches no field is skipped without an error, even when its value is an array.
  ASSERT_TRUE(FromJsonText(R"({"sYsVaRiD":"x","unknown":[1,2],"IsChanged":true})", other).ok());
  EXPECT_EQ(other.SysVarId, "x");
  EXPECT_TRUE(other.IsChanged);
}

TEST(JsonCodecTest, AMisfitLeavesItsFieldZeroAndTheRestDecode) {
  TRmSaleflow line;
  // Both fields start at 9 so that the zeros checked below prove a misfit resets its field rather
  // than leaving the old value.
  line.SaleQnty = 9;
  line.ComNo = 9;
  Status st = FromJsonText(
      R"({"com_no":"seven","flow_no":"F1","sale_qnty":"abc","sale_price":2.5,"ItemPkId":12345678901})",
      line);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("com_no"), std::string::npos) << st.message();  // the first one
  EXPECT_EQ(line.ComNo, 0);
  EXPECT_EQ(line.SaleQnty, 0.0f);
  EXPECT_EQ(line.FlowNo, "F1");
  EXPECT_EQ(line.SalePrice, 2.5f);
  EXPECT_EQ(line.ItemPkId, 12345678901);

  // One misfit of each kind: above the int32 limit of 2147483647, not whole, a number for text,
  // beyond the float range, and a boolean for a number.
  for (const char* text : {R"({"com_no":3000000000})", R"({"com_no":1.5})", R"({"flow_no":5})",
                           R"({"discount":1e300})", R"({"com_no":true})"}) {
    TRmSaleflow r;
    r.FlowNo = "kept";
    EXPECT_FALSE(FromJsonText(text, r).ok()) << text;
  }
  TRmSaleflow r;
  // A number written with a fraction point still fits an integer when its value is whole, and null
  // is accepted without an error.
  EXPECT_TRUE(FromJsonText(R"({"com_no":3.0,"flow_no":null})", r).ok());
  EXPECT_EQ(r.ComNo, 3);
  EXPECT_FALSE(FromJsonText("{not json", r).ok());
}

TEST(JsonCodecTest, EveryNumberAFloatCanHoldDecodes) {
  const float max = std::numeric_limits<float>::max();
  struct Case {
    const char* text;
    float want;
  };
  for (Case c :
       {Case{R"({"discount":3.4028235e38})", max}, Case{R"({"discount":-3.4028235e38})", -max},
        Case{R"({"discount":340282350000000000000000000000000000000})", max},
        Case{R"({"discount":3.4028234663852886e38})", max}, Case{R"({"discount":1e-46})", 0.0f}}) {
    TRmSaleflow r;
    EXPECT_TRUE(FromJsonText(c.text, r).ok()) << c.text;
    EXPECT_EQ(r.Discount, c.want) << c.text;
  }
  // Halfway to the next power of two no longer rounds to a finite float.
  for (const char* text : {R"({"discount":3.40282357e38})", R"({"discount":3.5e38})"}) {
    TRmSaleflow r;
    // The halfway point is about 3.4028235678e38, so 3.40282357e38 lies just past it.
    EXPECT_FALSE(FromJsonText(text, r).ok()) << text;
    EXPECT_EQ(r.Discount, 0.0f);
  }
}

TEST(JsonCodecTest, AMillionLevelsDeepIsRefusedAndAMisfitIsShownAsAnExcerpt) {
  TRmSaleflow r;
  r.FlowNo = "kept";
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  Status st = FromJsonText(R"({"flow_no":)" + deep + "}", r);
  EXPECT_EQ(st.message(), "json: nested deeper than 512 levels");
  // Too deep a text is refused before fields are touched, whereas a misfit would have reset this
  // one.
  EXPECT_EQ(r.FlowNo, "kept");
  // Within the limit a misfit names the value by an excerpt, never whole.
  std::string wide = "[";
  for (int i = 0; i < 50000; ++i) wide += "1,";
  wide += "1]";
  st = FromJsonText(R"({"flow_no":)" + wide + "}", r);
  ASSERT_FALSE(st.ok());
  // The value itself is 100003 characters long: the bracket, 50000 pairs and the closing two.
  EXPECT_LT(st.message().size(), 400u);
  // rfind with position 0 is a starts-with test; it looks at the front of the message and nowhere
  // else.
  EXPECT_EQ(st.message().rfind("json: value [1,1,1,", 0), 0u) << st.message();
  EXPECT_NE(st.message().find("flow_no"), std::string::npos);
}

TEST(JsonCodecTest, ABillLineCarriesItsStoredAndWorkingKeysInOneObject) {
  SaleFlow line;
  line.ItemNo = "I1";
  line.FlowNo = "F1";
  line.ItemName = "苹果";
  line.Guid = SaleFlow::NewGuid();
  Json j = line;  // through nlohmann's own conversion
  auto keys = keysOf(j);
  EXPECT_EQ(keys.front(), "com_no");
  EXPECT_EQ(j["item_no"], "I1");
  EXPECT_EQ(j["itemName"], "苹果");
  EXPECT_EQ(j["guid"], line.Guid.ToString());
  EXPECT_FALSE(j.contains("IsReturnAll"));
  EXPECT_FALSE(j.contains("IsCyReturn"));
  EXPECT_FALSE(j.contains("ItemClsname"));
  EXPECT_EQ(keys, testing::JsonKeys<SaleFlow>());
  SaleFlow back;
  ASSERT_TRUE(FromJson(j, back).ok());
  EXPECT_EQ(back.ItemNo, "I1");
  EXPECT_EQ(back.Guid, line.Guid);
}

TEST(JsonCodecTest, TheBillWritesIsGzhkInLowerCamelAndEverythingElseByName) {
  SaleData bill = NewSaleData();
  bill.IsGZHK = true;
  bill.SaleList.resize(2);
  bill.SaleList[1].ItemNo = "I2";
  Json j = ToJson(bill);
  EXPECT_EQ(j["isGzhk"], true);
  // Absence is tested with contains because operator[] on a non-const Json would insert the
  // missing key as null.
  EXPECT_FALSE(j.contains("IsGZHK"));
  EXPECT_EQ(j["PosState"], "PLU");
  EXPECT_EQ(j["SaleList"][1]["item_no"], "I2");
  EXPECT_TRUE(j["CurVipData"].is_object());
  SaleData back;
  ASSERT_TRUE(FromJson(j, back).ok());
  ASSERT_EQ(back.SaleList.size(), 2u);
  EXPECT_EQ(back.SaleList[1].ItemNo, "I2");
  EXPECT_TRUE(back.IsGZHK);
}

TEST(JsonCodecTest, AbsentAndEmptyListsStayApart) {
  TRmPlanMasterExtend plan;
  // emplace() makes the list present but empty, while ListBrand stays without a value. The first
  // must become [] and the second null, and decoding must restore that difference.
  plan.ListCls.emplace();
  Json j = ToJson(plan);
  EXPECT_TRUE(j["ListCls"].is_array());
  EXPECT_TRUE(j["ListBrand"].is_null());
  TRmPlanMasterExtend back;
  ASSERT_TRUE(FromJson(j, back).ok());
  EXPECT_TRUE(back.ListCls.has_value());
  EXPECT_FALSE(back.ListBrand.has_value());
}

TEST(JsonCodecTest, DatesOfEveryYearRoundTrip) {
  // A signed 64-bit count of nanoseconds from 1970 reaches roughly from the year 1677 to 2262. The
  // four texts lie outside that span, so a time type of that resolution would overflow here.
  for (const char* text : {"0001-01-01 00:00:00", "1600-01-01 00:00:00", "2262-04-12 00:00:00",
                           "9999-12-31 23:59:59"}) {
    TRmVipGood good;
    ASSERT_TRUE(FromJsonText(std::string(R"({"VgBdate":")") + text + "\"}", good).ok()) << text;
    EXPECT_EQ(TimeSqlText(good.VgBdate), text);
    TRmVipGood back;
    ASSERT_TRUE(FromJsonText(ToJsonText(good), back).ok()) << ToJsonText(good);
    EXPECT_EQ(back.VgBdate, good.VgBdate) << text;
  }
}

TEST(JsonCodecTest, TimesUuidsAndMapsHaveTextForms) {
  TRmVipGood good;
  good.VgBdate = TimePoint(std::chrono::seconds(1710725400));
  Json j = ToJson(good);
  TimePoint t;
  ASSERT_TRUE(j["VgBdate"].is_string());
  // The text is parsed back instead of compared, so this test does not pin its exact form.
  ASSERT_TRUE(ParseTime(j["VgBdate"].get<std::string>(), t));
  EXPECT_EQ(t, good.VgBdate);

  PayData pay = NewPayData();
  pay.CertUseNum["C1"] = 2;
  Json pj = ToJson(pay);
  EXPECT_EQ(pj["CertUseNum"], Json({{"C1", 2}}));
  EXPECT_EQ(pj["ReturnALLPayIndex"], -1);

  SaleFlow line;
  EXPECT_FALSE(FromJsonText(R"({"guid":"not-a-uuid"})", line).ok());
  // Empty text is accepted as the empty id, while text that is no UUID is an error.
  EXPECT_TRUE(FromJsonText(R"({"guid":""})", line).ok());
  EXPECT_TRUE(SaleFlow::IsEmptyGuid(line.Guid));
}

TEST(JsonCodecTest, TextThatIsNotUtf8IsReplacedNotThrown) {
  TSysSystem row;
  // The first byte can only continue a UTF-8 character, not start one, which makes the text
  // invalid.
  row.SysVarId = std::string("\xb2\xe2\xca\xd4", 4);  // GBK bytes
  std::string text;
  // nlohmann's dump throws on invalid UTF-8 under its default handler, so the codec has to ask for
  // another one.
  ASSERT_NO_THROW(text = ToJsonText(row));
  EXPECT_NE(text.find("SysVarId"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::model
