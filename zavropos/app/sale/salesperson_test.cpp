// The salesperson over real item.db and sale.db files: the key "dou" and its refusals, the search
// page's query, choice and check, the name shown on the screen and the recent salespersons.
#include <gmock/gmock.h>

#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;

struct Man {
  std::string id, name, status, branch = "0001";
};

class SalespersonTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    iSaleInputSaler.Set(std::make_unique<SaleInputSalerImpl>());
    People({{"0101", "王五", "0"},
            {"0102", "赵六", "1"},
            {"0103", "钱七", "2"},
            {"0201", "孙八", "0", "0002"},
            {"0301", "周九", "0", "ALL"},
            {"9999", "默认营业员", "0"}});
  }
  void People(const std::vector<Man>& list) {
    std::vector<model::TRmSaleman> rows;
    for (const auto& m : list) {
      model::TRmSaleman r;
      r.SaleId = m.id;
      r.SaleName = m.name;
      r.SaleStatus = m.status;
      r.BranchNo = m.branch;
      rows.push_back(r);
    }
    ASSERT_TRUE(db::ItemDb()->InsertBatch(std::span(rows)).ok());
  }
  Json Bound(const std::string& method, const Json& arg) {
    return Json(sale_->Forward(method, arg).ToJson());
  }
  void DialogAnswers(const std::string& result, const std::string& man, const std::string& name,
                     int code = 200) {
    pages_->Answer("dou", Json{{"DialogResult", result}, {"SaleMan", man}, {"SaleName", name}},
                   code);
  }
  void SetState(const std::function<void(model::SaleData&)>& change) {
    std::lock_guard lock(gvar::BillLock);
    change(*gvar::CurSaleData);
  }
  Json LastShown() {
    auto calls = pages_->CallsOf("RefreshSaleMan");
    return calls.empty() ? Json() : calls.back().data;
  }
};

TEST_F(SalespersonTest, TheKeyRefusesWhileTheSalespersonMayNotChange) {
  struct Case {
    std::string name;
    Values system;
    std::function<void(model::SaleData&)> state;
    std::string notice;
  };
  auto withLine = [](model::SaleData& b) { b.SaleList.push_back(model::SaleFlow{}); };
  const std::vector<Case> cases = {
      {"payment", {}, [](model::SaleData& b) { b.PosState = "PAY"; }, "当前状态，此功能键无效!"},
      {"member's salesperson",
       {{"pos_vip_saleman", "1"}, {"pos_saleman_more", "1"}},
       [](model::SaleData& b) { b.VipSaleState = b.VipHaveSaleMan = true; },
       "当前为会员指定默认营业员，暂不支持更改！"},
      {"lines and neither option", {}, withLine, "当前单据不允许多营业员操作！"},
      {"\"0\" is off", {{"pos_saleman_after", "0"}}, withLine, "当前单据不允许多营业员操作！"},
  };
  for (const auto& c : cases) {
    Settings({}, c.system);
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = NewBill();
    }
    SetState(c.state);
    DialogAnswers("OK", "0101", "王五");
    ResultData r = Key("dou");
    EXPECT_EQ(r.Code, 400) << c.name;
    EXPECT_EQ(r.Msg, "") << c.name;
    EXPECT_EQ(pages_->LastNotice(), c.notice) << c.name;
    EXPECT_TRUE(pages_->CallsOf("dou").empty()) << c.name;
  }
  EXPECT_EQ(shared_->watched.size(), cases.size());
  EXPECT_EQ(shared_->watched.front(), "营业员");
}

TEST_F(SalespersonTest, TheKeysDialogSetsTheBillsSalespersonAndLeavesTheLinesAlone) {
  Settings({}, {{"pos_saleman_after", "1"}});
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  const std::string lineMan = Bill().SaleList[0].SaleMan;
  DialogAnswers("OK", "0101", "王五");
  ResultData r = Key("dou");
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "当前营业员:[0101]王五");
  ASSERT_EQ(pages_->CallsOf("dou").size(), 1u);
  EXPECT_TRUE(pages_->CallsOf("dou")[0].wait);
  EXPECT_EQ(Bill().SaleMan, "0101");
  EXPECT_EQ(Bill().SaleName, "王五");
  EXPECT_EQ(Bill().SaleList[0].SaleMan, lineMan);
  EXPECT_EQ(LastShown(), (Json{{"saleMan", "0101"}, {"saleName", "王五"}, {"saleStatus", ""}}));

  DialogAnswers("Cancel", "", "");
  EXPECT_EQ(Key("dou").Msg, "取消输入营业员!");
  DialogAnswers("OK", "0102", "赵六", 400);
  EXPECT_EQ(Key("dou").Msg, "调用输入营业员界面出错!");
  EXPECT_EQ(Bill().SaleMan, "0101");
}

TEST_F(SalespersonTest, TheSearchListsTheBranchsSalespersonsAndTheActiveOnesThatMatch) {
  auto ids = [](const Json& r) {
    std::vector<std::string> out;
    for (const auto& row : r.at("data")) out.push_back(row.at("saleMan").get<std::string>());
    return out;
  };
  Json all = Bound("QueryInputSaler", {{"input", ""}});
  ASSERT_EQ(all.at("code"), 200);
  EXPECT_EQ(all.at("msg"), "success");
  EXPECT_THAT(ids(all), ElementsAre("0101", "0102", "0103", "0301", "9999"));
  EXPECT_EQ(all.at("data")[1],
            (Json{{"saleMan", "0102"}, {"saleName", "赵六"}, {"saleStatus", "失效"}}));
  EXPECT_EQ(all.at("data")[2].at("saleStatus"), "登录");
  EXPECT_EQ(all.at("data")[0].at("saleStatus"), "正常");

  struct Case {
    std::string input;
    std::vector<std::string> ids;
  };
  for (const Case& c : std::vector<Case>{{"0101", {"0101"}},
                                         {"赵六", {}},  // inactive
                                         {"01%", {"0101"}},
                                         {"%", {"0101", "0301", "9999"}},
                                         {"王_", {"0101"}},
                                         {"' or 1=1 --", {}}}) {
    EXPECT_EQ(ids(Bound("QueryInputSaler", {{"input", c.input}})), c.ids) << c.input;
  }
  Settings({}, {{"only_saleman_area", "1"}});
  EXPECT_THAT(ids(Bound("QueryInputSaler", {{"input", "0201"}})), ElementsAre("0201"));
}

TEST_F(SalespersonTest, TheChoiceTakesOnlyAnActiveSalesperson) {
  ASSERT_EQ(Scan("6901234567892").Code, 200);
  struct Case {
    std::string man, msg;
  };
  for (const Case& c : std::vector<Case>{{"0102", "营业员状态异常，无法使用!"},
                                         {"0103", "营业员状态异常，无法使用!"},
                                         {"7777", "输入的营业员数据不存在!"},
                                         {"", "输入的营业员数据不存在!"}}) {
    Json r = Bound("SelectInputSaler", {{"saleMan", c.man}});
    EXPECT_EQ(r.at("code"), 400) << c.man;
    EXPECT_EQ(r.at("msg"), c.msg) << c.man;
    EXPECT_EQ(Bill().SaleMan, "9999") << c.man;
    Json check = Bound("CheckSaleManParams", {{"sale_man", c.man}});
    EXPECT_EQ(check, (Json{{"code", 400}, {"msg", c.msg}, {"data", nullptr}})) << c.man;
  }
  EXPECT_EQ(Bound("CheckSaleManParams", {{"sale_man", "0201"}}).at("code"), 200);

  Json r = Bound("SelectInputSaler", {{"saleMan", "0101"}});
  EXPECT_EQ(r.at("code"), 200);
  EXPECT_EQ(r.at("data"), true);
  EXPECT_EQ(Bill().SaleMan, "0101");
  EXPECT_EQ(Bill().SaleName, "王五");
  EXPECT_EQ(pages_->LastNotice(), "当前营业员:[0101]王五");
  EXPECT_EQ(LastShown().at("saleName"), "王五");
  EXPECT_EQ(Bill().SaleList[0].SaleMan, "9999");  // the line keeps its salesperson

  Settings({}, {{"pos_saleman_after", "1"}});
  ASSERT_EQ(Bound("SelectInputSaler", {{"saleMan", "0301"}}).at("code"), 200);
  EXPECT_EQ(Bill().SaleList[0].SaleMan, "0301");
  Settings({}, {{"pos_saleman_after", "1"}, {"pos_saleman_more", "1"}});
  ASSERT_EQ(Bound("SelectInputSaler", {{"saleMan", "0101"}}).at("code"), 200);
  EXPECT_EQ(Bill().SaleList[0].SaleMan, "0301");
}

TEST_F(SalespersonTest, TheChoiceIsRefusedWhileTheScreenIsLocked) {
  webshell::Methods m = BoundMethods(sale_);
  SetScreenLockedCheck([] { return true; });
  Json r = m.at("SelectInputSaler").run(Json::array({{{"saleMan", "0101"}}}));
  SetScreenLockedCheck({});
  EXPECT_EQ(r.at("code"), 400);
  EXPECT_EQ(r.at("msg"), ScreenLockedMsg);
  EXPECT_NE(Bill().SaleMan, "0101");
  EXPECT_EQ(m.at("SelectInputSaler").run(Json::array({{{"saleMan", "0101"}}})).at("code"), 200);
}

TEST_F(SalespersonTest, TheStandInForNoSalespersonShowsNothing) {
  iSaleCommon->setSaleMan();
  EXPECT_EQ(Bill().SaleMan, "9999");
  EXPECT_EQ(Bill().SaleName, "默认营业员");
  EXPECT_EQ(LastShown(), (Json{{"saleMan", ""}, {"saleName", ""}, {"saleStatus", ""}}));
}

TEST_F(SalespersonTest, TheRecentListHoldsTheThreeLatestSalespersons) {
  EXPECT_TRUE(iSaleCommon->getLastSaleManList().empty());
  std::vector<model::TRmSaleflow> lines;
  auto line = [&](const char* man, const char* date) {
    model::TRmSaleflow l;
    l.FlowNo = "F";
    l.BranchNo = "0001";
    if (man) l.SaleMan = man;
    l.OperDate = date;
    lines.push_back(l);
  };
  line("0101", "2026-01-05 10:00:00");
  line("0102", "2026-01-01 10:00:00");
  line("0103", "2026-01-03 10:00:00");
  line("0301", "2026-01-04 10:00:00");
  line("0101", "2025-12-01 10:00:00");
  line("0102", "2026-01-02 10:00:00");
  line("9999", "2026-01-01 09:00:00");
  ASSERT_TRUE(db::SaleDb()->InsertBatch(std::span(lines)).ok());
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no, sale_man, "
                         "oper_date) values ('F', 1, '0001', null, '2027-01-01 00:00:00')")
                  .ok());
  auto list = iSaleCommon->getLastSaleManList();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& s : list) got.push_back({s.SaleMan, s.SaleName});
  // 0103 is active no more, so it has no name.
  EXPECT_THAT(got, ElementsAre(std::pair<std::string, std::string>{"0101", "王五"},
                               std::pair<std::string, std::string>{"0301", "周九"},
                               std::pair<std::string, std::string>{"0103", ""}));
}

}  // namespace
}  // namespace zavropos::sale::testing
