// The fixed part of the process-wide state.
#include "zavropos/app/common/gvar/gvar.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/os/path.h"
#include "zavropos/app/common/utils/logger/logger.h"

#ifndef ZAVRO_DEFAULT_MERCHANT_ID
// A build may define this itself. The value must be a string literal, and the Globals test expects
// it to have eight characters.
#define ZAVRO_DEFAULT_MERCHANT_ID "10000001"
#endif

namespace zavropos::gvar {
namespace {

// The accessors below hand out references into the one instance of this, so a second InitGlobals
// changes what a reference already held reads. No lock guards it, which is why it has to be filled
// before other threads read it.
struct Fixed {
  std::string appDir, itemDb, saleDb, configJson, posJson, flowNo, randNo, dataBak, log, tax;
  std::string versionText;
  os::TimePoint start, historyStart;
  std::map<std::string, model::TPosFunc> funcs;
};
Fixed fixed;

// Each row is the id, then the name. The name becomes the map key and must be unique: emplace
// keeps the first row of a repeated name and silently drops the later one. Gaps in the ids, such
// as 01-16, do no harm.
constexpr const char* kPosFuncRows[][2] = {
    {"01-01", "销售帮助"},     {"01-02", "销售导航"},   {"01-03", "最小化"},
    {"01-04", "商品查询"},     {"01-05", "商品查询购买"}, {"01-06", "库存查询"},
    {"01-07", "收银对账"},     {"01-08", "打印切换"},   {"01-09", "设置"},
    {"01-10", "锁屏"},         {"01-11", "系统功能"},   {"01-12", "微订单"},
    {"01-13", "聚合外卖"},     {"01-14", "删除商品"},   {"01-15", "修改数量"},
    {"01-18", "商品改价"},     {"01-19", "商品折扣"},   {"01-20", "挂单"},
    {"01-21", "取单"},         {"01-22", "删除挂单"},   {"01-23", "赠送"},
    {"01-24", "营业员"},       {"01-25", "开钱箱"},     {"01-26", "网络切换"},
    {"01-27", "数据交换"},     {"01-28", "按单退货"},   {"01-29", "不按单退货"},
    {"01-30", "交易查询"},     {"01-31", "重打印"},     {"01-34", "修改收银员密码"},
    {"02-01", "结算帮助"},     {"02-02", "整单折扣"},   {"02-03", "整单议价"},
    {"02-04", "会员支付"},     {"02-05", "优惠券"},     {"02-06", "结算删除"},
    {"02-07", "整单取消"},     {"02-08", "支付宝"},     {"02-09", "澜岳Pay"},
    {"02-10", "微信"},         {"02-11", "其它付款"},   {"02-12", "其它扫码付"},
    {"02-13", "现金支付"},     {"04-01", "会员"},       {"04-02", "会员查询"},
    {"04-03", "修改会员密码"}, {"04-04", "取消会员"},   {"04-05", "会员充值"},
    {"04-06", "会员补打小票"}, {"04-07", "查询优惠券"},
};

std::string currentFolder() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) {
    // errno is read while the arguments are built, before the logger itself runs and could change
    // it.
    logger::Error("%s%+v", "获取当前目录出错",
                  logger::WithStack(logger::Status::Error(std::strerror(errno))));
    return "";
  }
  return buf;
}

}  // namespace

void InitGlobals(const std::string& workDir) {
  // Everything is built in a local and moved into place at the end, so an exception on the way
  // leaves the former paths and table whole.
  Fixed f;
  std::string dir = workDir.empty() ? currentFolder() : workDir;
  f.appDir = os::WithTrailingSeparator(dir);
  f.itemDb = f.appDir + "item.db";
  f.saleDb = f.appDir + "sale.db";
  f.configJson = f.appDir + "config.json";
  f.posJson = f.appDir + "pos.json";
  f.flowNo = f.appDir + "flowno.isf";
  f.randNo = f.appDir + "rdm.txt";
  f.dataBak = os::JoinPath(f.appDir, "databak/");
  f.log = os::JoinPath(f.appDir, "Log/");
  f.tax = os::JoinPath(f.appDir, "Tax/");
  std::string v = AppVersion;
  // The stamp needs at least eight characters, since substr throws when its start lies past the
  // end. "2024031802" is cut at 2, 4, 6 and 8 into 24.03.18.02.
  f.versionText = v.substr(2, 2) + "." + v.substr(4, 2) + "." + v.substr(6, 2) + "." + v.substr(8, 2);
  f.start = os::Now();
  f.historyStart = f.start - std::chrono::hours(720);
  for (const auto& row : kPosFuncRows) {
    model::TPosFunc func;
    func.FuncId = row[0];
    func.FuncName = row[1];
    f.funcs.emplace(row[1], func);
  }
  fixed = std::move(f);

  PosParams.Store(ParamTable{});
  SysParams.Store(ParamTable{});
  // Of the Shared values only this one and ProductName are reset. The others keep what they held
  // when a test calls InitGlobals again.
  CurMerchantId.Set(ZAVRO_DEFAULT_MERCHANT_ID);
  ProductName.Set("棠舟V");
}

const std::string& AppDir() { return fixed.appDir; }
const std::string& ItemDbPath() { return fixed.itemDb; }
const std::string& SaleDbPath() { return fixed.saleDb; }
const std::string& ConfigJsonPath() { return fixed.configJson; }
const std::string& PosJsonPath() { return fixed.posJson; }
const std::string& FlowNoFile() { return fixed.flowNo; }
const std::string& RandNoFile() { return fixed.randNo; }
const std::string& DataBakDir() { return fixed.dataBak; }
const std::string& LogDir() { return fixed.log; }
const std::string& TaxDir() { return fixed.tax; }
const std::string& AppVersionText() { return fixed.versionText; }
std::string ShortVersion(const std::string& version) {
  // Eight characters are the least that hold six after the first two: "12345678" gives "345678",
  // while "1234567" comes back whole.
  return version.size() >= 8 ? version.substr(2, 6) : version;
}
os::TimePoint StartTime() { return fixed.start; }
os::TimePoint HistoryStart() { return fixed.historyStart; }
const std::map<std::string, model::TPosFunc>& PosFuncTable() { return fixed.funcs; }

}  // namespace zavropos::gvar
