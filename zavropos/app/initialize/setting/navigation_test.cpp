// The navigation around the settings: the right check, the help and side bar, the file dialog
// and the full-screen switch, against the fake page and its recorded window.
#include <filesystem>
#include <mutex>

#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/initialize/setting/setting_test_fixture.h"

namespace zavropos::setting {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Drives OpenSetting, OpenHelp, OpenFileDialog and Windowfullscreen against a page and window that
// record what reaches them. Rights tests store operators in the database, make one current with
// LogIn, and let Supervisor play the page's side of the question and authorisation dialogs. Dialog
// tests queue the paths the window will answer, then compare the returned list with the files
// under resource. The current operator and the full-screen flag live outside the fixture, so they
// are reset around the tests.
class NavigationTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    // Operator 0001 is stored with no right at all, and 9001 holds each one, so 9001 can act as
    // the supervisor.
    Operator("0001", "1234", std::string(30, '0'));
    Operator("9001", "8888", std::string(70, '1'));
  }
  void TearDown() override {
    // The current operator is global and would otherwise still be logged in for the next test.
    gvar::CurOperator.Set(nullptr);
    SettingTest::TearDown();
  }
  void Operator(const std::string& id, const std::string& pw, const std::string& grants) {
    model::TSysOperator o;
    o.OperId = id;
    o.OperName = "收银员" + id;
    o.OperPw = gfunc::Encrypt(pw);
    o.OperStatus = "正常";
    o.BranchNo = "0001";
    o.CashierFlag = "1";
    o.CashierGrant = grants;
    ASSERT_TRUE(db::ItemDb()->Upsert(o).ok());
  }
  // Changes just the operator in memory: the grants given here may differ from the stored row,
  // which for 0001 stays without rights. The password is encrypted because OpenSetting decrypts it
  // before its own check, except for product type "3".
  void LogIn(const std::string& id, const std::string& pw, const std::string& grants) {
    auto cur = std::make_shared<model::TSysOperator>();
    cur->OperId = id;
    cur->OperStatus = "正常";
    cur->OperPw = gfunc::Encrypt(pw);
    cur->CashierGrant = grants;
    gvar::CurOperator.Set(cur);
  }
  // The question box answers `button`; the authorisation dialog lets the supervisor in.
  void Supervisor(const std::string& button) {
    {
      std::lock_guard lock(buttonMu_);
      *button_ = button;
    }
    // The handler is installed once per test. Later calls just replace the text it reads, so the
    // answer can change from case to case.
    if (answering_) return;
    answering_ = true;
    auto* p = page_.get();
    // The handler keeps this and a bare page pointer, so both must live as long as a call can
    // still arrive.
    page_->On("CallCommonFunc", [this, p](const Json& got) {
      const Json& msg = got[0];
      std::string back = msg["CallBackName"];
      if (msg["FuncId"] == "ShowDialog") {
        std::string pressed;
        {
          // The text is copied out so that the lock is not held while the page answers.
          std::lock_guard lock(buttonMu_);
          pressed = *button_;
        }
        p->Answer(back, Json::array({{{"Code", 200}, {"Msg", "确定"}, {"Data", pressed}}}));
      } else if (msg["FuncId"] == "Grant") {
        // The real check runs for right 13 with the supervisor's password, so the dialog names
        // 9001 only if the stored operator truly passes; otherwise OperId is empty.
        auto check = gfunc::PosCheckGrantBase("9001", 13, "8888", gfunc::GrantMode::Password);
        p->Answer(back,
                  Json::array(
                      {{{"Code", 200},
                        {"Msg", "收银员授权成功"},
                        {"Data",
                         {{"OperId", check.Result == 1 ? "9001" : ""}, {"DialogResult", "OK"}}}}}));
      }
    });
  }
  // Guards the text behind button_, written by the test and read by the page's handler.
  std::mutex buttonMu_;
  std::shared_ptr<std::string> button_ = std::make_shared<std::string>();
  bool answering_ = false;

  // On POSIX a backslash is an ordinary character in a name, so "dir\b.jpg" becomes one file
  // inside picked. The stream is a temporary and closes at the end of its statement, so the bytes
  // are written before the path is returned.
  std::string File(const std::string& name, const std::string& bytes) {
    fs::create_directories(dir_ / "picked");
    auto path = dir_ / "picked" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

TEST_F(NavigationTest, TheSettingsOpenForTheRightAlone) {
  std::string without = std::string(12, '0') + "0" + std::string(17, '0');
  // Right 13 is counted from one, so its flag follows twelve zeros; with seventeen more the text
  // has 30 characters.
  std::string with = std::string(12, '0') + "1" + std::string(17, '0');
  // The refusal names the cashier 0001, not the supervisor 9001 who authorised.
  const std::string refusal = "[0001]没有[前台设置]操作权限!";
  struct Case {
    const char* name;
    std::string grants;
    std::string button;  // the cashier's answer to "authorise?"
    int code;
    std::string msg;
    bool sent;
  } cases[] = {
      {"held", with, "No", 200, "", true},
      {"supervisor authorised", without, "Yes", 400, refusal, false},
  };
  for (const auto& c : cases) {
    LogIn("0001", "1234", c.grants);
    Supervisor(c.button);
    // Messages pile up across the cases, so each case is measured from the count before it: one
    // more when the right is held, none after a refusal.
    const size_t before = Sent(0).size();
    auto r = OpenSetting();
    EXPECT_EQ(r.Code, c.code) << c.name;
    EXPECT_EQ(r.Msg, c.msg) << c.name;
    auto sent = Sent(before + (c.sent ? 1 : 0));
    EXPECT_EQ(sent.size(), before + (c.sent ? 1 : 0)) << c.name;
    if (c.sent) {
      EXPECT_EQ(sent.back(), "opensetting");
    }
  }
}

TEST_F(NavigationTest, ARefusedCashierWhoDoesNotAskGetsTheRefusal) {
  LogIn("0001", "1234", std::string(30, '0'));
  Supervisor("No");
  auto r = OpenSetting();
  EXPECT_EQ(r.Code, 400);
  // This text comes from PosCheckGrant, which refuses before OpenSetting builds its own message,
  // so the test asks just for some text.
  EXPECT_NE(r.Msg, "");
  EXPECT_TRUE(Sent(0).empty());
}

TEST_F(NavigationTest, HelpAndNavigationAreSentAndCounted) {
  // Names are matched by exact case. "help" is renamed to openhelp and counted, "navigation" keeps
  // its name and is counted, and "Help" passes through unchanged without a count.
  struct Case {
    std::string name, sent, counted;
  } cases[] = {
      {"help", "openhelp", "销售帮助"},
      {"navigation", "navigation", "销售导航"},
      {"Help", "Help", ""},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    // Emptied for each case, so a row found afterwards can only come from this call.
    ASSERT_TRUE(db::SaleDb()->Exec("delete from t_pos_func").ok());
    EXPECT_EQ(OpenHelp(c.name).Code, 200) << c.name;
    EXPECT_EQ(Sent(++n).back(), c.sent);
    auto names = db::SaleDb()->Query("select func_name from t_pos_func", {});
    ASSERT_TRUE(names.ok());
    if (c.counted.empty()) {
      EXPECT_TRUE(names->empty()) << c.name;
    } else {
      ASSERT_EQ(names->size(), 1u) << c.name;
      EXPECT_EQ(std::get<std::string>(names->at(0).at("func_name")), c.counted);
    }
  }
}

TEST_F(NavigationTest, ACancelledSingleFileDialogAnswersOneEmptyText) {
  // The single dialog's answer goes onto the list even when it is empty. The copy loop skips the
  // empty text and it comes back as [""], whereas an empty list would be answered as [].
  page_->window().QueueDialogAnswer({""});
  auto r = OpenFileDialog(false, {});
  ASSERT_EQ(r.Code, 200);
  EXPECT_EQ(r.Data, Json::array({""}));
}

TEST_F(NavigationTest, ChosenFilesAreCopiedIntoResourceUnderTheirOwnNames) {
  std::string a = File("a.png", "AAA");
  std::string weird = File("dir\\b.jpg", "BBB");
  // The second path is cut at its last backslash and lands as b.jpg. The third is no regular file,
  // so it is skipped and answered as it was given.
  page_->window().QueueDialogAnswer({a, weird, "/nowhere/c.png"});
  auto r = OpenFileDialog(true, {});
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(r.Data, Json::array({"\\resource\\a.png", "\\resource\\b.jpg", "/nowhere/c.png"}));
  EXPECT_EQ(ReadFile(dir_ / "resource" / "a.png"), "AAA");
  EXPECT_EQ(ReadFile(dir_ / "resource" / "b.jpg"), "BBB");
  // The folder's mode is set by chmod after it is created, so it is exactly 0755 whatever the
  // umask.
  EXPECT_EQ(fs::status(dir_ / "resource").permissions() & fs::perms::all, fs::perms(0755));

  // A file already in the folder is answered as it is, not copied onto itself.
  std::string inside = (dir_ / "resource" / "a.png").string();
  page_->window().QueueDialogAnswer({inside});
  r = OpenFileDialog(false, {});
  EXPECT_EQ(r.Data, Json::array({"\\resource\\a.png"}));
  EXPECT_EQ(ReadFile(dir_ / "resource" / "a.png"), "AAA");
}

TEST_F(NavigationTest, AFailedCopyKeepsTheOldFile) {
  fs::create_directories(dir_ / "resource");
  std::ofstream(dir_ / "resource" / "logo.png", std::ios::binary) << "OLD";
  // The copy's temporary name is taken by a folder, so the copy cannot be written.
  fs::create_directories(dir_ / "resource" / "logo.png.part" / "x");
  // The copy into logo.png.part fails before the rename is reached, so logo.png itself is not
  // touched.
  page_->window().QueueDialogAnswer({File("logo.png", "NEW")});
  auto r = OpenFileDialog(false, {});
  EXPECT_EQ(r.Code, 400);
  EXPECT_NE(r.Msg, "");
  EXPECT_EQ(ReadFile(dir_ / "resource" / "logo.png"), "OLD");
}

TEST_F(NavigationTest, ADialogFailureIsAnswered) {
  page_->window().QueueDialogFailure("no display");
  auto r = OpenFileDialog(false, {});
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "打开文件选择对话框出错,no display");
}

TEST_F(NavigationTest, FullScreenIsLeftThenEntered) {
  // The flag, not the window's real state, picks the branch, and it outlives a test. It has to
  // start as true for the first call to leave full screen.
  ResetFullScreenModeForTest();
  auto& w = page_->window();
  w.Fullscreen();
  // The window is moved to 0,0 only if a coordinate is above zero, so it must start away from the
  // corner.
  w.SetPosition(30, 40);
  Windowfullscreen();
  EXPECT_FALSE(w.IsFullscreen());
  EXPECT_EQ(w.GetPosition().x, 0);
  EXPECT_EQ(w.GetPosition().y, 0);
  Windowfullscreen();
  EXPECT_TRUE(w.IsFullscreen());
}

}  // namespace
}  // namespace zavropos::setting
