// Test fixture of the shared services that read item.db and sale.db: the scratch working folder of
// ServicesTest with real database files made by the program's own creation and upgrade, installed
// as the run's ItemDb and SaleDb, and a fake page as the window context.
#pragma once

#include <memory>
#include <string>

#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/common/gfunc/services_test_fixture.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace zavropos::gfunc {

class ServicesDbTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    OpenDatabases();
    page_ = std::make_unique<webshell::testing::FakePage>();
    gvar::WindowContext = page_.get();
    gvar::CurPosType.Set("R");
  }

  void TearDown() override {
    gvar::WindowContext = nullptr;
    page_.reset();
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
    ServicesTest::TearDown();
  }

  // Creates item.db and sale.db in the working folder when missing and opens them (again: a
  // restart) as the run's handles.
  void OpenDatabases() {
    dataexchange::RunInitDb();
    auto item = db::OpenDB(gvar::ItemDbPath());
    auto sale = db::OpenDB(gvar::SaleDbPath());
    ASSERT_TRUE(item.ok()) << item.status().message();
    ASSERT_TRUE(sale.ok()) << sale.status().message();
    db::SetItemDb(*item);
    db::SetSaleDb(*sale);
  }

  // The page answers every later call of the function id on "CallCommonFunc" with the code, the
  // message and the data.
  void AnswerCommon(const std::string& funcId, int code, const std::string& msg,
                    webshell::Json data) {
    auto* p = page_.get();
    page_->On("CallCommonFunc", [p, funcId, code, msg, data](const webshell::Json& got) {
      if (got[0]["FuncId"] != funcId) return;
      p->Answer(got[0]["CallBackName"].get<std::string>(),
                webshell::Json::array({{{"Code", code}, {"Msg", msg}, {"Data", data}}}));
    });
  }

  // The calls of a function id the page received on "CallCommonFunc", in order.
  std::vector<webshell::Json> Calls(const std::string& funcId) const {
    std::vector<webshell::Json> out;
    for (const auto& [name, args] : page_->Received()) {
      if (name == "CallCommonFunc" && args[0]["FuncId"] == funcId) out.push_back(args[0]);
    }
    return out;
  }

  std::unique_ptr<webshell::testing::FakePage> page_;
};

}  // namespace zavropos::gfunc
