// The signed text of the cloud platform's requests, value by value and as a whole.
#include "zavropos/app/cloud/envelope.h"

#include <gtest/gtest.h>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/sale/cloud_action.h"

namespace zavropos::cloud {
namespace {

Json f32(float v) { return model::json_detail::scalar(v); }

// The record of the worked example: BillNo, memo (empty), Qty 1.5, isAll false, Amount 0.
Json demoRecord() {
  return Json{
      {"BillNo", "B001"}, {"memo", ""}, {"Qty", f32(1.5f)}, {"isAll", false}, {"Amount", f32(0)}};
}

TEST(CloudEnvelope, TheWorkedExampleSignsByteForByteWithAndWithoutHeaders) {
  const std::string bare = CyGetSing(demoRecord(), {}, "bill/demo");
  EXPECT_EQ(bare, "Amount=0&BillNo=B001&Qty=1.5&action=bill/demo&isAll=false");
  EXPECT_EQ(CySign(bare), "654AFB6EA834A97507627F3EA7607E45");
  const HeaderList headers = {{"apptoken", "T1"},
                              {"timestamp", "1710725400"},
                              {"noncestr", "0123456789abcdef0123456789abcdef"},
                              {"appkey", "K9"}};
  const std::string full = CyGetSing(demoRecord(), headers, "bill/demo");
  EXPECT_EQ(full,
            "Amount=0&BillNo=B001&Qty=1.5&action=bill/demo&appkey=K9&apptoken=T1&isAll=false&"
            "noncestr=0123456789abcdef0123456789abcdef&timestamp=1710725400");
  EXPECT_EQ(CySign(full), "C1A9C3DE3B2356DDB4E905A95D07B3B2");
}

TEST(CloudEnvelope, EachKindOfValueIsSignedByItsRule) {
  struct Row {
    const char* name;
    Json record;
    std::string signedText;  // with the action "a/b" and no headers
  } rows[] = {
      {"a text as it is, an empty text left out", Json{{"Name", "可乐 & 雪碧"}, {"Memo", ""}},
       "Name=可乐 & 雪碧&action=a/b"},
      {"integers of any width, negative too",
       Json{{"A", 0}, {"B", -5}, {"C", int64_t{9007199254740993}}},
       "A=0&B=-5&C=9007199254740993&action=a/b"},
      {"32-bit floats as their shortest decimal", Json{{"A", f32(0.1f)}, {"B", f32(12.37f)}},
       "A=0.1&B=12.37&action=a/b"},
      {"a whole float without a point", Json{{"A", f32(10)}, {"B", 10.0}}, "A=10&B=10&action=a/b"},
      {"a large double without exponent", Json{{"A", 1e21}}, "A=1000000000000000000000&action=a/b"},
      {"zero and false are signed", Json{{"A", 0}, {"B", false}, {"C", true}},
       "A=0&B=false&C=true&action=a/b"},
      {"a field holding nothing is left out", Json{{"ItemVendor", nullptr}, {"A", 1}},
       "A=1&action=a/b"},
      {"an empty list is signed as []", Json{{"Payflows", Json::array()}},
       "Payflows=[]&action=a/b"},
      {"a nested record that encodes as {} is left out", Json{{"Item", Json::object()}},
       "action=a/b"},
      {"a nested record as its compact JSON text",
       Json{{"Item", Json{{"Id", 7}, {"SalePrice", f32(0.1f)}, {"名", "a\"b"}, {"X", nullptr}}}},
       R"(Item={"Id":7,"SalePrice":0.1,"名":"a\"b","X":null}&action=a/b)"},
      {"capital keys first, even before a digit-led key",
       Json{{"9Lives", "x"}, {"Zed", "z"}, {"Alpha", "a"}}, "Alpha=a&Zed=z&9Lives=x&action=a/b"},
      {"a lower-case key replaces the action", Json{{"action", "other"}, {"A", 1}},
       "A=1&action=other"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CyGetSing(row.record, {}, "a/b"), row.signedText);
  }
}

TEST(CloudEnvelope, ALowerCaseRecordKeyReplacesTheHeaderOfItsName) {
  EXPECT_EQ(CyGetSing(Json{{"appkey", "mine"}}, {{"appkey", "K"}, {"apptoken", "T"}}, "x"),
            "action=x&appkey=mine&apptoken=T");
}

TEST(CloudEnvelope, ANestedValueIsSignedAsTheBodyWritesIt) {
  Json record{{"Item", Json{{"ItemCode", 123}, {"Specification", nullptr}, {"Price", f32(2.5f)}}},
              {"Lines", Json::array({Json{{"Qty", f32(0.3f)}}})}};
  const std::string body = sale::CloudJsonText(record);
  EXPECT_EQ(body,
            R"({"Item":{"ItemCode":123,"Specification":null,"Price":2.5},"Lines":[{"Qty":0.3}]})");
  EXPECT_EQ(
      CyGetSing(record, {}, "a"),
      R"(Item={"ItemCode":123,"Specification":null,"Price":2.5}&Lines=[{"Qty":0.3}]&action=a)");
}

TEST(CloudEnvelope, TheTextWithoutARecordKeepsEmptyValues) {
  EXPECT_EQ(
      CyGetSingData({{"apptoken", "T"}, {"noncestr", ""}, {"appkey", "K"}, {"timestamp", "1"}},
                    "system/uploadzipaistudy"),
      "action=system/uploadzipaistudy&appkey=K&apptoken=T&noncestr=&timestamp=1");
}

}  // namespace
}  // namespace zavropos::cloud
