// The gateway envelope: the request's key order and sealing, and the checks of an answer in
// their order, one row per rule.
#include "zavropos/app/pay/online/gateway.h"

#include <gtest/gtest.h>

#include "tests/fakes/rsa_keys.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::pay::online {
namespace {

// Plays the gateway's side with generated RSA keys, so that requests can be opened and answers
// forged rule by rule. The answer builder makes a correct signed answer and spoils just what a
// Spoil names; the table test feeds the results to CheckGatewayAnswer and compares verdict and
// text. The request tests go the other way, decrypting what BuildGatewayRequest produced with the
// private key.
struct Pair {
  fakes::RsaKey key = fakes::NewRsaKey(1024);
  // Signs the answers that must fail verification, since the checks are given only the public half
  // of the first key.
  fakes::RsaKey other = fakes::NewRsaKey(1024);
  std::string pem = fakes::PublicPem(key.get());
};
Pair& pair() {
  // Generating RSA keys is slow, so one pair is made on first use and shared by the tests.
  static Pair p;
  return p;
}

// An answer as a gateway would build it for `keys`, spoilt as the row says.
struct Spoil {
  // The defaults describe a correct answer, so a row sets only what it wants broken.
  std::string outerCode = "SUCCESS", outerMsg = "成功";
  bool noData = false, badData = false, innerNotJson = false, noSign = false, wrongKey = false;
  std::string innerCode = "SUCCESS", innerMsg = "";
  std::string echoA, echoB;  // "" the right ones
};
// Builds from the inside out: the inner object is encrypted first, then the outer text that
// contains it is signed.
std::string answer(const gfunc::PayEnvelopeKeys& keys, const Spoil& s) {
  Json inner{{"code", s.innerCode},
             {"msg", s.innerMsg},
             {"out_trade_no", "N1"},
             {"trade_status", "TRADE_SUCCESS"},
             {"random_str_a", s.echoA.empty() ? keys.A : s.echoA},
             {"random_str_b", s.echoB.empty() ? keys.B : s.echoB}};
  // A list is valid JSON that decrypts well, so only the check for an object can turn it down.
  std::string data = *crypto::AesEncrypt(s.innerNotJson ? "[1,2]" : inner.dump(), keys.K, keys.V);
  // The data is spoilt before signing, so the signature still matches and such a row cannot fail
  // on it by accident.
  if (s.noData) data = "";
  if (s.badData) data = "QUJD";  // base64 of three bytes: no whole block
  const std::string time = "2024-03-18 10:00:00";
  // Field order and separators must match what VerifyPayReply checks, or the authentic row would
  // fail.
  const std::string text =
      "code=" + s.outerCode + "&msg=" + s.outerMsg + "&rsp_aes_data=" + data + "&rsp_time=" + time;
  std::string sign = crypto::Base64Encode(
      fakes::SignSha1(s.wrongKey ? pair().other.get() : pair().key.get(), text));
  // Cleared after signing, which leaves the rest of the answer intact.
  if (s.noSign) sign = "";
  return Json{{"code", s.outerCode},
              {"msg", s.outerMsg},
              {"rsp_aes_data", data},
              {"rsp_time", time},
              {"sign", sign}}
      .dump();
}

// The number in a row's name is the rule expected to decide it. Several faults are run both as
// create and as query, because the two differ in where an inner FAIL is judged.
TEST(GatewayEnvelopeTest, AnswersAreJudgedByTheFirstRuleThatApplies) {
  struct Row {
    const char* name;
    bool create;
    bool transportFails;
    std::string body;  // "" built from spoil
    Spoil spoil;
    Verdict want;
    std::string text;
  };
  Spoil failWithMsg;
  failWithMsg.outerCode = "FAIL";
  failWithMsg.outerMsg = "商户不存在";
  // With no data to open, the outer FAIL stays Unknown and only lends its message as the text.
  failWithMsg.noData = true;
  Spoil noData;
  noData.noData = true;
  Spoil badData;
  badData.badData = true;
  Spoil notJson;
  notJson.innerNotJson = true;
  Spoil innerFail;
  innerFail.innerCode = "FAIL";
  innerFail.innerMsg = "交易不存在";
  Spoil innerFailNoMsg;
  innerFailNoMsg.innerCode = "FAIL";
  // The inner message stays empty, so the refusal must fall back to this outer one.
  innerFailNoMsg.outerMsg = "外层";
  Spoil noSign;
  noSign.noSign = true;
  // One answer with two outcomes: a query is Refused by the inner FAIL, while a create stops
  // earlier at the missing signature and stays Unknown.
  Spoil innerFailNoSign = innerFail;
  innerFailNoSign.noSign = true;
  Spoil wrongKey;
  wrongKey.wrongKey = true;
  Spoil otherA;
  otherA.echoA = "0123456789abcdef";
  Spoil shortB;
  shortB.echoB = "0123456789abcde";
  const std::vector<Row> rows = {
      {"1 transport error", true, true, "", {}, Verdict::Unknown, "网络通讯出错!"},
      {"2 not an answer", true, false, "<html>", {}, Verdict::Unknown, "数据解析出错!"},
      {"2 a list", false, false, "[]", {}, Verdict::Unknown, "数据解析出错!"},
      {"3 create FAIL with msg, unsigned", true, false, "", failWithMsg, Verdict::Unknown,
       "商户不存在"},
      {"3 query FAIL with msg, no data", false, false, "", failWithMsg, Verdict::Unknown,
       "商户不存在"},
      {"4 empty data", true, false, "", noData, Verdict::Unknown, ""},
      {"4 data not whole blocks", false, false, "", badData, Verdict::Unknown, ""},
      {"5 inner not an object", true, false, "", notJson, Verdict::Unknown, "数据解析出错!"},
      {"6 query inner FAIL", false, false, "", innerFail, Verdict::Refused, "交易不存在"},
      {"6 query inner FAIL, outer msg", false, false, "", innerFailNoMsg, Verdict::Refused, "外层"},
      {"6 before the signature", false, false, "", innerFailNoSign, Verdict::Refused, "交易不存在"},
      {"7 no signature", true, false, "", noSign, Verdict::Unknown, "数据不全!"},
      {"7 before a create's inner FAIL", true, false, "", innerFailNoSign, Verdict::Unknown,
       "数据不全!"},
      {"8 create inner FAIL", true, false, "", innerFail, Verdict::Refused, "交易不存在"},
      {"9 signed by another key", true, false, "", wrongKey, Verdict::Unknown, "数据错误!"},
      {"10 echo A of another request", false, false, "", otherA, Verdict::Unknown, "数据错误!"},
      {"11 echo B of 15 characters", true, false, "", shortB, Verdict::Unknown, "数据错误!"},
      {"12 authentic", true, false, "", {}, Verdict::Authentic, ""},
  };
  for (const Row& r : rows) {
    // Fresh keys for each row; the answer has to be built from the same ones the check receives.
    gfunc::PayEnvelopeKeys keys = gfunc::NewPayEnvelopeKeys();
    Result<std::string> body =
        r.transportFails ? Result<std::string>(Status::Error("refused"))
                         : Result<std::string>(r.body.empty() ? answer(keys, r.spoil) : r.body);
    GatewayAnswer a = CheckGatewayAnswer(body, r.create, keys, pair().pem);
    EXPECT_EQ(a.verdict, r.want) << r.name;
    EXPECT_EQ(a.text, r.text) << r.name;
    if (r.want == Verdict::Authentic) {
      EXPECT_EQ(a.inner.OutTradeNo, "N1");
    }
  }
}

TEST(GatewayEnvelopeTest, ARequestKeepsItsKeysInOrderAndAQuotedCodeIntact) {
  gfunc::PayEnvelopeKeys keys = gfunc::NewPayEnvelopeKeys();
  // The value holds a quote and a backslash, which would break the business JSON if it were pasted
  // in unescaped.
  const std::string code = "13\"45\\67";
  Json business{{"auth_code", code}, {"random_str_b", keys.B}};
  // The empty values only reserve positions. The order title stands between two of them, so a
  // builder that appended its fields instead of filling them would change the order.
  Json outer{{"req_rsa_index", ""},
             {"req_rsa_data", ""},
             {"order_title", "条码支付-一店"},
             {"req_aes_data", ""}};
  auto body = BuildGatewayRequest(keys, kZvpKeyIndex, pair().pem, business, outer);
  ASSERT_TRUE(body.ok()) << body.status().message();
  Json got = Json::parse(*body);
  std::vector<std::string> order;
  // Json is the ordered type, so iteration gives the keys as they stand in the body.
  for (const auto& [k, v] : got.items()) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{"req_rsa_index", "req_rsa_data", "order_title",
                                             "req_aes_data"}));
  EXPECT_EQ(got["req_rsa_index"], "82348679");
  // Only the private key opens the record, which shows that it was sealed under the public key
  // passed in.
  auto record = fakes::RsaDecrypt(pair().key.get(),
                                  *crypto::Base64Decode(got["req_rsa_data"].get<std::string>()));
  ASSERT_TRUE(record);
  Json r = Json::parse(*record);
  EXPECT_EQ(r["k"], keys.K);
  EXPECT_EQ(r["v"], keys.V);
  EXPECT_EQ(r["r"], keys.A);
  auto plain = crypto::AesDecrypt(got["req_aes_data"].get<std::string>(), keys.K, keys.V);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(Json::parse(*plain)["auth_code"], code);
}

// The key record is sealed before anything else, so a bad public key gives an error and no body.
TEST(GatewayEnvelopeTest, AKeyThatCannotSealFailsTheRequest) {
  gfunc::PayEnvelopeKeys keys = gfunc::NewPayEnvelopeKeys();
  EXPECT_FALSE(
      BuildGatewayRequest(keys, kZvpKeyIndex, "not a key", Json::object(), Json::object()).ok());
}

}  // namespace
}  // namespace zavropos::pay::online
