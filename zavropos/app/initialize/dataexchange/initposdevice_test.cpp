// The device catalogue seed.
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/dataexchange/initdb_test_util.h"

namespace zavropos::dataexchange {
namespace {

using model::TPosDevice;

// Reads the table through a connection of its own on each call, so a test sees what is stored and
// not what the seed built. A failed select is reported and gives an empty list.
std::vector<TPosDevice> catalogue() {
  auto db = db::OpenDB(gvar::ItemDbPath());
  EXPECT_TRUE(db.ok());
  auto rows = (*db)->Select<TPosDevice>("select * from t_pos_device order by param_type, sort_id");
  EXPECT_TRUE(rows.ok());
  return rows.ok() ? *rows : std::vector<TPosDevice>{};
}

// Both kind and id are compared, since one model name may occur under several kinds. The result
// points into rows, so the caller must keep the vector alive, and it is null when nothing matches.
const TPosDevice* find(const std::vector<TPosDevice>& rows, const std::string& kind,
                       const std::string& id) {
  for (const auto& r : rows) {
    if (r.ParamType == kind && r.SysVarId == id) return &r;
  }
  return nullptr;
}

class InitPosDeviceTest : public ::testing::Test {
 protected:
  // Each test starts from newly created tables, because initPosDevice fills t_pos_device but does
  // not create it.
  void SetUp() override {
    testing::FreshWorkDir("device");
    ASSERT_TRUE(CreateItemDb(nullptr).ok());
  }
};

TEST_F(InitPosDeviceTest, AFirstStartFillsTheCatalogueAndASecondAddsNothing) {
  initPosDevice();
  auto rows = catalogue();
  // 1 + 1 + 17 + 32 + 27 + 7 rows; the same sum is checked per kind below.
  ASSERT_EQ(rows.size(), 85u);
  std::map<std::string, int> perKind;
  for (const auto& r : rows) ++perKind[r.ParamType];
  // Comparing the whole map also catches a kind nobody expected, which looking up six counts would
  // not.
  EXPECT_EQ(perKind, (std::map<std::string, int>{{"port_type", 1},
                                                 {"baud_rate", 1},
                                                 {"printer_type", 17},
                                                 {"scale_type", 32},
                                                 {"pcscale_type", 27},
                                                 {"card_reader_type", 7}}));
  const TPosDevice* port = find(rows, "port_type", "port_type");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->SysVarName, "端口");
  EXPECT_EQ(port->SysVarValue,
            R"(["NONE","COM1","COM2","COM3","COM4","COM5","COM6","LPT1","LPT2","LPT3","LPT4"])");
  const TPosDevice* baud = find(rows, "baud_rate", "baud_rate");
  ASSERT_NE(baud, nullptr);
  EXPECT_EQ(baud->SysVarName, "波特率");
  EXPECT_EQ(
      baud->SysVarValue,
      R"(["1200","2400","4800","7200","9600","14400","19200","38400","43000","56000","57600","115200"])");
  const TPosDevice* tp = find(rows, "printer_type", "TP POS58热敏");
  ASSERT_NE(tp, nullptr);
  // "NONE" takes 0, so the first real model has 1.
  EXPECT_EQ(tp->SortId, 1);
  EXPECT_EQ(tp->SysVarName, "TP POS58热敏");
  // The full text is compared, which fixes the default port settings, the key order and the print
  // type that NewPrinter writes.
  EXPECT_EQ(
      tp->SysVarValue,
      R"({"Name":"TP POS58热敏","Port":"COM1","BaudRate":9600,"Parity":"n","DataBit":8,"StopBit":1,)"
      R"("PrintType":"热敏","IsHZ":false,"Init":"","Double":"","Cut":"","Buffer":255})");
  EXPECT_NE(find(rows, "printer_type", "思普瑞特SP-POS76II针打")
                ->SysVarValue.find(R"("PrintType":"针式")"),
            std::string::npos);
  // 37 is the number written beside the name in the seed; the two checks below expect the place in
  // the list, 31 of 32 scales and 6 of 7 readers, counted from 0.
  EXPECT_EQ(find(rows, "pcscale_type", "首衡TCS_150A_Y12X PC秤")->SortId, 37);
  EXPECT_EQ(find(rows, "scale_type", "托利多ISMART/FreshWay")->SortId, 31);
  EXPECT_EQ(find(rows, "card_reader_type", "德卡D3")->SortId, 6);
  // One model in three kinds, under three keys.
  for (const char* kind : {"printer_type", "scale_type", "pcscale_type"}) {
    EXPECT_NE(find(rows, kind, "寺冈RM-5800/RM-5801"), nullptr) << kind;
  }
  // Only printers carry a print type, and not the printer "NONE".
  EXPECT_NE(find(rows, "printer_type", "NONE")->SysVarValue.find(R"("PrintType":"")"),
            std::string::npos);
  for (const auto& r : rows) {
    if (r.ParamType == "scale_type" || r.ParamType == "pcscale_type" ||
        r.ParamType == "card_reader_type") {
      EXPECT_NE(r.SysVarValue.find(R"("PrintType":"",)"), std::string::npos) << r.SysVarId;
      // The value must name the row's own key, so for the reader "德卡D3" it contains
      // {"Name":"德卡D3".
      EXPECT_NE(r.SysVarValue.find(R"({"Name":")" + r.SysVarId + "\""), std::string::npos);
    }
  }

  // The second run finds each key present, so the count must stay at 85.
  initPosDevice();
  EXPECT_EQ(catalogue().size(), 85u);
}

// Changes one seeded row and adds one the seed does not know, then seeds again: neither may be
// overwritten or removed.
TEST_F(InitPosDeviceTest, RowsAlreadyPresentKeepWhatTheyHold) {
  initPosDevice();
  // The seed gives this printer sort id 4, so 99 surviving the second run shows that the whole row
  // was left alone, not just its value.
  ASSERT_TRUE(
      db::ExecNonQuey(
          "update t_pos_device set sys_var_value = ?, sort_id = 99 where sys_var_id = ? and "
          "param_type = 'printer_type'",
          {R"({"Port":"COM3"})", "EPSON TM88III"})
          .ok());
  ASSERT_TRUE(db::ExecNonQuey(
                  "insert into t_pos_device values ('自定义', 'printer_type', '自定义', '{}', 50)")
                  .ok());
  initPosDevice();
  auto rows = catalogue();
  // The 85 seeded rows and the custom printer.
  EXPECT_EQ(rows.size(), 86u);
  EXPECT_EQ(find(rows, "printer_type", "EPSON TM88III")->SysVarValue, R"({"Port":"COM3"})");
  EXPECT_EQ(find(rows, "printer_type", "EPSON TM88III")->SortId, 99);
  EXPECT_NE(find(rows, "printer_type", "自定义"), nullptr);
}

// Puts two withdrawn names under pcscale_type and one of them under scale_type as well; only the
// first two may go.
TEST_F(InitPosDeviceTest, WithdrawnPcScalesGoOnlyUnderTheirKind) {
  ASSERT_TRUE(
      db::ExecNonQuey(
          "insert into t_pos_device values ('顶尖TS4PC秤', 'pcscale_type', 'x', '{}', 40), "
          "('顶尖TS4PC秤', 'scale_type', 'x', '{}', 40), ('衡顶 1800A', 'pcscale_type', 'x', "
          "'{}', 41)")
          .ok());
  initPosDevice();
  auto rows = catalogue();
  EXPECT_EQ(find(rows, "pcscale_type", "顶尖TS4PC秤"), nullptr);
  EXPECT_EQ(find(rows, "pcscale_type", "衡顶 1800A"), nullptr);
  EXPECT_NE(find(rows, "scale_type", "顶尖TS4PC秤"), nullptr);
  // 85 seeded + 3 inserted - 2 deleted = 86.
  EXPECT_EQ(rows.size(), 86u);
}

// With the table dropped, both the save and the delete fail. Finding both messages shows that the
// first failure does not stop the second step.
TEST_F(InitPosDeviceTest, FailuresAreLoggedAndSwallowed) {
  ASSERT_TRUE(db::ExecNonQuey("drop table t_pos_device").ok());
  // The log may already hold text, so its length is noted and only what this call appends is
  // searched.
  size_t before = testing::LogText("Error").size();
  initPosDevice();
  std::string errors = testing::LogText("Error").substr(before);
  EXPECT_NE(errors.find("外设初始数据保存错误, no such table: t_pos_device"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("外设初始数据删除错误, no such table: t_pos_device"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::dataexchange
