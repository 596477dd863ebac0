// The bill actions against the fake platform: what each sends, how each failure reads, a lost
// confirmation retried without a second charge, the write-off check and the discount types.
#include "zavropos/app/cloud/bills.h"

#include <gmock/gmock.h>

#include "zavropos/app/cloud/cloud_test_support.h"

namespace zavropos::cloud {
namespace {

using testing::CloudTest;

// The actions share this one path, so a fault set on it strikes whichever request arrives, not a
// chosen action.
constexpr const char* kPath = "/api/v1/clientpos/post";

// Each test starts with a session already logged in, so the requests it counts are those of the
// bill actions.
class BillsTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    LogIn();
  }
  // Two tenders, to show that the order is kept. 12.37 has no exact binary form, which makes it a
  // test of how amounts are written.
  std::vector<pay::CyCommitPayRequestItem> tenders() {
    return {{9001, 31, "SAV", 12.37, "C-9001"}, {0, 32, "YHJ", 5, "Q-1"}};
  }
};

TEST_F(BillsTest, ATenderCommitSendsTheLinesThenConfirmsTheSameBill) {
  BillAnswer a = CommitForePay("0001500000123", "9001", tenders(), false);
  ASSERT_TRUE(a.ok) << a.message;
  auto commit = platform_.OpenedOf("bill/commitpay");
  auto confirm = platform_.OpenedOf("bill/confirmpay");
  ASSERT_EQ(commit.size(), 1u);
  ASSERT_EQ(confirm.size(), 1u);
  const auto& body = commit[0].body;
  EXPECT_EQ(body["BillNo"], "0001500000123");
  // The member went in as the text "9001" and must arrive as a number.
  EXPECT_EQ(body["MemberId"], 9001);
  EXPECT_EQ(body["PosId"], 5);
  EXPECT_EQ(body["IsReturn"], false);
  EXPECT_THAT(body["OperDate"].get<std::string>(),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  // Compares the written text, not the value: a float widened carelessly would be sent as
  // 12.3699998... and fail here.
  EXPECT_EQ(body["Payflows"][0]["Amount"].dump(), "12.37");
  EXPECT_EQ(body["Payflows"][1]["PaymentCode"], "YHJ");
  EXPECT_TRUE(commit[0].signOk) << commit[0].signText;
  EXPECT_EQ(confirm[0].body["BillNo"], "0001500000123");
  EXPECT_EQ(platform_.Charges("0001500000123"), 1);
  EXPECT_EQ(platform_.Confirmations("0001500000123"), 1);
}

// The named point lies between the two posts, where a till that stops has charged the tenders
// without confirming them.
TEST_F(BillsTest, TheKillPointAfterTheChargeIsPassedBeforeTheConfirmationOnly) {
  // What the platform had seen each time the point was passed: commits, confirmations.
  std::vector<std::pair<size_t, size_t>> passed;
  // Records how many requests the platform had opened at that moment, which fixes the point's
  // place in the order and not merely that it was reached.
  pay::FaultPoint = [&](const char* at) {
    if (std::string(at) == "cy.commit.answered")
      passed.emplace_back(platform_.OpenedOf("bill/commitpay").size(),
                          platform_.OpenedOf("bill/confirmpay").size());
  };
  EXPECT_TRUE(CommitForePay("B3", "9001", tenders(), false).ok);
  platform_.Answer("bill/commitpay", R"({"Code":8,"Message":"储值余额不足"})");
  EXPECT_FALSE(CommitForePay("B4", "9001", tenders(), false).ok);
  // The hook is global and refers to the local `passed`, so it must be cleared before the test
  // ends.
  pay::FaultPoint = nullptr;
  // The single pair {1, 0} means one commit and no confirmation yet. A second pair would mean that
  // the refused B4 had passed the point as well.
  EXPECT_EQ(passed, (std::vector<std::pair<size_t, size_t>>{{1, 0}})) << "a refused commit not";
}

// The message alone would not prove that the check precedes the post, so the platform's record is
// looked at too.
TEST_F(BillsTest, AnEmptyTenderListSendsNothing) {
  BillAnswer a = CommitForePay("B1", "", {}, false);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.message, "付款数据为空！");
  EXPECT_TRUE(platform_.OpenedOf("bill/commitpay").empty());
}

TEST_F(BillsTest, ALostConfirmationRetriedUnderTheSameBillChargesOnce) {
  // The fault lets the commit through and loses the answer to the confirmation, as the message
  // checked below shows.
  platform_.SetFault(kPath, fakes::FaultMode{fakes::Fault::LostAfter, 500, {}, 1, 1});
  BillAnswer lost = CommitForePay("B7", "9001", tenders(), false);
  EXPECT_FALSE(lost.ok);
  EXPECT_THAT(lost.message, ::testing::StartsWith("确认支付异常："));
  BillAnswer again = CommitForePay("B7", "9001", tenders(), false);
  EXPECT_TRUE(again.ok) << again.message;
  // Both attempts did send a commit. The single charge comes from the platform recognising the
  // bill number, not from the till skipping the second commit.
  EXPECT_EQ(platform_.OpenedOf("bill/commitpay").size(), 2u);
  EXPECT_EQ(platform_.Charges("B7"), 1);
}

TEST_F(BillsTest, ARefusedCommitIsNotConfirmed) {
  platform_.Answer("bill/commitpay", R"({"Code":8,"Message":"储值余额不足"})");
  BillAnswer a = CommitForePay("B2", "9001", tenders(), false);
  EXPECT_EQ(a.message, "储值余额不足");
  EXPECT_TRUE(platform_.OpenedOf("bill/confirmpay").empty());
}

// Separates `ok` from `charge`: several rows fail for the cashier although the tenders were taken,
// and a caller that looked at `ok` alone would treat them as free.
TEST_F(BillsTest, ACommitTellsWhatItLeftAtThePlatform) {
  using pay::CommitCharge;
  constexpr const char* kAccepted = R"({"Code":0,"Data":[]})";
  struct Row {
    const char* name;
    std::string commitpay, confirmpay;  // the replies ("" an empty body)
    bool ok;
    CommitCharge charge;
  } rows[] = {
      {"accepted and confirmed", kAccepted, R"({"Code":0,"Data":null})", true,
       CommitCharge::Charged},
      {"refused", R"({"Code":8,"Message":"储值余额不足"})", "", false, CommitCharge::Refused},
      {"accepted, its confirmation refused", kAccepted, R"({"Code":1,"Message":"不允许"})", false,
       CommitCharge::Charged},
      {"accepted, its confirmation empty", kAccepted, "", false, CommitCharge::Charged},
      {"accepted with Data of the wrong type", R"({"Code":0,"Data":"text"})", "", false,
       CommitCharge::Charged},
      {"an empty reply", "", "", false, CommitCharge::Unknown},
      {"no JSON", "<html>", "", false, CommitCharge::Unknown},
  };
  PlatformCommit commit;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform_.Replace("bill/commitpay", row.commitpay);
    platform_.Replace("bill/confirmpay", row.confirmpay);
    // Called through PlatformCommit, so the mapping to the payment core's answer is covered along
    // with the free functions.
    pay::CommitAnswer a = commit.CommitForePayCharged("B5", "9001", tenders(), false);
    EXPECT_EQ(a.result.ok, row.ok) << a.result.msg;
    EXPECT_EQ(a.charge, row.charge);
    // A return's commit alike, on the same reply.
    platform_.Replace("bill/commitreturnpay", row.commitpay);
    // Only the charge is compared. A return has no confirmation, so in the rows where the
    // confirmation fails the return itself succeeds and row.ok does not apply.
    pay::CommitAnswer r = commit.CommitReturnPayCharged("R5", "9001", {}, true, "S1", {}, true);
    EXPECT_EQ(r.charge, row.charge);
  }
  // An empty tender list is refused here but not for a return, which is why the return has no
  // matching check.
  EXPECT_EQ(commit.CommitForePayCharged("B6", "9001", {}, false).charge, CommitCharge::NotBegun)
      << "nothing sent";
  // With nobody listening the charge is still Unknown and not Refused: a failed connection counts
  // as a request that may have gone out.
  platform_.Stop();
  EXPECT_EQ(commit.CommitForePayCharged("B5", "9001", tenders(), false).charge,
            CommitCharge::Unknown);
  EXPECT_EQ(commit.CommitReturnPayCharged("R5", "9001", {}, true, "S1", {}, true).charge,
            CommitCharge::Unknown);
}

// Prefixes are compared because the decoder's or the transport's own text follows the fixed part.
TEST_F(BillsTest, EachFailureOfEachActionReadsAsItsMessage) {
  struct Row {
    const char* name;
    std::string reply;  // "" an empty body
    std::string commitpay, confirmpay, returnpay, commit;
  } rows[] = {
      {"empty", "", "提交支付异常:返回信息为空", "确认支付异常:返回信息为空",
       "提交退款异常:返回信息为空", "提交订单异常:返回信息为空"},
      {"refused", R"({"Code":3,"Message":"不允许"})", "不允许", "不允许", "不允许", "不允许"},
      {"refused as uploaded already", R"({"Code":44,"Message":"单据已上传"})", "单据已上传",
       "单据已上传", "单据已上传", "单据已上传"},
      {"not JSON", "<html>", "提交支付json反序列化出错", "确认支付json反序列化出错",
       "提交退款json反序列化出错", "提交订单json反序列化出错"},
      {"Data of the wrong type", R"({"Code":0,"Data":"text"})", "提交支付json反序列化出错", "",
       "提交退款json反序列化出错", "提交订单json反序列化出错"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* action : {"bill/commitpay", "bill/commitreturnpay", "bill/commit"})
      platform_.Replace(action, row.reply);
    platform_.Replace("bill/confirmpay", row.reply);
    // The return and the upload are checked first, then the commit while it still gets the row's
    // reply. Only then is the commit's reply replaced, so that the confirmation can be reached.
    EXPECT_THAT(CommitReturnPay("R1", "", {}, true, "S1", {}, true).message,
                ::testing::StartsWith(row.returnpay));
    EXPECT_THAT(Commit(Json::array()).message, ::testing::StartsWith(row.commit));
    EXPECT_THAT(CommitForePay("B3", "", tenders(), false).message,
                ::testing::StartsWith(row.commitpay));
    // The confirmation alone: the commit accepted.
    platform_.Replace("bill/commitpay", R"({"Code":0,"Data":[]})");
    BillAnswer c = CommitForePay("B3", "", tenders(), false);
    // An empty expectation marks the row where the confirmation must succeed. It needs its own
    // branch, as StartsWith("") would match whatever came back.
    if (row.confirmpay.empty())
      EXPECT_TRUE(c.ok) << c.message;  // its Data is not used and may be anything
    else
      EXPECT_THAT(c.message, ::testing::StartsWith(row.confirmpay));
  }
}

TEST_F(BillsTest, AnErrorStatusIsReadByItsBody) {
  platform_.SetFault(kPath, fakes::FaultMode{fakes::Fault::ErrorStatus, 500, {}, 1});
  // The status is not examined; this body is no reply.
  EXPECT_THAT(Commit(Json::array()).message, ::testing::StartsWith("提交订单json反序列化出错"));
}

TEST_F(BillsTest, ATransportFailureReadsByItsKind) {
  // Covers both calls below. The first stops at its failed commit, so no confirmation uses up part
  // of the fault.
  platform_.SetFault(kPath, fakes::FaultMode{fakes::Fault::Truncated, 500, {}, 2});
  EXPECT_THAT(CommitForePay("B4", "", tenders(), false).message,
              ::testing::StartsWith("提交支付异常："));
  EXPECT_THAT(Commit(Json::array()).message, ::testing::StartsWith("提交订单异常："));
  platform_.Stop();
  // Compared in full: for a failed connection the fixed text replaces the error text entirely. The
  // return below has no such text, so only its prefix is known.
  EXPECT_EQ(CommitForePay("B4", "", tenders(), false).message,
            "提交支付异常：连接不上会员服务器，请等网络稳定后重试！");
  EXPECT_THAT(CommitReturnPay("R2", "", {}, true, "S1", {}, false).message,
              ::testing::StartsWith("提交退款异常："));
}

TEST_F(BillsTest, AReturnCommitsItsLinesWithTheirExactIds) {
  // The first id is 1099511627793, too large for 32 bits. The second is 2^24 + 1, the first whole
  // number a float cannot hold: passing it through one would give 16777216.
  std::vector<pay::CommitReturnPayBySourceOrderRequestSaleItem> lines = {{int64_t{1} << 40 | 17, 2},
                                                                         {16777217, 0.5f}};
  BillAnswer a = CommitReturnPay("R9", "9001", {}, true, "S100", lines, false);
  ASSERT_TRUE(a.ok) << a.message;
  auto sent = platform_.OpenedOf("bill/commitreturnpay");
  ASSERT_EQ(sent.size(), 1u);
  const auto& body = sent[0].body;
  EXPECT_EQ(body["SourceBillNo"], "S100");
  EXPECT_EQ(body["Payflows"], Json::array());
  EXPECT_EQ(body["Saleflows"][0]["Id"].get<int64_t>(), (int64_t{1} << 40) | 17);
  EXPECT_EQ(body["Saleflows"][1]["Id"].get<int64_t>(), 16777217);
  // 0.5 is exact in binary, so the quantity must be written just as it was given.
  EXPECT_EQ(body["Saleflows"][1]["Qty"].dump(), "0.5");
  EXPECT_EQ(body["IsAllReturn"], false);
}

TEST_F(BillsTest, TheBillUploadLearnsWhichBillsWereTaken) {
  platform_.Answer("bill/commit", R"({"Code":0,"Data":{"SuccessBillNo":"B1,B2"}})");
  BillAnswer a = Commit(Json::array({Json{{"BillNo", "B1"}}, Json{{"BillNo", "B2"}}}));
  ASSERT_TRUE(a.ok);
  // The numbers come back as one comma-separated text, unsplit; dividing them is left to the
  // caller.
  EXPECT_EQ(a.data, "B1,B2");
  EXPECT_EQ(platform_.OpenedOf("bill/commit").at(0).body["BillList"].size(), 2u);
}

TEST_F(BillsTest, TheWriteOffCheckAnswersWithoutRenewing) {
  struct Row {
    const char* name;
    std::string reply;
    int code;
    std::string message;
  } rows[] = {
      {"unknown order", R"({"Code":0,"Data":null})", 0, "查询到线上核销单不存在，可正常核销！"},
      {"known order", R"({"Code":2,"Message":"该单已核销"})", -1, "该单已核销"},
      {"refused without a message", R"({"Code":2,"Message":""})", -1,
       "查询到线上单号已存在,不能核销!"},
      {"session expired: a refusal", R"({"Code":103,"Message":"会话失效"})", -1, "会话失效"},
      {"empty", "", -1, "查询线上核销单时，json反序列化出错,请稍候重试!"},
      {"not JSON", "{", -1, "查询线上核销单时，json反序列化出错,请稍候重试!"},
  };
  // Set apart from the 5 that the commits send as PosId, so the "3" below shows that this check
  // reads the global client id.
  gvar::CurClientId = 3;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform_.Replace("bill/checkwriteoffbill", row.reply);
    // Counts requests of whatever action, so a renewal after code 103 would show up as well as a
    // resend.
    const size_t before = platform_.Opened().size();
    auto [code, message] = CheckWriteOffBill("WX-1");
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(platform_.Opened().size(), before + 1);  // no renewal, no resend
    const fakes::CloudRequest sent = platform_.Opened().back();
    EXPECT_EQ(sent.body["PosId"], "3");
    EXPECT_EQ(sent.body["TenantRealBillNo"], "WX-1");
    EXPECT_EQ(sent.merchantId, "M42");
  }
  // With an unusable key the merchant's number cannot be sealed. The question must still go out
  // and be answered, with TenantCode left empty.
  ASSERT_TRUE(config::LocalConfig()->Set("CyPublicKey", "not a key").ok());
  platform_.Replace("bill/checkwriteoffbill", R"({"Code":0})");
  EXPECT_EQ(CheckWriteOffBill("WX-2").first, 0);
  EXPECT_EQ(platform_.Opened().back().body["TenantCode"], "");
  platform_.Stop();
  EXPECT_EQ(CheckWriteOffBill("WX-3").second, "查询线上核销单出错,请稍候重试！");
}

// A plain TEST without the fixture, as the lookup needs neither a session nor the platform. The
// zero rows cover a doubled "^", wrong lengths and an unlisted pair.
TEST(CloudDiscountType, EachPromotionKindHasItsType) {
  struct Row {
    const char* kind;
    int type;
  } rows[] = {{"pv", 1},  {"^PV", 1}, {"PC", 2},  {"pd", 3},  {"ps", 20},  {"pq", 21},
              {"pe", 23}, {"dd", 40}, {"dq", 41}, {"FR", 61}, {"^^pv", 0}, {"p", 0},
              {"", 0},    {"^", 0},   {"zz", 0},  {"pvx", 0}};
  for (const auto& row : rows) EXPECT_EQ(CyGetDiscountType(row.kind), row.type) << row.kind;
}

}  // namespace
}  // namespace zavropos::cloud
