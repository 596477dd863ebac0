// The device catalogue seed: the models and value lists the device settings offer.
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/t_printer_parameters.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace zavropos::dataexchange {

namespace {

using model::NewPrinter;
using model::NewScale;
using model::TPosDevice;

// Builds the single row of a kind that is a plain value list: the kind serves as both key and
// param type, and the values go in as the text of a JSON array.
TPosDevice valueList(std::string kind, std::string name, std::string values) {
  TPosDevice row;
  // Copied here because the next line moves kind away; swapping the two would leave the key with a
  // moved-from string.
  row.SysVarId = kind;
  row.ParamType = std::move(kind);
  row.SysVarName = std::move(name);
  row.SysVarValue = std::move(values);
  row.SortId = 0;
  return row;
}

// Collects the whole seed in memory, 85 rows: 2 value lists, 17 printers, 32 scales, 27 PC scales
// and 7 card readers. The test counts them per kind, so a model added or removed here changes its
// numbers too.
std::vector<TPosDevice> seedRows() {
  std::vector<TPosDevice> rows;
  rows.push_back(valueList(
      "port_type", "端口",
      R"(["NONE","COM1","COM2","COM3","COM4","COM5","COM6","LPT1","LPT2","LPT3","LPT4"])"));
  rows.push_back(valueList(
      "baud_rate", "波特率",
      R"(["1200","2400","4800","7200","9600","14400","19200","38400","43000","56000","57600","115200"])"));

  static const char* const thermal = "热敏";
  static const char* const dotMatrix = "针式";
  // Each pair is the model and its print type, which is empty for "NONE".
  const std::vector<std::pair<const char*, const char*>> printers = {
      {"NONE", ""},
      {"TP POS58热敏", thermal},
      {"TP pos58热敏-LM", thermal},
      {"EPSON TM300兼容针打", dotMatrix},
      {"EPSON TM88III", thermal},
      {"EPSON TM-U200", thermal},
      {"RP-POS58MS-P热敏并口", thermal},
      {"北洋BTP-2001CP热敏", thermal},
      {"北洋BTP-2002CP热敏", thermal},
      {"北洋BTP-R350", thermal},
      {"IBM 4614(SureOne)系列", thermal},
      {"思普瑞特SP-POS58热敏", thermal},
      {"思普瑞特SP-POS76II针打", dotMatrix},
      {"思普瑞特SP-POS58III热敏", thermal},
      {"托利多ISMART", thermal},
      {"寺冈RM-5800/RM-5801", thermal},
      {"AW TH-58", thermal},
  };
  // The place in the list becomes the sort id: "NONE" gets 0 and "EPSON TM88III" gets 4. A model
  // put in the middle shifts the ids of those after it, but only for rows inserted from then on,
  // since rows already stored keep theirs.
  for (size_t i = 0; i < printers.size(); ++i) {
    rows.push_back(
        NewPrinter(static_cast<int32_t>(i), "printer_type", printers[i].first, printers[i].second));
  }

  // Sorted by place as the printers are, so the last of the 32 gets 31.
  const std::vector<const char*> scales = {
      "NONE",
      "ACS-30-Ab大华计价秤",
      "DS-781 DIGI",
      "碧彩KH800",
      "碧彩XC100",
      "楚江红ACS-318",
      "大华ACS-15-Ab计价秤",
      "大华ACS-Aa-5a",
      "大华ACS-Ab-5a",
      "迪宝 CS1100",
      "迪宝 G100",
      "顶尖（DS1X）",
      "顶尖（OS2CX）",
      "顶尖（OS2X）",
      "顶尖（PS1X）",
      "顶尖（PS1XD）",
      "顶尖PBX系列OS2X",
      "建宇TCS-15系列",
      "凯士（PR_PLUS）",
      "凯士（PR_PLUS）（30kg）",
      "凯士T_76_80",
      "寺冈DS-788-DIGI",
      "寺冈RM-5800/RM-5801",
      "台衡JSC-AHW-15-D",
      "台衡L10PC秤",
      "台衡PC秤（型号TT-L10PC）",
      "太航ACS-15A-JJ",
      "太航ACS-40D-XB",
      "太航ACS-L/易衡PC秤",
      "托利多ACS-SY（VIVA）",
      "托利多FreshWay",
      "托利多ISMART/FreshWay",
  };
  for (size_t i = 0; i < scales.size(); ++i) {
    rows.push_back(NewScale(static_cast<int32_t>(i), "scale_type", scales[i]));
  }

  // These carry their sort ids explicitly, with gaps (6, 9 to 11, 14 and others are not used), so
  // the place in the list does not matter: the last entry stands at index 26 but has 37. Append
  // with a number of its own rather than renumbering.
  const std::vector<std::pair<int32_t, const char*>> pcScales = {
      {0, "NONE"},
      {1, "托利多ismartPC秤/FreshWay"},
      {2, "龙飞ACS-C2"},
      {3, "中科英泰PC秤"},
      {4, "寺冈RM-5800/RM-5801"},
      {5, "衡达-I5 PC秤"},
      {7, "耐克斯ADS-P"},
      {8, "耐克斯ADS-A"},
      {12, "易衡PC秤"},
      {13, "易衡EH150 PC秤"},
      {15, "石田电子收银秤i-ps"},
      {16, "台衡-TL-L15-PC-15PC秤"},
      {17, "建宇TCS-15PC秤（旧接口）"},
      {18, "建宇TCS-15系列PC秤"},
      {19, "容大PC秤"},
      {21, "容大AURORA S1"},
      {23, "中崎PC秤"},
      {24, "有安PC秤"},
      {26, "衡顶HD1800B PC秤"},
      {27, "壹佳一L1-LJ 地磅秤"},
      {28, "镨沃PC秤"},
      {31, "麟罗PC秤"},
      {32, "辉宏HR31、HR33系列PC秤"},
      {33, "松达W1600 PC秤"},
      {34, "松达W1900 PC秤"},
      {35, "朗科LP7516"},
      {37, "首衡TCS_150A_Y12X PC秤"},
  };
  for (const auto& [sort, name] : pcScales) rows.push_back(NewScale(sort, "pcscale_type", name));

  const std::vector<const char*> readers = {"NONE",      "明华RF-35LT", "明华澳汉", "天宝TBOX",
                                            "龙飞RF-01", "德卡D6",      "德卡D3"};
  for (size_t i = 0; i < readers.size(); ++i) {
    rows.push_back(NewScale(static_cast<int32_t>(i), "card_reader_type", readers[i]));
  }
  return rows;
}

// The condition on param_type keeps a scale of the same name under another kind. A name listed
// here must not also stand in pcScales, or each start would insert the row and delete it again.
constexpr const char* kWithdrawn =
    "delete from t_pos_device where param_type = 'pcscale_type' and sys_var_id in ('维拓PC秤15T',"
    "'顶尖TS4PC秤','顶尖TS6PC秤','顶尖TSX3','易衡EH150S PC秤','容大Y1','顶尖TSX4PC秤',"
    "'壹佳一C-P1 PC秤','海信C-S1 PC秤','海信618E PC秤','衡顶 1800A');";

}  // namespace

// Adds the seed rows the table lacks, then deletes the withdrawn PC scales. It can run at every
// start: a second run adds nothing, and edited rows keep their values. The table must exist
// already. Failures are only logged, so the caller learns nothing of them.
void initPosDevice() {
  std::vector<TPosDevice> rows = seedRows();
  auto opened = db::OpenDB(gvar::ItemDbPath());
  if (!opened.ok()) {
    logger::Error("打开数据库item.db错误!,%s %+v", gvar::ItemDbPath(), WithStack(opened.status()));
    return;
  }
  // A failed save does not end the function; the delete below is still tried and logs its own
  // error.
  Status saved = (*opened)->InsertMissing(std::span<const TPosDevice>(rows));
  if (!saved.ok()) logger::Error("外设初始数据保存错误, %+v", WithStack(saved));
  opened->reset();  // one connection at a time: the delete opens its own
  if (Status st = db::ExecNonQuey(kWithdrawn); !st.ok()) {
    logger::Error("外设初始数据删除错误, %+v", WithStack(st));
  }
}

}  // namespace zavropos::dataexchange
