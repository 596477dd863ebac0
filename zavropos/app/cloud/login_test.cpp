// The cloud flavour's login against the fake platform: the local check with the salted password,
// the re-verification that opens the platform session, the platform's login with the till's
// enrolment, and the refusals.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/bind.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/login/account.h"
#include "zavropos/app/initialize/login/attempts.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/login/session.h"

namespace zavropos::cloud {
namespace {

using login::LoginReq;

// The till these tests start from: fresh databases with one active and one disabled operator, a
// fake page, and a platform that answers the enrolment. It is enrolled, has a complete branch and
// is offline; each test changes only what its case is about.
class CloudLoginTest : public testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    // The databases must exist and be opened before addOperator, which writes through
    // db::ItemDb().
    ASSERT_TRUE(dataexchange::CreateItemDb(nullptr).ok());
    ASSERT_TRUE(dataexchange::CreateSaleDb().ok());
    db::SetItemDb(*db::OpenDB(gvar::ItemDbPath()));
    db::SetSaleDb(*db::OpenDB(gvar::SaleDbPath()));
    addOperator("1001", "张三", "secret-pw", "1");
    // An operator whose password is right but whose status bars the login.
    addOperator("1003", "王五", "pw3", "停用");
    page_ = std::make_unique<webshell::testing::FakePage>();
    gvar::WindowContext = page_.get();
    BindCloud();
    sale::Cloud.Set(std::make_unique<cloud::PlatformCloud>());
    pay::CloudCommit.Set(std::make_unique<cloud::PlatformCommit>());
    login::loginServices().EndProgram = [] {};
    // The login's download is the download's tests' subject: here it only records what it was
    // asked for and leaves item.db as it is.
    login::loginServices().CloudDownload = [this](int kind, bool wait) {
      // An empty answer means that nothing stands against the login. As no row is added to
      // item.db, a test that depends on downloaded operators sees them missing.
      downloads_.emplace_back(kind, wait);
      return std::string();
    };
    login::Attempts().Succeeded();
    login::CloudLoginType = 0;
    // A client id other than 0 makes the till an enrolled one; tests set it to 0 to get a new
    // till.
    gvar::CurClientId = 3;
    gvar::CurBranchName.Set("翠屿一店");
    gvar::CurBranchId = 11;
    gvar::IsOnline = false;
    platform_.Answer("system/clientinfo", R"({"Code":0,"Data":{"pos_id":"5"}})");
  }
  void TearDown() override {
    // Login tasks still running use the page, the databases and the platform, so they must end
    // before any of these is taken away. The global page pointer is cleared before the page it
    // points to is destroyed.
    login::WaitLoginTasksForTest();
    gvar::WindowContext = nullptr;
    page_.reset();
    login::loginServices() = login::LoginServices{};
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
    CloudTest::TearDown();
  }
  std::vector<std::pair<int, bool>> downloads_;  // the login's downloads: kind, waited for
  void addOperator(const std::string& id, const std::string& name, const std::string& pw,
                   const std::string& status) {
    // The stored form is the upper-case MD5 text of the password with "s" appended: for "pw3" the
    // text hashed is "pw3s". A row written in another form would not match at the local check.
    std::string stored = gfunc::Md5Utf8(pw + "s");
    for (auto& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_sys_operator (oper_id, oper_name, oper_pw, oper_status, "
                           "branch_no, cashier_flag) values (?, ?, ?, ?, '0001', '1')",
                           {id, name, stored, status})
                    .ok());
  }
  // Calls the login's handler directly, without a page request. `lockNo` carries the merchant
  // number; M42 is the till's own, and any other value starts a merchant change.
  model::ResultData logIn(const std::string& account, const std::string& password,
                          const std::string& lockNo = "M42") {
    LoginReq r;
    r.Account = account;
    r.Password = password;
    r.LockNo = lockNo;
    return login::loginCyImpl().loginProcess(r);
  }
  // A failed query gives -1, so it cannot be taken for "no such operator", which is 0.
  int64_t operators(const std::string& id) {
    auto n =
        db::ItemDb()->QueryValue("select count(*) from t_sys_operator where oper_id = ?", {id});
    return n.ok() ? std::get<int64_t>(*n) : -1;
  }
  std::unique_ptr<webshell::testing::FakePage> page_;
};

// Each row breaks one rule of the input; the third has six digits where four are asked for. None
// may reach the platform or touch the operator's row.
TEST_F(CloudLoginTest, TheInputIsCheckedBeforeAnything) {
  struct Row {
    const char* name;
    std::string account, password, lockNo, message;
  } rows[] = {
      {"no merchant", "1001", "secret-pw", "", "请输入商户号!"},
      {"no password", "1001", "", "M42", "请输入收银员密码!"},
      {"an account too long", "100001", "x", "M42", "请正确输入4位收银员编码!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    model::ResultData r = logIn(row.account, row.password, row.lockNo);
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.message);
  }
  EXPECT_TRUE(platform_.Opened().empty());
  EXPECT_EQ(operators("1001"), 1);
}

// Offline, the answer comes from item.db alone, so no platform call may be recorded even for the
// successful login.
TEST_F(CloudLoginTest, AnOfflineTillChecksTheSaltedPasswordLocally) {
  model::ResultData ok = logIn("1001", "secret-pw");
  EXPECT_EQ(ok.Code, 200) << ok.Msg;
  EXPECT_EQ(gvar::CurOperId.Get(), "1001");
  EXPECT_TRUE(platform_.Opened().empty());

  model::ResultData wrong = logIn("1001", "nope");
  EXPECT_EQ(wrong.Msg, "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。");
  // 1003 gives the right password, so this refusal can come only from the status, and its text
  // differs from that of a wrong password.
  EXPECT_EQ(logIn("1003", "pw3").Msg, "当前操作员已停用，不能登录");
}

// A missing name or id is looked up by branch number. The stored branch differs from the fixture's
// in both name and id, so the checks show that the pair is replaced together: with only the name
// missing, the id still goes from 11 to 12.
TEST_F(CloudLoginTest, ABranchKnownByItsNumberOnlyTakesItsNameAndIdFromItemDb) {
  ASSERT_TRUE(db::ItemDb()
                  ->Exec("insert into t_bd_branch_info (branch_no, branch_name, PkId) values "
                         "('0001', '翠屿二店', 12), ('0002', '别的店', 13)")
                  .ok());
  struct Row {
    const char* name;
    std::string branchName;
    int64_t branchId;
  } rows[] = {{"no name", "", 11}, {"no id", "翠屿一店", 0}, {"neither", "", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Set anew for each row, since the login before it has filled in both values.
    gvar::CurBranchName.Set(row.branchName);
    gvar::CurBranchId = row.branchId;
    // Offline: only a complete identity lets the till's own operators log in.
    model::ResultData ok = logIn("1001", "secret-pw");
    EXPECT_EQ(ok.Code, 200) << ok.Msg;
    EXPECT_EQ(gvar::CurBranchName.Get(), "翠屿二店");
    EXPECT_EQ(gvar::CurBranchId.load(), 12);
    // The name found is also written to config.json, not just held in memory.
    EXPECT_EQ(configJson()["branchname"], "翠屿二店");
  }
  EXPECT_TRUE(platform_.Opened().empty());

  // A branch item.db does not hold leaves the identity incomplete: the platform is asked.
  ASSERT_TRUE(db::ItemDb()->Exec("delete from t_bd_branch_info").ok());
  // The loop left id 12 behind; at 0 and with the table empty the identity cannot be completed
  // locally. The till goes online because the platform now has to supply the id.
  gvar::CurBranchId = 0;
  gvar::IsOnline = true;
  ASSERT_EQ(logIn("1001", "secret-pw").Code, 200);
  EXPECT_EQ(platform_.OpenedOf("login").size(), 1u);
  EXPECT_EQ(gvar::CurBranchId.load(), 11) << "the login reply's BranchId";
}

// The local check answers the cashier first; the platform session is opened by a task of its own,
// so the test waits for that task before it looks at the session.
TEST_F(CloudLoginTest, AnOnlineLocalLoginOpensThePlatformSessionBehindIt) {
  gvar::IsOnline = true;
  model::ResultData ok = logIn("1001", "secret-pw");
  EXPECT_EQ(ok.Code, 200) << ok.Msg;
  login::WaitLoginTasksForTest();
  auto logins = platform_.OpenedOf("login");
  // Asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].operatorCode, "1001");
  EXPECT_FALSE(SessionSnapshot().AppToken.empty());
  EXPECT_EQ(SessionSnapshot().OperatorCode, "1001");
  EXPECT_TRUE(sale::Cloud->Session().has_value());
}

// The platform holds another password for 1001 than item.db does. The local check therefore still
// succeeds with 200, and only the verification behind it finds the operator refused, removes the
// row and sends the page back to the login.
TEST_F(CloudLoginTest, AnOperatorThePlatformNoLongerAcceptsLosesTheRowAndReturnsToTheLogin) {
  gvar::IsOnline = true;
  platform_.AddOperator("1001", "changed-at-the-office");
  auto* page = page_.get();
  page_->On("CallCommonFunc", [page](const Json& args) {
    // The same function name carries other messages too; only a dialog is answered, through the
    // callback named in its own arguments.
    if (args[0]["FuncId"] != "ShowDialog") return;
    page->Answer(args[0]["CallBackName"].get<std::string>(),
                 Json::array({{{"Code", 200}, {"Msg", ""}, {"Data", "OK"}}}));
  });
  ASSERT_EQ(logIn("1001", "secret-pw").Code, 200);
  // The row is removed by the background task, so counting before it ends could still find the
  // operator.
  login::WaitLoginTasksForTest();
  EXPECT_EQ(operators("1001"), 0);
  // The page thread records what the program sent after the task that sent it has ended.
  auto reLoginSent = [&] {
    for (const auto& [name, args] : page_->Received())
      if (name == "CallCommonFunc" && args[0]["FuncId"] == "ReLogin") return true;
    return false;
  };
  // Polls every 10 ms for at most 500 rounds, about five seconds, and stops as soon as the message
  // is there.
  for (int i = 0; i < 500 && !reLoginSent(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(reLoginSent());
}

// Client id 0 sends the login to the platform although item.db knows the operator. The enrolment
// is asked for once, and the id it brings is kept both in memory and in config.json.
TEST_F(CloudLoginTest, ANewTillLogsInAtThePlatformAndIsEnrolled) {
  gvar::IsOnline = true;
  gvar::CurClientId = 0;
  model::ResultData r = logIn("1001", "secret-pw");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(platform_.OpenedOf("system/clientinfo").size(), 1u);
  EXPECT_EQ(gvar::CurClientId.load(), 3);
  EXPECT_EQ(configJson()["posclientid"], 3);
  // Enrolled at this login: its download was the mandatory one, waited for.
  ASSERT_FALSE(downloads_.empty());
  // Kind 2 with waiting is what an enrolling login asks for; the last entry is read because it
  // belongs to the login just made.
  EXPECT_EQ(downloads_.back().first, 2);
  EXPECT_TRUE(downloads_.back().second);

  // An operator the platform refuses is refused with the hint, the platform's own words mapped.
  gvar::CurClientId = 0;
  // With the id back at 0 this login takes the platform's road again, so the refusal is the
  // platform's and not the local check's, though the cashier reads the same text.
  model::ResultData wrong = logIn("1001", "bad");
  EXPECT_EQ(wrong.Msg, "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。");
}

// 1009 exists on the platform but not in item.db. The recorded download brings no rows, so the
// operator is still missing after it and the login is refused, although the platform accepted the
// password.
TEST_F(CloudLoginTest, AnOperatorOnlyThePlatformKnowsWaitsForTheDownload) {
  gvar::IsOnline = true;
  platform_.AddOperator("1009", "far");
  model::ResultData r = logIn("1009", "far");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "必要的基础数据未更新完成,请重新登录!");
}

// A locked screen guards two ways out: leaving the program, refused with code 300, and unlocking,
// which needs the locking operator and the right password.
TEST_F(CloudLoginTest, OnlyTheOperatorWhoLockedUnlocksAndNobodyLeavesWhileLocked) {
  ASSERT_EQ(logIn("1001", "secret-pw").Code, 200);
  login::LockedOperId.Set("1001");
  login::SetLockMode(true);
  auto* page = page_.get();
  // Dialogs are answered with OK, so if the exit is refused it is because of the lock and not
  // because the cashier declined.
  page_->On("CallCommonFunc", [page](const Json& args) {
    if (args[0]["FuncId"] != "ShowDialog") return;
    page->Answer(args[0]["CallBackName"].get<std::string>(),
                 Json::array({{{"Code", 200}, {"Msg", ""}, {"Data", "OK"}}}));
  });
  bool ended = false;
  // The flag proves that the program's end was not reached; the return code alone would not show
  // it.
  login::loginServices().EndProgram = [&ended] { ended = true; };
  EXPECT_EQ(login::loginCyImpl().exitApp().Code, 300);
  EXPECT_FALSE(ended);

  // The first row gives 1001's password under another number, so the refusal rests on the
  // operator. The second gives a single space, which counts as no password.
  login::lockLoginCyImpl lock;
  struct Row {
    const char* name;
    std::string account, password, message;
  } rows[] = {
      {"another operator", "1002", "secret-pw", login::kNotLockedOperatorText},
      {"no password", "1001", " ", "请输入收银员密码!"},
      {"a wrong password", "1001", "nope",
       "密码输入错误！<br>注意：请输入收银员密码，不是后台登录密码。"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    login::LockLoginReq r{row.account, row.password, 0};
    model::ResultData refused = lock.lockLoginProcess(r);
    EXPECT_EQ(refused.Code, 400);
    EXPECT_EQ(refused.Msg, row.message);
    // Checked after every try, since a refusal must also leave the lock in place.
    EXPECT_TRUE(login::IsScreenLocked());
  }
  // The tries refused above are closed off first, so that they have no bearing on the unlock with
  // the right password.
  login::Attempts().Succeeded();
  EXPECT_EQ(lock.lockLoginProcess({"1001", "secret-pw", 0}).Code, 200);
  EXPECT_FALSE(login::IsScreenLocked());
}

// A till of merchant M42 that meets a platform serving M77. The table `kept` in sale.db stands for
// data of the old merchant: its row count tells whether the database was emptied, and a backup
// must still hold the row.
class MerchantChangeTest : public CloudLoginTest {
 protected:
  void SetUp() override {
    // The base set-up leaves the till offline, so it has to run before the till is put online.
    CloudLoginTest::SetUp();
    gvar::IsOnline = true;
    platform_.SetMerchant("M77");
    ASSERT_TRUE(db::SaleDb()->Exec("create table kept (v text)").ok());
    ASSERT_TRUE(db::SaleDb()->Exec("insert into kept values ('unsent bill')").ok());
    // The merchant change's question is answered with key_.
    page_->On("CallCommonFunc", [this](const Json& args) {
      if (args[0]["FuncId"] != "ShowDialog") return;
      page_->Answer(args[0]["CallBackName"].get<std::string>(),
                    Json::array({{{"Code", 200}, {"Msg", ""}, {"Data", key_.Get()}}}));
    });
  }
  void answerDialogs(const std::string& key) { key_.Set(key); }
  // A key of config.json, whatever the letter case it was written in.
  Json configValue(const std::string& key) {
    // `key` must be given in lower case, since only the stored names are lowered: "merchantid"
    // finds "MerchantId". An absent key gives JSON null, which equals none of the values the tests
    // expect.
    Json all = configJson();
    for (auto& [k, v] : all.items()) {
      std::string lower = k;
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == key) return v;
    }
    return nullptr;
  }
  // Set by the test and read by the page's handler, hence the shared holder. The default "No"
  // declines a merchant change unless a test says otherwise.
  gvar::Shared<std::string> key_{std::string("No")};
  // As with operators(), -1 marks a failed query and keeps it apart from an emptied table.
  int64_t saleRows() {
    auto n = db::SaleDb()->QueryValue("select count(*) from kept");
    return n.ok() ? std::get<int64_t>(*n) : -1;
  }
  // No folder means no backups, not an error. Sorting makes the order dependable: names starting
  // with "item_" come before those starting with "sale_".
  std::vector<std::filesystem::path> backups() {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::exists(dir_ / "dbbak")) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "dbbak")) out.push_back(e);
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Until the cashier agrees and the new platform accepts the password, the till must stay whole:
// rows, merchant, client id and config.json are all checked, and no backup may have been made.
TEST_F(MerchantChangeTest, NoOrWrongCredentialsForTheNewMerchantChangeNothing) {
  struct Row {
    const char* name;
    std::string key, password, message;
    size_t platformLogins;
  } rows[] = {
      {"the cashier says no", "No", "secret-pw", "", 0},
      {"the new merchant's platform refuses the password", "Yes", "nope",
       "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。", 1},
  };
  size_t logins = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    answerDialogs(row.key);
    model::ResultData r = logIn("1001", row.password, "M77");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, row.message);
    // The platform's record grows over the whole test, so the expected count is a running sum: 0
    // after the first row, 0 + 1 = 1 after the second.
    logins += row.platformLogins;
    EXPECT_EQ(platform_.OpenedOf("login").size(), logins);
    EXPECT_EQ(operators("1001"), 1);
    EXPECT_EQ(saleRows(), 1);
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(gvar::CurMerchantId.Get(), "M42");
    EXPECT_EQ(configValue("merchantid"), "M42");
    EXPECT_EQ(gvar::CurClientId.load(), 3);
  }
}

// The change itself succeeds, yet the login ends with a refusal: item.db has been emptied and the
// recorded download puts no operator back. The checks then follow the change through the emptied
// databases, the backups and the new identity.
TEST_F(MerchantChangeTest, TheRightCredentialsBackUpAndEmptyBothDatabasesAndEnrolTheTillAgain) {
  answerDialogs("Yes");
  model::ResultData r = logIn("1001", "secret-pw", "M77");
  // Emptied, the till holds no operator until the new merchant's data is downloaded.
  EXPECT_EQ(r.Msg, "必要的基础数据未更新完成,请重新登录!");
  EXPECT_EQ(operators("1001"), 0);
  EXPECT_EQ(saleRows(), 0);
  auto saved = backups();
  // One file for each database; asserted because both are read by position below.
  ASSERT_EQ(saved.size(), 2u);
  // The folder is open to its owner alone, and each file below may be read and written by its
  // owner only, with no execute bit.
  EXPECT_EQ(std::filesystem::status(dir_ / "dbbak").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  for (const auto& file : saved) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // rfind with position 0 can match only at the start, so 0 means that the name begins with the
  // old merchant's prefix; what follows it is left open.
  EXPECT_EQ(saved[0].filename().string().rfind("item_M42_", 0), 0u) << saved[0];
  EXPECT_EQ(saved[1].filename().string().rfind("sale_M42_", 0), 0u) << saved[1];
  // The backups hold the old merchant's rows.
  auto old = db::OpenDB(saved[1].string());
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(std::get<int64_t>(*(*old)->QueryValue("select count(*) from kept")), 1);
  // The identity was cleared, then the till enrolled again under the new merchant.
  EXPECT_EQ(platform_.OpenedOf("system/clientinfo").size(), 1u);
  // Memory and config.json must agree on the new merchant; the till number "5" comes from the
  // enrolment answer set in the fixture.
  EXPECT_EQ(gvar::CurMerchantId.Get(), "M77");
  EXPECT_EQ(configValue("merchantid"), "M77");
  EXPECT_EQ(configValue("posid"), "5");
  EXPECT_EQ(configValue("posclientid"), 3);
  EXPECT_EQ(configValue("tenantname"), "翠屿测试商户");
}

// The item tables and their search indexes have to be emptied together: an index that kept the old
// merchant's entries would find items that are gone.
TEST_F(MerchantChangeTest, EmptyingItemDbLeavesItsSubstringIndexWholeAndInStep) {
  auto& item = *db::ItemDb();
  for (const std::string& sql :
       {model::CreateTableSql<model::TBdItemInfo>(), model::CreateTableSql<model::TBdItemBarcode>(),
        std::string("insert into t_bd_item_info (item_no, item_name) values ('A1', '旧商户货')"),
        std::string("insert into t_bd_item_barcode (item_no, item_barcode) values ('A1', "
                    "'2000001')")})
    ASSERT_TRUE(item.Exec(sql).ok()) << sql;
  // Created after the old merchant's rows are in, so there is something for the merchant change to
  // clear.
  ASSERT_TRUE(dataexchange::CreateItemSearch(item).ok());
  answerDialogs("Yes");
  (void)logIn("1001", "secret-pw", "M77");
  EXPECT_EQ(operators("1001"), 0);
  auto count = [&](const char* sql) {
    auto v = item.QueryValue(sql);
    return v.ok() ? std::get<int64_t>(*v) : -1;
  };
  EXPECT_EQ(count("select count(*) from t_bd_item_search"), 0);
  EXPECT_EQ(count("select count(*) from t_bd_item_barcode_search"), 0);
  // Written as an insert into the column named after the table, this is a command to SQLite's
  // full-text index: it stores no row and fails when the index is damaged. A count of 0 alone
  // would not reveal that.
  for (const char* check :
       {"insert into t_bd_item_search (t_bd_item_search) values ('integrity-check')",
        "insert into t_bd_item_barcode_search (t_bd_item_barcode_search) values "
        "('integrity-check')"})
    EXPECT_TRUE(item.Exec(check).ok()) << check;
  // The new merchant's items are indexed as they arrive, once the index follows its log.
  ASSERT_TRUE(
      item.Exec("insert into t_bd_item_info (item_no, item_name) values ('B1', '新商户货')").ok());
  // The insert above does not by itself make the item findable; the index has to be refreshed
  // before the match is tried.
  ASSERT_TRUE(dataexchange::RefreshItemSearch(item).ok());
  // The phrase is the first three characters of the new item's name, so the match shows that part
  // of a name is enough. The old item's name does not contain it.
  EXPECT_EQ(
      count("select count(*) from t_bd_item_search where t_bd_item_search match '\"新商户\"'"), 1);
}

// The trigger aborts every delete on `kept`, so sale.db cannot be emptied. The change must then
// fail as a whole: the operator in item.db, the merchant, the client id and the till number all
// stay as they were.
TEST_F(MerchantChangeTest, ASaleDbThatCannotBeEmptiedLeavesItemDbWhole) {
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("create trigger keep before delete on kept begin select "
                         "raise(abort, 'kept'); end")
                  .ok());
  answerDialogs("Yes");
  model::ResultData r = logIn("1001", "secret-pw", "M77");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "数据库清除出错");
  EXPECT_EQ(operators("1001"), 1);
  EXPECT_EQ(saleRows(), 1);
  EXPECT_EQ(gvar::CurMerchantId.Get(), "M42");
  EXPECT_EQ(configValue("merchantid"), "M42");
  EXPECT_EQ(gvar::CurClientId.load(), 3);
  EXPECT_EQ(gvar::CurPosNo.Get(), "5");
}

// The databases are taken away first, so that finding them set at the end proves the start-up
// opened them itself.
TEST_F(CloudLoginTest, TheStartUpReadsTheIdentityAndTheHandshakeAddressOfItsPlatform) {
  db::SetItemDb(nullptr);
  db::SetSaleDb(nullptr);
  auto local = config::LocalConfig();
  ASSERT_TRUE(local
                  ->SetAndWrite({{"CyTest", "1"},
                                 {"CyTestHost", "http://127.0.0.1:9/"},
                                 {"PosClientId", 7},
                                 {"TenantName", "翠屿测试商户"}})
                  .ok());
  auto [ok, message] = CyInitBaseData();
  // The start-up leaves tasks running behind it; they are waited for before the globals are read.
  WaitStartupTasksForTest();
  EXPECT_TRUE(ok) << message;
  EXPECT_EQ(gvar::CurServiceUrl.Get(), "http://127.0.0.1:9/platform/api/clientsystem/shakehands");
  EXPECT_EQ(gvar::CurClientId.load(), 7);
  EXPECT_EQ(gvar::CurPosStore.Get(), "0001");
  EXPECT_EQ(gvar::CurTenantName.Get(), "翠屿测试商户");
  EXPECT_NE(db::ItemDb(), nullptr);
  EXPECT_NE(db::SaleDb(), nullptr);
  // Without the host the start goes on (the till can sell offline) and the log names the setting.
  ASSERT_TRUE(local->SetAndWrite({{"CyTestHost", ""}}).ok());
  // Runs the start-up a second time in the same process, so the service address has to be replaced
  // and not left over from the first run.
  std::tie(ok, message) = CyInitBaseData();
  WaitStartupTasksForTest();
  EXPECT_TRUE(ok) << message;
  EXPECT_EQ(gvar::CurServiceUrl.Get(), "");
  EXPECT_NE(logText().find("未设置云平台地址,请在config.json中设置CyTestHost!"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::cloud
