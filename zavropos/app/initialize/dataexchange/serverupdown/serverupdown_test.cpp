// The settings templates against the fake maker service (its template store, or replies the test
// sets), over a scratch working folder with real item.db, sale.db and pos.json.
#include "zavropos/app/initialize/dataexchange/serverupdown/serverupdown.h"

#include <gmock/gmock.h>

#include <fstream>

#include "tests/fakes/backoffice_exchange.h"
#include "tests/fakes/maker_service.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::serverupdown {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

model::TSysSystem param(const std::string& id, const std::string& value) {
  return {id, value, false};
}

model::TRmFunction key(const std::string& id, const std::string& hot) {
  model::TRmFunction f;
  f.FuncId = id;
  f.FuncName = "键" + id;
  f.HotKey = hot;
  f.FuncType = "1";
  return f;
}

// The parameters, keys and merchant values are globals that outlive a test, so they are set to a
// known state before each test and the tables are emptied again after it.
class TemplateTest : public gfunc::ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    // Follows the base SetUp because UseService writes its configuration through that fixture.
    UseService(std::make_unique<fakes::MakerServiceFake>());
    gvar::CurMerchantId.Set("M0042");
    // Left empty on purpose, so that requests show the fallback to product type "1".
    gvar::CurProductType.Set("");
    gvar::ProductName.Set("棠舟V");
    gfunc::ReplacePosParams({});
    std::lock_guard lock(gfunc::FuncKeyLock);
    gfunc::FuncKeyMap.clear();
  }

  void TearDown() override {
    {
      // The inner block releases the key lock before the rest of the teardown runs.
      std::lock_guard lock(gfunc::FuncKeyLock);
      gfunc::FuncKeyMap.clear();
    }
    gfunc::ReplacePosParams({});
    fake_.reset();
    ServicesDbTest::TearDown();
  }

  // Each fake has its own address, public key and IV, so the configuration is rewritten whenever
  // the fake is exchanged; otherwise calls would still go to the old one.
  void UseService(std::unique_ptr<fakes::MakerServiceFake> fake) {
    fake_ = std::move(fake);
    fake_->EnableTemplateStore();
    WriteConfig(Json{{"MakerServiceBase", fake_->BaseUrl()},
                     {"MakerPublicKey", fake_->PublicKeyPem()},
                     {"MakerServiceIV", fake_->Iv()}}
                    .dump());
  }

  // Sets the inner record that the fake then wraps in its envelope. SetRawReply, by contrast,
  // replaces the envelope itself.
  void Inner(const std::string& path, const Json& inner) { fake_->SetReply(path, inner.dump()); }

  // Reads the file from disk instead of asking the configuration object, so the tests see what was
  // really written. A missing or broken file gives a null value.
  Json PosSection() {
    std::ifstream in(dir_ / "pos.json");
    Json all = Json::parse(in, nullptr, false);
    return all.is_object() && all.contains("pos") ? all["pos"] : Json();
  }

  std::vector<std::string> StoredKeys() {
    // The order by clause gives ElementsAre a fixed sequence to compare with.
    auto rows = db::ItemDb()->Select<model::TRmFunction>(
        "select * from t_rm_function order by func_id", {});
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r.FuncId + "=" + r.HotKey);
    return out;
  }

  std::unique_ptr<fakes::MakerServiceFake> fake_;
};

TEST_F(TemplateTest, AnEmptyNameIsRefusedAndNothingIsSent) {
  EXPECT_EQ(UpSettings({-1, ""}).Msg, "请输入模板名称");
  EXPECT_EQ(UpdateName({3, ""}).Msg, "请输入模板名称");
  EXPECT_TRUE(fake_->Requests().empty());
}

TEST_F(TemplateTest, AnUploadCarriesTheSharedParametersAndEveryKeyButNotTheTillsOwn) {
  // One shared parameter stands among two ids that are local by exact match and two that are local
  // by prefix, so exactly one must reach the service.
  gfunc::ReplacePosParams({param("pos_prn_atonce", "1"), param("login_account", "me"),
                           param("qrcode_url", "x"), param("guide_sale", "1"),
                           param("pos_bank_info", "secret")});
  {
    std::lock_guard lock(gfunc::FuncKeyLock);
    gfunc::FuncKeyMap = {{"tot", key("tot", "+")}};
  }
  model::ResultData out = UpSettings({-1, "门店模板"});
  EXPECT_EQ(out.Code, 200) << out.Msg;
  EXPECT_EQ(out.Msg, "上传POS设置信息成功");
  auto requests = fake_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // ElementsAre checks the order too, so the sequence of members in the request built by
  // UpSettings is fixed by this test.
  EXPECT_THAT(requests[0].RecordKeys(), ElementsAre("ProductType", "Product", "Ver", "ID",
                                                    "BranchNo", "PosNo", "HqId", "CfgName",
                                                    "CfgJson"));
  const Json& r = requests[0].record;
  EXPECT_EQ(r["ProductType"], "1");
  EXPECT_EQ(r["HqId"], "M0042");
  // CfgJson arrives as a string, hence the second parse.
  Json text = Json::parse(r["CfgJson"].get<std::string>());
  EXPECT_EQ(text["posParam"].size(), 1u);
  EXPECT_EQ(text["posParam"]["pos_prn_atonce"]["SysVarValue"], "1");
  EXPECT_EQ(text["hotKey"]["tot"]["HotKey"], "+");
}

TEST_F(TemplateTest, AnEmptyTillTakesTheBackOfficeDefaultsLowerCasedOrUploadsNone) {
  fakes::FakeBackofficeExchange backoffice;
  // The capitalised id shows that the defaults are held in lower case, as "pos_round".
  backoffice.SetDefaultPosParamReply(R"([{"SysVarId":"POS_Round","SysVarValue":"2"}])");
  backoffice.Start();
  gvar::CurServiceUrl.Set(backoffice.BaseUrl());
  EXPECT_EQ(UpSettings({-1, "a"}).Code, 200);
  EXPECT_EQ(gvar::PosParams.Load()->count("pos_round"), 1u);
  Json text = Json::parse(fake_->Requests().back().record["CfgJson"].get<std::string>());
  EXPECT_EQ(text["posParam"]["pos_round"]["SysVarValue"], "2");

  // Emptied again, because the default fetched above would otherwise keep UpSettings from asking
  // the back office a second time.
  gfunc::ReplacePosParams({});
  // No back office answers here, so the fetch fails and the upload must still succeed with no
  // parameters.
  gvar::CurServiceUrl.Set("http://127.0.0.1:1/");
  EXPECT_EQ(UpSettings({-1, "b"}).Code, 200);
  text = Json::parse(fake_->Requests().back().record["CfgJson"].get<std::string>());
  EXPECT_TRUE(text["posParam"].empty());
}

TEST_F(TemplateTest, TheListIsTheMerchantsOwnOrASearchByNameNewestFirst) {
  // Data is a string that itself holds a quoted and escaped text, which takes dataText through
  // both of its steps. The older template comes first, so finding "B" on top proves the sorting.
  Inner("api/GetProgrammes",
        {{"Code", "0"},
         {"Msg", ""},
         {"Data", R"("[{\"PkId\":1,\"CfgName\":\"A\",\"LastDate\":\"2024-01-01\"},)"
                  R"({\"PkId\":2,\"CfgName\":\"B\",\"LastDate\":\"2024-03-01\"}]")"}});
  model::ResultData own = GetProgrammes({-1, ""});
  ASSERT_EQ(own.Code, 200) << own.Msg;
  EXPECT_EQ(own.Data["isChange"], "1");
  ASSERT_EQ(own.Data["programmeList"].size(), 2u);
  EXPECT_EQ(own.Data["programmeList"][0]["CfgName"], "B");
  Json sent = fake_->Requests().back().record;
  EXPECT_EQ(sent["ProductType"], "1");
  EXPECT_EQ(sent["ID"], "M0042");
  EXPECT_EQ(sent["BranchNo"], "");

  model::ResultData search = GetProgrammes({-1, "A"});
  EXPECT_EQ(search.Data["isChange"], "0");
  Json searched = fake_->Requests().back().record;
  // In a search each member other than CfgName must be empty, the merchant number included.
  for (const auto& [k, v] : searched.items()) {
    EXPECT_EQ(v, k == "CfgName" ? "A" : "") << k;
  }

  // No content at all must give an empty array, not a null or an error.
  Inner("api/GetProgrammes", {{"Code", "0"}, {"Msg", ""}, {"Data", ""}});
  model::ResultData empty = GetProgrammes({-1, ""});
  EXPECT_EQ(empty.Code, 200);
  EXPECT_TRUE(empty.Data["programmeList"].is_array());
  EXPECT_TRUE(empty.Data["programmeList"].empty());

  // This text has no outer quotes to strip and fails as JSON, so the method's own parse error is
  // returned instead of one from the exchange.
  Inner("api/GetProgrammes", {{"Code", "0"}, {"Msg", ""}, {"Data", "{not a list"}});
  EXPECT_EQ(GetProgrammes({-1, ""}).Msg, "查询POS设置信息时解析出错3");
}

TEST_F(TemplateTest, ADeclinedDownloadSendsAndChangesNothing) {
  AnswerCommon("ShowDialog", 200, "", "No");
  model::ResultData out = GetSettings({1, ""});
  EXPECT_EQ(out.Code, 400);
  EXPECT_EQ(out.Msg, "");
  // The question comes before the exchange, so a refusal must leave no trace at the service.
  EXPECT_TRUE(fake_->Requests().empty());
}

TEST_F(TemplateTest, AnAppliedTemplateReplacesTheTablesKeepsTheTillsOwnAndRewritesPosJson) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  // "pos_old" is shared and absent from the template, so it has to go; the other two belong to the
  // till and have to stay.
  gfunc::ReplacePosParams({param("pos_old", "1"), param("login_account", "this till"),
                           param("down_data", "1")});
  {
    std::lock_guard lock(gfunc::FuncKeyLock);
    gfunc::FuncKeyMap = {{"tot", key("tot", "+")}};
  }
  // The template brings a foreign login that must be ignored, a capitalised id that must end up in
  // lower case, and an empty key table that must not clear the key held.
  Json tpl = {{"posParam",
               {{"POS_New", {{"SysVarId", "POS_New"}, {"SysVarValue", "9"}}},
                {"login_account", {{"SysVarId", "login_account"}, {"SysVarValue", "other till"}}}}},
              {"hotKey", Json::object()}};
  Inner("api/GetSettings", {{"Code", "0"}, {"Msg", ""}, {"Data", tpl.dump()}});
  model::ResultData out = GetSettings({7, ""});
  ASSERT_EQ(out.Code, 200) << out.Msg;
  EXPECT_EQ(out.Msg, "下载POS设置信息成功，部分功能需重启系统后生效。");
  EXPECT_EQ(fake_->Requests().back().record, (Json{{"PkId", 7}, {"ID", "M0042"}}));

  auto params = gvar::PosParams.Load();
  EXPECT_EQ(params->count("pos_old"), 0u);
  EXPECT_EQ(params->at("pos_new").SysVarValue, "9");
  EXPECT_EQ(params->at("login_account").SysVarValue, "this till");
  // Compares the whole section, so a leftover "pos_old" would fail the test. The members are
  // listed alphabetically, the order in which the section is written.
  EXPECT_EQ(PosSection(), (Json{{"down_data", "1"}, {"login_account", "this till"}, {"pos_new", "9"}}));
  EXPECT_THAT(StoredKeys(), ElementsAre("tot=+")) << "the keys kept are written back";
}

TEST_F(TemplateTest, ThePlainFormReplacesOnlyWithMoreThanThreeEntries) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  gfunc::ReplacePosParams({param("pos_keep", "1")});
  // The entries have no SysVarId, so their map keys must become the parameter ids.
  Json three = {{"a", {{"SysVarValue", "1"}}}, {"b", {{"SysVarValue", "2"}}}, {"c", {{"SysVarValue", "3"}}}};
  Inner("api/GetSettings", {{"Code", "0"}, {"Msg", ""}, {"Data", three.dump()}});
  EXPECT_EQ(GetSettings({1, ""}).Code, 200) << "an empty key table writes nothing and succeeds";
  // Nothing was applied, yet the section is written from the parameters still held.
  EXPECT_EQ(PosSection(), (Json{{"pos_keep", "1"}}));

  Json four = three;
  // The fourth entry passes the limit. "pos_keep" is a shared parameter, so it disappears with the
  // replacement.
  four["d"] = {{"SysVarValue", "4"}};
  Inner("api/GetSettings", {{"Code", "0"}, {"Msg", ""}, {"Data", four.dump()}});
  EXPECT_EQ(GetSettings({1, ""}).Code, 200);
  EXPECT_EQ(PosSection(), (Json{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));

  // Empty Data succeeds and keeps the four parameters applied just before.
  Inner("api/GetSettings", {{"Code", "0"}, {"Msg", ""}, {"Data", ""}});
  EXPECT_EQ(GetSettings({1, ""}).Code, 200);
  EXPECT_EQ(PosSection().size(), 4u);

  // Valid JSON that is an array is refused too, since a template must be an object.
  Inner("api/GetSettings", {{"Code", "0"}, {"Msg", ""}, {"Data", "[1,2]"}});
  EXPECT_EQ(GetSettings({1, ""}).Msg, "下载POS设置信息时解析出错3");
}

TEST_F(TemplateTest, OnlyCodeZeroIsSuccessAndEachFailureHasItsMethodsText) {
  // One arranged fault is tried on both methods, because the same failure must be reported in the
  // words of the method that met it.
  struct Case {
    const char* name;
    // Runs after the fake has been exchanged. It reaches fake_ through the captured this, so it
    // sets up the new fake and not the one present when the table was built.
    std::function<void()> arrange;
    const char* upload;
    const char* rename;
  };
  // The records of the first two cases have no Data member and must still count as readable, so
  // the refusal text is expected and not a parse failure.
  const Case cases[] = {
      {"code 00", [&] { Inner("api/UpSettings", {{"Code", "00"}, {"Msg", "坏"}});
                        Inner("api/UpdateName", {{"Code", "00"}, {"Msg", "坏"}}); },
       "上传POS设置信息时出错:坏", "更改模板名称失败，返回错误：坏"},
      {"code 1", [&] { Inner("api/UpSettings", {{"Code", "1"}, {"Msg", "拒"}});
                       Inner("api/UpdateName", {{"Code", "1"}, {"Msg", "拒"}}); },
       "上传POS设置信息时出错:拒", "更改模板名称失败，返回错误：拒"},
      {"status 500", [&] { fake_->FailWith(fakes::Failure::ErrorStatus, 500); },
       "上传POS设置信息时出错，请检查网络环境。", "更改方案名称时出错，请检查网络环境。"},
      {"both members empty",
       [&] {
         // With both members empty the signature text is expected, which fixes that a missing Sign
         // is reported before missing Data.
         fake_->SetRawReply("api/UpSettings", R"({"Data":"","Sign":""})");
         fake_->SetRawReply("api/UpdateName", R"({"Data":"","Sign":""})");
       },
       "上传POS设置信息时签名出错", "更改方案名称时签名出错"},
      {"inner record not JSON",
       [&] {
         fake_->SetReply("api/UpSettings", "nope");
         fake_->SetReply("api/UpdateName", "nope");
       },
       "上传POS设置信息时解析出错2", "更改方案名称时签名解析出错2"},
  };
  for (const auto& c : cases) {
    // A fresh fake for each case keeps an earlier reply or failure setting from leaking into the
    // next; it has to come before arrange.
    UseService(std::make_unique<fakes::MakerServiceFake>());
    c.arrange();
    EXPECT_EQ(UpSettings({-1, "n"}).Msg, c.upload) << c.name;
    EXPECT_EQ(UpdateName({1, "n"}).Msg, c.rename) << c.name;
  }
}

// No replies are set here: the fake's template store keeps what the upload sent, so the upload's
// output is itself the download's input.
TEST_F(TemplateTest, OneTillsTemplateAppliesOnAnotherThroughTheService) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  // The login "A" must stay behind when this till's settings are uploaded.
  gfunc::ReplacePosParams({param("pos_prn_atonce", "1"), param("login_account", "A")});
  {
    std::lock_guard lock(gfunc::FuncKeyLock);
    gfunc::FuncKeyMap = {{"tot", key("tot", "F9")}};
  }
  ASSERT_EQ(UpSettings({-1, "全店"}).Code, 200);
  model::ResultData list = GetProgrammes({-1, ""});
  ASSERT_EQ(list.Data["programmeList"].size(), 1u);
  int pkId = list.Data["programmeList"][0]["PkId"];
  // The template is renamed between upload and download, and the same PkId must still fetch it
  // afterwards.
  EXPECT_EQ(UpdateName({pkId, "全店新"}).Code, 200);

  // Till B: its own values, no keys.
  gfunc::ReplacePosParams({param("login_account", "B"), param("pos_b_only", "x")});
  {
    std::lock_guard lock(gfunc::FuncKeyLock);
    gfunc::FuncKeyMap.clear();
  }
  ASSERT_EQ(GetSettings({pkId, ""}).Code, 200);
  // "pos_b_only" is shared and missing from the template, so it goes, while till B keeps its own
  // login.
  EXPECT_EQ(PosSection(), (Json{{"login_account", "B"}, {"pos_prn_atonce", "1"}}));
  // Till B held no keys, so "F9" can only have come from the template.
  EXPECT_THAT(StoredKeys(), ElementsAre("tot=F9"));
  // Searching for the last character of the new name finds the template, which shows both the
  // rename and the store's match on part of a name.
  EXPECT_EQ(GetProgrammes({-1, "新"}).Data["programmeList"][0]["CfgName"], "全店新");
}

}  // namespace
}  // namespace zavropos::serverupdown
