// The bridge against the in-memory page: refusals and plain sends, the answer table, many waiting
// calls at once, a second answer, a failing listener, the pages going away, the debug logs.
#include "zavropos/app/common/gfunc/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/os/msgbox.h"
#include "zavropos/app/common/gfunc/bridge_test_util.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/model/ui_records.h"

namespace zavropos::gfunc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_util::count;
using testing_util::Json;
using testing_util::PageTest;

using BridgeTest = PageTest;

TEST_F(BridgeTest, RefusalsSendNothingAndAPlainSendReturnsAtOnce) {
  struct Row {
    const char* what;
    const char* event;
    const char* func;
    bool wait;
    int code;
    const char* msg;
  };
  const Row rows[] = {
      {"both empty: the event name first", "", "", true, 400, "事件名为空"},
      {"empty event name", "", "RefreshSaleData", false, 400, "事件名为空"},
      {"empty function id", "CallFunc", "", true, 400, "功能编号为空"},
      {"empty function id, plain", "CallFunc", "", false, 400, "功能编号为空"},
  };
  gvar::CurPosType.Set("D");  // refusals log nothing even in run mode "D"
  for (const auto& row : rows) {
    auto r = CallUIFunc<model::SaveDetailReq>(
        model::EventParam<std::string>{row.func, row.event, "x", row.wait});
    EXPECT_EQ(r.Code, row.code) << row.what;
    EXPECT_EQ(r.Msg, row.msg) << row.what;
    EXPECT_EQ(r.Data.DialogResult, "") << row.what;
  }
  EXPECT_EQ(log("Info"), "");

  model::SaleUIData bill;
  bill.SaleList.push_back(model::SaleRow{1, "0001", "苹果", 2, 3.5f, 3.5f, 7, 0, 0, "A", 2, 0});
  bill.TotalAmt = 7;
  auto r = CallUIFunc<std::string>(
      model::EventParam<model::SaleUIData>{"RefreshSaleData", "CallFunc", bill, false});
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "");
  EXPECT_EQ(r.Data, "");

  // The plain send is the only event the page ever got.
  auto got = page_->WaitReceived(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "CallFunc");
  const Json& msg = got[0].second[0];
  ASSERT_EQ(got[0].second.size(), 1u);
  EXPECT_EQ(msg.size(), 3u);
  std::vector<std::string> keys;
  for (auto it = msg.begin(); it != msg.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"FuncId", "CallBackName", "Data"}));
  EXPECT_EQ(msg["FuncId"], "RefreshSaleData");
  EXPECT_EQ(msg["CallBackName"], "");
  EXPECT_EQ(msg["Data"]["SaleList"][0]["itemName"], "苹果");
  EXPECT_EQ(msg["Data"]["SaleList"][0]["sourcePrice"], 3.5);
  EXPECT_EQ(msg["Data"]["TotalAmt"], 7);
  EXPECT_EQ(log("Info"), "");  // a plain send logs nothing in any run mode
}

// One waiting call whose page answers with `answer` (the answer's argument list).
template <class R>
model::EventResult<R> answeredWith(PageTest& t, const Json& answer) {
  t.answerAll("CallFunc", answer);
  return CallUIFunc<R>(model::EventParam<std::string>{"num", "CallFunc", "", true});
}

struct AnswerTest : PageTest {
  model::EventResult<std::string> text(const Json& answer) {
    return answeredWith<std::string>(*this, answer);
  }
  model::EventResult<model::SaveDetailReq> record(const Json& answer) {
    return answeredWith<model::SaveDetailReq>(*this, answer);
  }
};

TEST_F(AnswerTest, TextAnswers) {
  struct Row {
    const char* what;
    Json answer;
    int code;
    const char* msg;
    const char* data;
    int decodeErrors;
  };
  const std::vector<Row> rows = {
      {"confirmed", Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", "Yes"}}}), 200, "确定",
       "Yes", 0},
      {"cancelled without data", Json::array({{{"Code", 400}, {"Msg", "取消"}}}), 400, "取消", "",
       0},
      {"another code passes through", Json::array({{{"Code", 300}, {"Msg", "m"}, {"Data", "d"}}}),
       300, "m", "d", 0},
      {"keys in another case", Json::array({{{"code", 200}, {"MSG", "ok"}, {"data", "v"}}}), 200,
       "ok", "v", 0},
      {"text without a code", Json::array({{{"Msg", "确定"}, {"Data", "Yes"}}}), 400,
       "返回结果错误", "Yes", 0},
      {"code 0", Json::array({{{"Code", 0}, {"Msg", "x"}}}), 400, "返回结果错误", "", 0},
      {"no argument", Json::array(), 400, "返回结果错误", "", 0},
      {"not an object", Json::array({"Yes"}), 400, "返回结果错误", "", 1},
      {"a code that is not a number", Json::array({{{"Code", "200"}, {"Data", "Yes"}}}), 400,
       "返回结果错误", "Yes", 1},
  };
  for (const auto& row : rows) {
    SetUp();
    auto r = text(row.answer);
    EXPECT_EQ(r.Code, row.code) << row.what;
    EXPECT_EQ(r.Msg, row.msg) << row.what;
    EXPECT_EQ(r.Data, row.data) << row.what;
    page_->WaitIdle();
    EXPECT_EQ(count(log("Error"), "json反序列化出错:"), size_t(row.decodeErrors)) << row.what;
    TearDown();
  }
}

TEST_F(AnswerTest, RecordAnswers) {
  auto ok = record(
      Json::array({{{"Code", 200},
                    {"Msg", "确定"},
                    {"Data", {{"number", 2.5}, {"sale_man", "007"}, {"dialog_result", "OK"}}}}}));
  EXPECT_EQ(ok.Code, 200);
  EXPECT_FLOAT_EQ(ok.Data.Number, 2.5f);
  EXPECT_EQ(ok.Data.SaleMan, "007");
  EXPECT_EQ(ok.Data.DialogResult, "OK");
  EXPECT_EQ(log("Error"), "");

  // A text where a record is expected: logged, the code stands, the record stays zero.
  SetUp();
  auto text = record(Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", "Yes"}}}));
  EXPECT_EQ(text.Code, 200);
  EXPECT_EQ(text.Msg, "确定");
  EXPECT_EQ(text.Data.DialogResult, "");
  EXPECT_EQ(text.Data.Number, 0);
  page_->WaitIdle();
  EXPECT_EQ(count(log("Error"), "json反序列化出错:"), 1u);

  // One field that does not fit stays zero; the others decode.
  SetUp();
  auto partly = record(
      Json::array({{{"Code", 200}, {"Data", {{"number", "many"}, {"dialog_result", "Cancel"}}}}}));
  EXPECT_EQ(partly.Code, 200);
  EXPECT_EQ(partly.Data.Number, 0);
  EXPECT_EQ(partly.Data.DialogResult, "Cancel");
}

TEST_F(BridgeTest, FiftyWaitingCallsAnsweredInRandomOrderEachGetTheirOwn) {
  // One clock reading for all: the answer names must still differ.
  const auto frozen = os::Now();
  os::SetClockForTest([frozen] { return frozen; });
  constexpr int kCalls = 50;
  std::vector<std::future<model::EventResult<model::SelectItemResult>>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(std::async(std::launch::async, [i] {
      model::SetItemSnParam p{"item" + std::to_string(i), "名称"};
      return CallUIFunc<model::SelectItemResult>(
          model::EventParam<model::SetItemSnParam>{"SetItemSn", "CallFunc", p, true});
    }));
  }
  auto got = page_->WaitReceived(kCalls);
  std::map<std::string, std::string> nameToItem;
  for (const auto& [event, args] : got) {
    EXPECT_EQ(event, "CallFunc");
    std::string name = args[0]["CallBackName"];
    EXPECT_EQ(name.rfind("CallBack", 0), 0u);
    EXPECT_EQ(name.find_first_not_of("0123456789", 8), std::string::npos) << name;
    nameToItem[name] = args[0]["Data"]["ItemNo"];
  }
  ASSERT_EQ(nameToItem.size(), size_t(kCalls)) << "answer names must be distinct";

  std::vector<std::string> order;
  for (const auto& [name, item] : nameToItem) order.push_back(name);
  std::mt19937 rng(20240318);
  std::shuffle(order.begin(), order.end(), rng);
  for (const auto& name : order) {
    const std::string& item = nameToItem[name];
    EXPECT_EQ(page_->Answer(
                  name, Json::array(
                            {{{"Code", 200},
                              {"Msg", "msg " + item},
                              {"Data", {{"ItemNo", "answer " + item}, {"DialogResult", "OK"}}}}})),
              1);
  }
  for (int i = 0; i < kCalls; ++i) {
    auto r = calls[i].get();
    const std::string item = "item" + std::to_string(i);
    EXPECT_EQ(r.Code, 200);
    EXPECT_EQ(r.Msg, "msg " + item);
    EXPECT_EQ(r.Data.ItemNo, "answer " + item);
  }
  EXPECT_EQ(page_->Waiting(), 0u);
}

TEST_F(BridgeTest, ASecondAnswerOnOneNameChangesNothing) {
  auto call = std::async(std::launch::async, [] {
    return CallUIFunc<std::string>(
        model::EventParam<std::string>{"BankInput", "CallPayFunc", "", true});
  });
  auto got = page_->WaitReceived(1);
  std::string name = got[0].second[0]["CallBackName"];
  EXPECT_EQ(page_->Answer(name, Json::array({{{"Code", 200}, {"Msg", "first"}, {"Data", "6222"}}})),
            1);
  auto r = call.get();
  EXPECT_EQ(page_->Answer(name, Json::array({{{"Code", 400}, {"Msg", "second"}, {"Data", "x"}}})),
            0);
  page_->WaitIdle();
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "first");
  EXPECT_EQ(r.Data, "6222");
}

TEST_F(BridgeTest, AFailingListenerReleasesItsCallerBeforeTheGuardActs) {
  std::promise<void> callerBack;
  std::shared_future<void> back = callerBack.get_future().share();
  std::atomic<int> kinds{0};
  std::atomic<bool> releasedFirst{false};
  SetBridgeGuards({[&](int kind, const std::function<void()>& body) {
                     try {
                       body();
                     } catch (const std::runtime_error&) {
                       kinds += kind;
                       // The caller must be running again before the guard goes on.
                       releasedFirst =
                           back.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
                     }
                   },
                   nullptr});
  answerAll("CallFunc", Json::array({{{"Code", 200}, {"Msg", "ok"}, {"Data", "x"}}}));
  auto r = CallUIFuncJson(UICall{"dou", "CallFunc", "", true, nullptr},
                          [](const Json&) -> Status { throw std::runtime_error("decode fault"); });
  callerBack.set_value();
  page_->WaitIdle();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "返回结果错误");
  EXPECT_EQ(kinds, 1);
  EXPECT_TRUE(releasedFirst);
}

// The program's own guards: a fault in a listener still releases its caller, then the guard of
// the run mode shows its box and ends the process (replaced here by a recorder).
TEST_F(BridgeTest, TheRealGuardsActOnAFaultyListenerAfterTheRelease) {
  struct Row {
    const char* mode;
    const char* box;
  };
  const Row rows[] = {{"R", "发生严重错误,程序即将退出!"},
                      {"D", "发生严重错误,程序即将退出!版本["}};
  for (const auto& row : rows) {
    SetUp();
    gvar::CurPosType.Set(row.mode);
    std::mutex mu;
    std::vector<std::string> boxes;
    std::vector<int> ends;
    os::SetMessageBoxForTest([&](const std::string& title, const std::string& text) {
      std::lock_guard lock(mu);
      boxes.push_back(title + "|" + text);
    });
    SetProcessEndForTest([&](int status) {
      std::lock_guard lock(mu);
      ends.push_back(status);
    });
    answerAll("CallPayFunc",
              Json::array({{{"Code", 200}, {"Data", {{"savTempDTO", {{"password", "135790"}}}}}}}));
    auto r = CallUIFuncJson(UICall{"SAV", "CallPayFunc", "", true, nullptr},
                            [](const Json&) -> Status { throw std::out_of_range("index 3"); });
    page_->WaitIdle();
    EXPECT_EQ(r.Code, 400) << row.mode;
    EXPECT_EQ(r.Msg, "返回结果错误") << row.mode;
    {
      std::lock_guard lock(mu);
      ASSERT_EQ(boxes.size(), 1u) << row.mode;
      EXPECT_THAT(boxes[0], HasSubstr(std::string("错误|") + row.box)) << row.mode;
      EXPECT_EQ(ends.size(), 1u) << row.mode;  // the process would end here
    }
    EXPECT_THAT(log("Error"), Not(HasSubstr("135790"))) << row.mode;
    os::SetMessageBoxForTest(nullptr);
    SetProcessEndForTest(nullptr);
    TearDown();
  }
}

TEST_F(BridgeTest, ThePagesGoingAwayReleaseAWaitingCallWith400) {
  auto call = std::async(std::launch::async, [] {
    return CallUIFunc<model::GrantResult>(
        model::EventParam<model::GrantParam>{"Grant", "CallCommonFunc", {9, "开钱箱"}, true});
  });
  auto got = page_->WaitReceived(1);
  EXPECT_EQ(got[0].second[0]["Data"], Json({{"Grant", 9}, {"grantName", "开钱箱"}}));
  page_->Leave();
  auto r = call.get();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "返回结果错误");
  EXPECT_EQ(r.Data.OperId, "");
  EXPECT_EQ(page_->Waiting(), 0u);
}

TEST_F(BridgeTest, WithoutAWindowAWaitingCallIsRefusedAndAPlainSendIsLost) {
  gvar::WindowContext = nullptr;
  auto wait = CallUIFunc<std::string>(
      model::EventParam<std::string>{"studydate", "CallCommonFunc", "", true});
  EXPECT_EQ(wait.Code, 400);
  EXPECT_EQ(wait.Msg, "返回结果错误");
  auto plain = CallUIFunc<std::string>(
      model::EventParam<std::string>{"ShowMsg", "CallCommonFunc", "x", false});
  EXPECT_EQ(plain.Code, 200);
}

TEST_F(BridgeTest, TextThatIsNotUtf8IsSentReplacedRatherThanLost) {
  auto r = CallUIFunc<std::string>(
      model::EventParam<std::string>{"ShowMsg", "CallCommonFunc", "商品\xff\xfe不存在!", false});
  EXPECT_EQ(r.Code, 200);
  auto got = page_->WaitReceived(1);
  EXPECT_EQ(got[0].second[0]["Data"], "商品\xEF\xBF\xBD\xEF\xBF\xBD不存在!");
}

TEST_F(BridgeTest, RunModeDebugLogsTheWaitAndMasksPasswords) {
  gvar::CurPosType.Set("D");
  std::vector<std::pair<std::string, std::string>> tested;
  std::mutex mu;
  SetBridgeGuards(
      {[](int, const std::function<void()>&) { FAIL() << "kind 1 in run mode D"; },
       [&](const std::string& d1, const std::string& d2, const std::function<void()>& body) {
         {
           std::lock_guard lock(mu);
           tested.emplace_back(d1, d2);
         }
         body();
       }});
  // The stored-value dialog answers the card password; a misfit makes the answer logged.
  answerAll("CallPayFunc",
            Json::array({{{"Code", 200},
                          {"Msg", "确定"},
                          {"Data",
                           {{"dialogResult", 1},
                            {"savTempDTO", {{"cardNo", "8001"}, {"Password", "135790"}}}}}}}));
  model::SelectVipInfoReq req;
  req.VipType = "payvip";
  auto r = CallUIFunc<model::SelectSAVReq>(
      model::EventParam<model::SelectVipInfoReq>{"SAV", "CallPayFunc", req, true});
  page_->WaitIdle();
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Data.SavTempDTO.CardNo, "8001");
  EXPECT_EQ(r.Data.SavTempDTO.Password, "135790");  // the caller gets it; the logs never do

  std::string info = log("Info");
  EXPECT_THAT(info, HasSubstr("通知前端执行[SAV]功能"));
  EXPECT_THAT(info, HasSubstr("前端执行[SAV]功能结束"));
  EXPECT_LT(info.find("通知前端执行[SAV]功能"), info.find("前端执行[SAV]功能结束"));
  std::string error = log("Error");
  EXPECT_THAT(error, HasSubstr("json反序列["));
  EXPECT_THAT(error, HasSubstr("]时化出错:"));
  EXPECT_THAT(error, HasSubstr("8001"));
  EXPECT_THAT(error, Not(HasSubstr("135790")));
  EXPECT_THAT(error, HasSubstr("******"));

  std::lock_guard lock(mu);
  ASSERT_EQ(tested.size(), 2u);  // the call and its listener
  EXPECT_THAT(tested[0].first, HasSubstr("FuncId:SAV"));
  EXPECT_THAT(tested[0].first, HasSubstr("VipType:payvip"));
  EXPECT_EQ(tested[0].second, "<nil>");
  EXPECT_EQ(tested[1].first, tested[0].first);
  EXPECT_THAT(tested[1].second, HasSubstr("8001"));
  EXPECT_THAT(tested[1].second, Not(HasSubstr("135790")));
}

TEST_F(BridgeTest, OtherRunModesArmKindOne) {
  std::atomic<int> calls{0};
  SetBridgeGuards({[&](int kind, const std::function<void()>& body) {
                     EXPECT_EQ(kind, 1);
                     ++calls;
                     body();
                   },
                   [](const std::string&, const std::string&, const std::function<void()>&) {
                     FAIL() << "the debug guard outside run mode D";
                   }});
  answerAll("CallFunc", Json::array({{{"Code", 200}, {"Data", true}}}));
  auto plain = CallUIFunc<bool>(model::EventParam<bool>{"OtherScan", "CallFunc", true, false});
  auto wait = CallUIFunc<bool>(model::EventParam<bool>{"x", "CallFunc", true, true});
  page_->WaitIdle();
  EXPECT_EQ(plain.Code, 200);
  EXPECT_EQ(wait.Code, 200);
  EXPECT_TRUE(wait.Data);
  EXPECT_EQ(calls, 3);  // two calls and one listener
  EXPECT_EQ(log("Info"), "");
}

TEST(MaskPasswords, EveryPasswordKeyAtAnyDepth) {
  Json in = {{"password", "1"},
             {"a", {{"PassWord", "2"}, {"list", Json::array({{{"password", 3}}, "password"})}}},
             {"passwords", "kept"}};
  Json out = MaskPasswords(in);
  EXPECT_EQ(out["password"], "******");
  EXPECT_EQ(out["a"]["PassWord"], "******");
  EXPECT_EQ(out["a"]["list"][0]["password"], "******");
  EXPECT_EQ(out["a"]["list"][1], "password");
  EXPECT_EQ(out["passwords"], "kept");
  EXPECT_EQ(in["password"], "1");
}

}  // namespace
}  // namespace zavropos::gfunc
