// The pay-service merchant information and the pay-channel settings against the gateway fake:
// the envelope both ways, the load with its retries, the balance message and the settings page.
#include "zavropos/app/common/gfunc/bankinfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/fakes/paygate/fake_paygate.h"
#include "zavropos/app/common/gfunc/payservice.h"
#include "zavropos/app/common/gfunc/services_test_fixture.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::gfunc {
namespace {

using fakes::FakePayGate;
using fakes::Tamper;
using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;

// The keys stand in the order BankInfoToJson writes them, so the dump can be compared as text with
// what SaveBankInfo encrypts.
Json account(const std::string& no, const std::string& type) {
  return Json{{"mch_no", no},        {"mch_name", "商户" + no},    {"bank_mchno", "B" + no},
              {"pay_channel", "UP"}, {"pay_channel_name", "银联"}, {"bank_num", "6222"},
              {"mch_type", type},    {"mch_balance", "12.50"}};
}

// Load state, account and list are globals, so each test starts and ends by resetting them. By
// default the gateway offers A1 and A3 as usable and A2 as type 2, with a balance message for A3
// only and a QR address for A1 only.
class BankInfoTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    gvar::CurMerchantId.Set("M100");
    SetPayServiceSettings(
        {gate_.BaseUrl(), gate_.PublicKeyBase64(), "9d3f5b7e1c2a4860", "e40a1e02ea71a4aa"});
    // With 1 ms the ten pauses of a failing load hardly count; at the normal 5 s they would take
    // 50 s.
    SetBankInfoRetryDelayForTest(std::chrono::milliseconds(1));
    resetState();
    gate_.SetAccounts("M100",
                      Json::array({account("A1", "1"), account("A2", "2"), account("A3", "1")}));
    gate_.SetBalanceMessage("A3", "余额 12.50 元");
    gate_.SetQrUrl("A1", "https://qr.example/A1");
  }
  void TearDown() override {
    // First of all, because a task still running would write into the state reset below and talk
    // to gate_, which is destroyed after TearDown.
    WaitBankInfoTasksForTest();
    SetBankInfoRetryDelayForTest(std::chrono::milliseconds(5000));
    SetPayServiceSettings({});
    // A test's save may refer to its local variables, so it must not outlive the test.
    SetSavePosParam(nullptr);
    resetState();
    ServicesTest::TearDown();
  }
  static void resetState() {
    {
      std::lock_guard lock(BankInfoLock);
      BankInfoState = 0;
    }
    CurBankInfo.Set({});
    BankInfoList.Set({});
  }

  // The stored choice pos_bank_info as the settings page writes it.
  static void StoreChoice(const Json& choice) {
    // Uses the key and vector given to SetPayServiceSettings in SetUp; with others loadTask could
    // not decrypt the choice.
    auto sealed = crypto::AesEncrypt(choice.dump(), "9d3f5b7e1c2a4860", "e40a1e02ea71a4aa");
    // A fatal failure here leaves only this helper, not the test that called it.
    ASSERT_TRUE(sealed.ok());
    StorePosParams({{"pos_bank_info", *sealed, false}});
  }

  static std::vector<std::string> MchNos(const std::vector<BankInfo>& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.MchNo);
    return out;
  }

  void LoadAndWait() {
    LoadBankInfo();
    // Covers the balance task too: the load starts it while still running itself, so there is no
    // idle moment between the two.
    WaitBankInfoTasksForTest();
  }

  FakePayGate gate_;
};

TEST_F(BankInfoTest, LoadTakesTheUsableAccountsConfirmsTheStoredChoiceAndFetchesItsBalance) {
  // 2024-03-18 01:30:15 UTC is 09:30:15 in China, whatever this machine's zone.
  SetNow(os::FromTimeT(1710725415));
  // A3 is offered as type 1, so the load confirms it and goes on to ask for its balance.
  StoreChoice(account("A3", "1"));

  LoadAndWait();

  EXPECT_EQ(GetBankInfoState(), 1);
  // A2 is missing because its type is "2"; the others keep the gateway's order.
  EXPECT_EQ(MchNos(BankInfoList.Get()), (std::vector<std::string>{"A1", "A3"}));
  BankInfo cur = CurBankInfo.Get();
  EXPECT_EQ(cur.MchNo, "A3");
  EXPECT_EQ(cur.MchName, "商户A3");
  // Not part of the stored choice, so it can only come from the balance request.
  EXPECT_EQ(cur.Msg, "余额 12.50 元");

  auto opened = gate_.Opened("/vrelpay/GetMchNo");
  ASSERT_EQ(opened.size(), 1u);
  const Json& req = opened[0];
  std::vector<std::string> keys;
  // Collected in order, since the request has to keep the field order in which loadAttempt writes
  // it.
  for (auto it = req.begin(); it != req.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"random_str_b", "timestamp", "branch_no", "pos_id",
                                            "dog_nos"}));
  EXPECT_EQ(req["random_str_b"].get<std::string>().size(), 16u);
  EXPECT_EQ(req["timestamp"], "2024-03-18 09:30:15");
  EXPECT_EQ(req["branch_no"], "0001");
  EXPECT_EQ(req["pos_id"], "0101");
  EXPECT_EQ(req["dog_nos"], Json::array({"M100"}));

  auto balance = gate_.Opened("/vrelpay/V3MchBalance");
  ASSERT_EQ(balance.size(), 1u);
  EXPECT_EQ(balance[0]["vrel_pay_id"], "A3");
  EXPECT_EQ(balance[0]["softdog_id"], "M100");
  // The envelope itself carries the index and the two sealed parts only.
  auto raw = Json::parse(gate_.RequestsTo("/vrelpay/GetMchNo")[0].body);
  EXPECT_EQ(raw["req_rsa_index"], "36517051");
  EXPECT_EQ(raw.size(), 3u);
}

// A reply that fails one of its checks is an attempt lost: logged, and tried again.
struct SpoiltCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  Tamper tamper;
  // The log to search: a wrong signature is written as an error, a wrong random text as
  // information.
  const char* logKind;
  // The text that follows "CRD[n] " in the log line.
  const char* logged;
};

class SpoiltReplyTest : public BankInfoTest, public ::testing::WithParamInterface<SpoiltCase> {};

TEST_P(SpoiltReplyTest, IsNeverUsedAndTheNextAttemptSucceeds) {
  const SpoiltCase& c = GetParam();
  // Spoils two replies: attempts 0 and 1 fail, attempt 2 succeeds, which makes the three requests
  // expected below.
  gate_.SetTamper("/vrelpay/GetMchNo", c.tamper, 2);

  LoadAndWait();

  EXPECT_EQ(gate_.RequestsTo("/vrelpay/GetMchNo").size(), 3u);
  EXPECT_EQ(GetBankInfoState(), 1);
  EXPECT_EQ(MchNos(BankInfoList.Get()), (std::vector<std::string>{"A1", "A3"}));
  std::string log = Log(c.logKind);
  EXPECT_THAT(log, HasSubstr("CRD[0] " + std::string(c.logged)));
  EXPECT_THAT(log, HasSubstr("CRD[1] " + std::string(c.logged)));
  // Attempt 2 is the good one and logs nothing.
  EXPECT_THAT(log, Not(HasSubstr("CRD[2]")));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, SpoiltReplyTest,
    ::testing::Values(SpoiltCase{"Signature", Tamper::WrongSignature, "Error", "验签失败:"},
                      SpoiltCase{"EchoA", Tamper::WrongEchoA, "Info", "随机字符串A错误!"},
                      SpoiltCase{"EchoB", Tamper::WrongEchoB, "Info", "随机字符串B错误!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BankInfoTest, GivesUpAfterElevenAttemptsAndTheNextCallTriesAgain) {
  // Lasts until it is lifted below, so all eleven attempts fail, numbered 0 to 10 in the log.
  gate_.SetFault("/vrelpay/GetMchNo", fakes::Fault::ErrorStatus);

  LoadAndWait();

  EXPECT_EQ(gate_.RequestsTo("/vrelpay/GetMchNo").size(), 11u);
  // Back at 0 and not left at 2; otherwise the second LoadAndWait below would do nothing.
  EXPECT_EQ(GetBankInfoState(), 0);
  std::string log = Log("Error");
  EXPECT_THAT(log, HasSubstr("CRD[0] 获取数据出错:"));
  EXPECT_THAT(log, HasSubstr("CRD[10] 获取数据出错:"));
  EXPECT_THAT(log, Not(HasSubstr("CRD[11]")));
  EXPECT_TRUE(BankInfoList.Get().empty());

  gate_.SetFault("/vrelpay/GetMchNo", fakes::Fault::None);
  LoadAndWait();
  EXPECT_EQ(GetBankInfoState(), 1);
}

TEST_F(BankInfoTest, UnreadableRepliesAreAttemptsLostToo) {
  // The final 1 limits the fault to one reply, hence two requests. This body arrives whole but
  // cannot be read, so the attempt fails in ReadPayReply.
  gate_.SetFault("/vrelpay/GetMchNo", {fakes::Fault::Malformed, 500, {}, 1});
  LoadAndWait();
  EXPECT_EQ(gate_.RequestsTo("/vrelpay/GetMchNo").size(), 2u);
  EXPECT_THAT(Log("Error"), HasSubstr("CRD[0] Json反序列化出错:"));
  EXPECT_EQ(GetBankInfoState(), 1);

  // The load above left the state at 1, with which LoadBankInfo would return without a request.
  // The requests are cleared as well so that the count starts afresh.
  resetState();
  gate_.ClearRequests();
  // A cut-off answer already fails in the HTTP call, so the log names the fetching and not the
  // JSON.
  gate_.SetFault("/vrelpay/GetMchNo", {fakes::Fault::Truncated, 500, {}, 1});
  LoadAndWait();
  EXPECT_EQ(gate_.RequestsTo("/vrelpay/GetMchNo").size(), 2u);
  EXPECT_THAT(Log("Error"), HasSubstr("CRD[0] 获取数据出错:"));
  EXPECT_EQ(GetBankInfoState(), 1);
}

TEST_F(BankInfoTest, DoesNothingWithoutAMerchantNumberOrOnceLoaded) {
  // The state stays 0, which lets the same call succeed once the number is set.
  gvar::CurMerchantId.Set("");
  LoadAndWait();
  EXPECT_EQ(GetBankInfoState(), 0);
  EXPECT_TRUE(gate_.Requests().empty());

  gvar::CurMerchantId.Set("M100");
  LoadAndWait();
  ASSERT_EQ(GetBankInfoState(), 1);
  // Finds state 1 and sends nothing, so the count stays at one.
  LoadAndWait();
  EXPECT_EQ(gate_.RequestsTo("/vrelpay/GetMchNo").size(), 1u);
}

TEST_F(BankInfoTest, AStoredChoiceNotOfferedLeavesTheAccountEmpty) {
  StoreChoice(account("A2", "2"));  // offered only as type 2
  LoadAndWait();
  EXPECT_EQ(GetBankInfoState(), 1);
  // The stored record is dropped whole; even its number does not reach CurBankInfo.
  EXPECT_EQ(CurBankInfo.Get(), BankInfo{});
  EXPECT_TRUE(gate_.RequestsTo("/vrelpay/V3MchBalance").empty());
}

TEST_F(BankInfoTest, AnUnreadableStoredChoiceIsLoggedAndIgnored) {
  // Decryption fails, the choice counts as absent, and the load itself still succeeds on its first
  // attempt.
  StorePosParams({{"pos_bank_info", "not-base64!", false}});
  LoadAndWait();
  EXPECT_THAT(Log("Error"), HasSubstr("CRD 本地设置数据解密失败:"));
  EXPECT_EQ(GetBankInfoState(), 1);
  EXPECT_EQ(CurBankInfo.Get(), BankInfo{});
}

TEST_F(BankInfoTest, ABalanceArrivingAfterTheAccountChangedIsDropped) {
  // Holds the answer back long enough for the account to be changed while the request is under
  // way.
  gate_.SetAnswerDelay("/vrelpay/V3MchBalance", std::chrono::milliseconds(300));
  gvar::Shared<BankInfo> acc;
  BankInfo a3;
  a3.MchNo = "A3";
  acc.Set(a3);
  std::thread t([&] { GetBankMsg(&acc); });
  // Once the request has arrived, GetBankMsg has already noted A3, so the change to A1 falls
  // between request and answer.
  while (gate_.RequestsTo("/vrelpay/V3MchBalance").empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  BankInfo a1;
  a1.MchNo = "A1";
  acc.Set(a1);
  t.join();
  // The answer was for A3, and acc now holds A1, so Update leaves Msg alone.
  EXPECT_EQ(acc.Get().Msg, "");

  // Unchanged, the message arrives.
  acc.Set(a3);
  GetBankMsg(&acc);
  EXPECT_EQ(acc.Get().Msg, "余额 12.50 元");
  GetBankMsg(nullptr);  // nothing to write into
}

TEST_F(BankInfoTest, ABalanceWithAWrongSignatureIsNotTaken) {
  // No count is given and none is needed, as GetBankMsg makes a single attempt.
  gate_.SetTamper("/vrelpay/V3MchBalance", Tamper::WrongSignature);
  BankInfo a3;
  a3.MchNo = "A3";
  gvar::Shared<BankInfo> acc(a3);
  GetBankMsg(&acc);
  EXPECT_EQ(acc.Get().Msg, "");
  EXPECT_THAT(Log("Error"), HasSubstr("CRD 获取提示信息,验签失败:"));
}

TEST_F(BankInfoTest, SettingsPageListsTheNoneEntryFirst) {
  auto before = conf::LoadBankInfo();
  ASSERT_EQ(before.Code, 200);
  // Before any load the page still gets the "none" entry, and the account in use is an object with
  // empty texts.
  EXPECT_EQ(before.Data["BankInfoList"].size(), 1u);
  EXPECT_EQ(before.Data["BankInfoList"][0]["pay_channel_name"], "NONE");
  EXPECT_EQ(before.Data["BankInfoList"][0]["mch_type"], "0");
  EXPECT_EQ(before.Data["CurBankInfo"]["mch_no"], "");

  LoadAndWait();
  auto after = conf::LoadBankInfo();
  // The "none" entry plus A1 and A3; A2 never entered the list.
  ASSERT_EQ(after.Data["BankInfoList"].size(), 3u);
  EXPECT_EQ(after.Data["BankInfoList"][1]["mch_no"], "A1");
  EXPECT_EQ(after.Data["BankInfoList"][2]["mch_no"], "A3");
  EXPECT_FALSE(after.Data["BankInfoList"][1].contains("Msg"));
}

TEST_F(BankInfoTest, QrAddressOnlyForALoadedUsableAccount) {
  LoadAndWait();
  auto qr = conf::GetCurBankInfo("A1");
  EXPECT_EQ(qr.Code, 200);
  EXPECT_EQ(qr.Data, "https://qr.example/A1");
  auto opened = gate_.Opened("/vrelpay/V3ChargeQr");
  ASSERT_EQ(opened.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = opened[0].begin(); it != opened[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"random_str_b", "softdog_id", "vrel_pay_id", "timestamp"}));

  // No address at the gateway, a type-2 account, an unknown one, none at all: no data.
  for (const char* no : {"A3", "A2", "ZZ", ""}) {
    auto none = conf::GetCurBankInfo(no);
    EXPECT_EQ(none.Code, 200) << no;
    EXPECT_TRUE(none.Data.is_null()) << no;
  }
  EXPECT_EQ(gate_.RequestsTo("/vrelpay/V3ChargeQr").size(), 2u);  // A1 and A3 only
  EXPECT_THAT(Log("Info"), HasSubstr("银联设置,URL FAIL!"));

  gate_.SetTamper("/vrelpay/V3ChargeQr", Tamper::WrongSignature);
  // The same account gave an address above, so only the signature makes the difference.
  EXPECT_TRUE(conf::GetCurBankInfo("A1").Data.is_null());
  EXPECT_THAT(Log("Error"), HasSubstr("银联设置,验签失败:"));
}

TEST_F(BankInfoTest, SaveStoresTheEncryptedChoiceAndFetchesTheBalanceOfAUsableAccount) {
  std::vector<std::vector<model::TSysSystem>> saved;
  SetSavePosParam([&](const std::vector<model::TSysSystem>& rows) {
    saved.push_back(rows);
    return model::ResultData::Ok();
  });
  BankInfo a3;
  ASSERT_TRUE(BankInfoFromJson(account("A3", "1"), a3).ok());
  // A stale message: it must not appear in the stored text, and the balance task has to replace
  // it.
  a3.Msg = "old";

  auto answer = conf::SaveBankInfo(a3);
  WaitBankInfoTasksForTest();

  EXPECT_EQ(answer.Code, 200);
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(saved[0].size(), 1u);
  EXPECT_EQ(saved[0][0].SysVarId, "pos_bank_info");
  auto stored = FindPosParam("pos_bank_info");
  ASSERT_TRUE(stored);
  // The parameter cache and the save received the same encrypted text.
  EXPECT_EQ(*stored, saved[0][0].SysVarValue);
  auto plain = crypto::AesDecrypt(*stored, "9d3f5b7e1c2a4860", "e40a1e02ea71a4aa");
  ASSERT_TRUE(plain.ok());
  // Equal as text, which shows the key order and the absence of "old".
  EXPECT_EQ(*plain, account("A3", "1").dump());
  EXPECT_EQ(CurBankInfo.Get().MchNo, "A3");
  EXPECT_EQ(CurBankInfo.Get().Msg, "余额 12.50 元");
}

TEST_F(BankInfoTest, SavingTheNoneEntryStartsNoBalanceTask) {
  SetSavePosParam([](const std::vector<model::TSysSystem>&) { return model::ResultData::Ok(); });
  BankInfo none;
  none.PayChannelName = "NONE";
  none.MchType = "0";
  EXPECT_EQ(conf::SaveBankInfo(none).Code, 200);
  WaitBankInfoTasksForTest();
  EXPECT_TRUE(gate_.Requests().empty());
  // The comparison covers all fields, so Msg has to be empty as well.
  EXPECT_EQ(CurBankInfo.Get(), none);
}

TEST_F(BankInfoTest, AFailedSaveKeepsTheAccountInUse) {
  SetSavePosParam([](const std::vector<model::TSysSystem>&) {
    return model::ResultData::Fail(400, "disk full");
  });
  BankInfo a1;
  a1.MchNo = "A1";
  a1.MchType = "1";
  auto answer = conf::SaveBankInfo(a1);
  EXPECT_EQ(answer.Code, 400);
  EXPECT_EQ(answer.Msg, "disk full");
  // An answer other than 200 does not change the account in use.
  EXPECT_EQ(CurBankInfo.Get(), BankInfo{});
  EXPECT_TRUE(FindPosParam("pos_bank_info"));  // the cache already holds the new value

  // With no save installed the answer is 400 again, this time from SaveBankInfo itself.
  SetSavePosParam(nullptr);
  EXPECT_EQ(conf::SaveBankInfo(a1).Code, 400);
}

TEST_F(BankInfoTest, AccountsReadFromJsonKeepTheRestWhenOneValueMisfits) {
  BankInfo b;
  // MCH_NO is matched regardless of case. The number 1 is not text, so MchType stays empty and the
  // status reports it, while mch_name after it is still read.
  Json j{{"MCH_NO", "X1"}, {"mch_type", 1}, {"mch_name", "n"}};
  Status st = BankInfoFromJson(j, b);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(b.MchNo, "X1");
  EXPECT_EQ(b.MchType, "");
  EXPECT_EQ(b.MchName, "n");
}

TEST_F(BankInfoTest, SettingsComeFromConfigJsonElseTheBuildsDefaults) {
  // Drops the settings made in SetUp, so that the config file and the defaults take effect.
  SetPayServiceSettings({});
  PayServiceSettings d = GetPayServiceSettings();
  EXPECT_EQ(d.bankInfoKey, "9d3f5b7e1c2a4860");
  EXPECT_EQ(d.bankInfoIv, "e40a1e02ea71a4aa");
  // The key's name is written in small letters here and in mixed case further down; both are
  // accepted.
  WriteConfig(R"({"PayServiceBase":"http://127.0.0.1:9/pay","paypublickey":"KEY"})");
  PayServiceSettings s = GetPayServiceSettings();
  // The slash is added, because the request paths are appended directly to this address.
  EXPECT_EQ(s.gatewayUrl, "http://127.0.0.1:9/pay/");
  EXPECT_EQ(s.publicKey, "KEY");
  EXPECT_EQ(s.bankInfoKey, "9d3f5b7e1c2a4860");

  // Through the settings the load reaches the gateway.
  WriteConfig("{\"PayServiceBase\":\"" + gate_.BaseUrl() + "\",\"PayPublicKey\":\"" +
              gate_.PublicKeyBase64() + "\"}");
  LoadAndWait();
  EXPECT_EQ(GetBankInfoState(), 1);
}

// Needs neither gateway nor settings, so it runs without the fixture.
TEST(PayEnvelopeKeysTest, AreFourIndependentHexTexts) {
  PayEnvelopeKeys k = NewPayEnvelopeKeys();
  for (const std::string* text : {&k.K, &k.V, &k.A, &k.B}) {
    EXPECT_EQ(text->size(), 16u);
    EXPECT_EQ(text->find_first_not_of("0123456789abcdef"), std::string::npos) << *text;
  }
  // Cut from one identifier, the key and the vector would overlap each other and the echoes.
  std::string id = k.A + k.B;
  // The two texts together are 32 characters, so a piece of 16 starting at 5 or at 12 fits inside.
  EXPECT_NE(id.substr(5, 16), k.K);
  EXPECT_NE(id.substr(12, 16), k.V);
  // Pieces starting at 5 and 12 are 7 apart and would share 16 - 7 = 9 characters: the end of one
  // from position 7 and the first 9 of the other.
  EXPECT_NE(k.K.substr(7), k.V.substr(0, 9));
  // A second call gives different texts, which the fresh keys of each attempt depend on.
  EXPECT_NE(NewPayEnvelopeKeys().K, k.K);
}

}  // namespace
}  // namespace zavropos::gfunc
