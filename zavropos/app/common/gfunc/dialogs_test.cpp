// MsgBox, ShowMessage, ChangeProgrress and ApiFormat against the in-memory page.
#include "zavropos/app/common/gfunc/dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>
#include <vector>

#include "zavropos/app/common/gfunc/bridge_test_util.h"

namespace zavropos::gfunc {
namespace {

using ::testing::HasSubstr;
using testing_util::count;
using testing_util::Json;
using testing_util::PageTest;

using DialogTest = PageTest;

TEST_F(DialogTest, MsgBoxSendsTheButtonsAndReturnsThePressedKey) {
  struct Row {
    const char* buttons;
    const char* def;
    const char* pressed;
  };
  // The button sets the program uses, each answered with one of its keys.
  const Row rows[] = {
      {"OK", "OK", "OK"},
      {"Yes|No", "Yes", "No"},
      {"Yes|No", "No", "Yes"},
      {"OK|Cancel", "Cancel", "Cancel"},
      {"Yes|No|Cancel", "Yes", "Cancel"},
      {"Yes|No|SynchronizeNow", "SynchronizeNow", "SynchronizeNow"},
      {"OK|Panic", "OK", "OK"},
  };
  for (const auto& row : rows) {
    SetUp();
    std::string pressed = row.pressed;
    auto* page = page_.get();
    page_->On("CallCommonFunc", [page, pressed](const Json& args) {
      page->Answer(args[0]["CallBackName"],
                   Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", pressed}}}));
    });
    EXPECT_EQ(MsgBox("第一行\n第二行", row.buttons, row.def), row.pressed) << row.buttons;
    auto got = page_->Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "CallCommonFunc");
    const Json& msg = got[0].second[0];
    EXPECT_EQ(msg["FuncId"], "ShowDialog");
    EXPECT_EQ(msg["Data"],
              Json({{"Msg", "第一行\n第二行"}, {"Buttons", row.buttons}, {"Default", row.def}}));
    EXPECT_EQ(log("Error"), "");
    TearDown();
  }
}

TEST_F(DialogTest, MsgBoxReturnsNothingWhenTheDialogFails) {
  struct Row {
    const char* what;
    Json answer;
    const char* logged;
  };
  const std::vector<Row> rows = {
      {"cancelled", Json::array({{{"Code", 400}, {"Msg", "取消"}, {"Data", ""}}}),
       "发送弹框消息出错:取消"},
      {"not decodable", Json::array({"OK"}), "发送弹框消息出错:返回结果错误"},
      {"pages gone", Json(), "发送弹框消息出错:返回结果错误"},
  };
  for (const auto& row : rows) {
    SetUp();
    if (row.answer.is_null()) {
      auto* page = page_.get();
      std::thread leave([page] {
        page->WaitReceived(1);
        page->Leave();
      });
      EXPECT_EQ(MsgBox("确认?", "Yes|No", "Yes"), "") << row.what;
      leave.join();
    } else {
      answerAll("CallCommonFunc", row.answer);
      EXPECT_EQ(MsgBox("确认?", "Yes|No", "Yes"), "") << row.what;
    }
    page_->WaitIdle();
    EXPECT_EQ(count(log("Error"), row.logged), 1u) << row.what << "\n" << log("Error");
    TearDown();
  }

  // A refused call is reported the same way.
  SetUp();
  gvar::WindowContext = nullptr;
  EXPECT_EQ(MsgBox("x", "OK", "OK"), "");
  EXPECT_THAT(log("Error"), HasSubstr("发送弹框消息出错:返回结果错误"));
}

TEST_F(DialogTest, ShowMessageFormatsAndDoesNotWait) {
  ShowMessage("商品%s不存在!", "6901234");
  ShowMessage("%d件", 3);
  ShowMessage("");
  auto got = page_->WaitReceived(3);
  ASSERT_EQ(got.size(), 3u);
  const char* texts[] = {"商品6901234不存在!", "3件", ""};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].first, "CallCommonFunc");
    EXPECT_EQ(got[i].second[0],
              Json({{"FuncId", "ShowMsg"}, {"CallBackName", ""}, {"Data", texts[i]}}));
  }
  EXPECT_EQ(log("Error"), "");
}

TEST_F(DialogTest, ChangeProgrressDropsARecordNobodyListensToWithoutTheLock) {
  model::UpdateCallBackParam p;
  p.ExecCode = "1";
  std::promise<void> done;
  {
    std::lock_guard hold(DownloadProgressLock);
    // Held here: a call that took it would not come back.
    std::thread t([&] {
      ChangeProgrress(p);
      done.set_value();
    });
    done.get_future().wait();
    t.join();
  }
  p.CallerId = "AiDownload";
  ChangeProgrress(p);
  auto got = page_->WaitReceived(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second[0]["FuncId"], "DownloadFile");
  EXPECT_EQ(got[0].second[0]["Data"]["CallerId"], "AiDownload");
  EXPECT_EQ(got[0].second[0]["Data"]["ExecCode"], "1");
}

TEST_F(DialogTest, ChangeProgrressFromManyDownloadsSendsEachRecordWholeAndInOrder) {
  constexpr int kTasks = 8;
  constexpr int kRecords = 40;
  std::vector<std::thread> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.emplace_back([t] {
      for (int i = 0; i < kRecords; ++i) {
        model::UpdateCallBackParam p;
        p.FuncCode = "1";
        p.CallerId = "BalDownload";
        p.ExecCode = "3";
        p.Id = std::to_string(t);
        p.Name = "file" + std::to_string(t);
        p.Msg = p.Name + " " + std::to_string(i);
        p.Total = 100;
        p.Current = float(i);
        p.Unit = "K";
        ChangeProgrress(p);
      }
    });
  }
  for (auto& t : tasks) t.join();
  auto got = page_->WaitReceived(kTasks * kRecords);
  ASSERT_EQ(got.size(), size_t(kTasks * kRecords));
  std::map<std::string, int> next;
  for (const auto& [event, args] : got) {
    const Json& d = args[0]["Data"];
    ASSERT_EQ(d.size(), 12u);
    const std::string id = d["Id"];
    EXPECT_EQ(d["Name"], "file" + id);
    EXPECT_EQ(d["Msg"], "file" + id + " " + std::to_string(next[id]));
    EXPECT_EQ(d["Current"], next[id]);
    ++next[id];
  }
  for (int t = 0; t < kTasks; ++t) EXPECT_EQ(next[std::to_string(t)], kRecords);
}

TEST(ApiFormat, MessageMeansRefusalElseSuccessWithTheData) {
  struct Row {
    const char* what;
    model::ResultData got;
    int code;
    const char* msg;
    Json data;
  };
  model::MsgBoxParam rec{"m", "OK", "OK"};
  const std::vector<Row> rows = {
      {"message", ApiFormat("库存校验失败"), 400, "库存校验失败", Json::array()},
      {"message with data", ApiFormat(Json{{"a", 1}}, "x"), 400, "x", Json::array()},
      {"blanks are a message", ApiFormat(" "), 400, " ", Json::array()},
      {"no data", ApiFormat(""), 200, "success", Json::array()},
      {"null data", ApiFormat(Json(), ""), 200, "success", Json::array()},
      {"a record", ApiFormat(rec, ""), 200, "success",
       Json({{"Msg", "m"}, {"Buttons", "OK"}, {"Default", "OK"}})},
      {"an empty text is data", ApiFormat(std::string(), ""), 200, "success", Json("")},
      {"false is data", ApiFormat(false, ""), 200, "success", Json(false)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.got.Code, row.code) << row.what;
    EXPECT_EQ(row.got.Msg, row.msg) << row.what;
    EXPECT_EQ(row.got.Data, row.data) << row.what;
  }
  EXPECT_EQ(ApiFormat("").ToJson().dump(), R"({"code":200,"msg":"success","data":[]})");
}

}  // namespace
}  // namespace zavropos::gfunc
