// The e-invoice load task: merchant, payment-way flags, caption font and the clean-up of old day
// folders.
#include "zavropos/app/common/gfunc/tax.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "platform/webshell/tasks.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> TaxLoadStarted{false};

std::mutex fontDirsMutex;
bool fontDirsSet = false;
std::vector<std::string> fontDirs;

webshell::Tasks& tasks() {
  static webshell::Tasks t;
  return t;
}

struct FontChoice {
  const char* file;
  const char* name;
};
constexpr FontChoice kFonts[] = {
    {"simsun.ttc", "宋体"}, {"simhei.ttf", "黑体"}, {"simfang.ttf", "仿宋"}};

Status errnoStatus(const std::string& what) {
  return Status::Error(what + ": " + std::strerror(errno));
}

// Whether FreeType reads the bytes as a TrueType (or OpenType) font; a collection gives its first.
Status parseFont(const std::string& bytes) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return Status::Error("FreeType could not start");
  FT_Face face = nullptr;
  FT_Error err = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                    static_cast<FT_Long>(bytes.size()), 0, &face);
  Status st;
  if (err != 0) {
    const char* text = FT_Error_String(err);
    st = Status::Error(std::string("freetype: ") + (text ? text : "invalid font data") + " (" +
                       std::to_string(err) + ")");
  } else if (!FT_IS_SFNT(face)) {
    st = Status::Error("freetype: not a TrueType font");
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return st;
}

void loadFont() {
  std::vector<std::string> dirs = GetInvoiceFontDirs();
  if (dirs.empty()) return;
  for (const auto& font : kFonts) {
    std::ifstream in;
    std::string path;
    Status openError;
    for (const auto& dir : dirs) {
      path = os::JoinPath(dir, font.file);
      in.open(path, std::ios::binary);
      if (in) break;
      openError = errnoStatus("open " + path);
      in.clear();
    }
    if (!in.is_open()) {
      logger::Error("TAX 打开[%s]字体文件出错:%+v", font.name, WithStack(openError));
      continue;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
      logger::Error("TAX 读取[%s]字体文件出错:%+v", font.name,
                    WithStack(errnoStatus("read " + path)));
      continue;
    }
    auto data = std::make_shared<InvoiceFontData>();
    data->Name = font.name;
    data->Path = path;
    data->Bytes = bytes.str();
    if (Status st = parseFont(data->Bytes); !st.ok()) {
      logger::Error("TAX 将[%s]字体数据转换成字体时出错:%+v", font.name, WithStack(st));
      continue;
    }
    InvoiceFont.Set(std::move(data));
    return;
  }
}

// Sub-folders of TaxDir named after a day (yyyyMMdd) whose 00:00:01 lies more than 720 hours back.
void removeOldDayFolders() {
  std::error_code ec;
  fs::path root(gvar::TaxDir());
  if (!fs::is_directory(root, ec)) return;
  const os::TimePoint now = os::Now();
  std::vector<fs::path> old;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    std::string name = it->path().filename().string();
    if (name.size() != 8) continue;
    std::string text =
        name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " 00:00:01";
    auto day = paramload::ReadDateTime(text);
    if (!day) continue;
    if (now - *day > std::chrono::hours(720)) old.push_back(it->path());
  }
  for (const auto& path : old) {
    std::error_code removeError;
    fs::remove_all(path, removeError);
  }
}

void loadTask() {
  const std::string branch = gvar::CurBranchNo.Get();
  auto itemDb = db::ItemDb();
  Result<db::Value> merchant = itemDb ? itemDb->QueryValue(
                                            "select a.merchant_no from t_fp_group_info a "
                                            "join t_fp_branch_group b on a.group_id = b.group_id "
                                            "where b.branch_no = ? limit 1",
                                            {branch})
                                      : Result<db::Value>(Status::Error("item.db is not open"));
  if (!merchant.ok()) {
    logger::Error("TAX 读取票通商户信息出错:%+v", WithStack(merchant.status()));
  } else if (std::string no = db::ValueText(*merchant); no.empty()) {
    InvoiceMchNo.Set("");
    logger::Info("%s", "TAX ShopId为空");
  } else {
    InvoiceMchNo.Set(no);
    auto rows = itemDb->Query("select pay_way, invoice from t_fp_payment_set where branch_no = ?",
                              {branch});
    if (!rows.ok()) {
      logger::Error("TAX 读取付款方式开票设置信息出错:%+v", WithStack(rows.status()));
    } else {
      std::vector<InvoicePayWay> ways;
      for (const auto& row : *rows) {
        InvoicePayWay way;
        if (auto it = row.find("pay_way"); it != row.end()) way.PayWay = db::ValueText(it->second);
        if (auto it = row.find("invoice"); it != row.end()) way.Invoice = db::ValueText(it->second);
        ways.push_back(std::move(way));
      }
      InvoicePayWays.Set(std::move(ways));
    }
    loadFont();
  }
  removeOldDayFolders();
}

}  // namespace

std::vector<std::string> GetInvoiceFontDirs() {
  std::lock_guard lock(fontDirsMutex);
  if (!fontDirsSet) {
    return {os::JoinPath(gvar::AppDir(), "Fonts"), "/usr/local/share/fonts",
            "/usr/share/fonts/truetype"};
  }
  return fontDirs;
}

void SetInvoiceFontDirs(std::vector<std::string> dirs) {
  std::lock_guard lock(fontDirsMutex);
  fontDirs = std::move(dirs);
  fontDirsSet = true;
}

void GetTAXParam() {
  if (TaxLoadStarted.exchange(true)) return;
  logger::Info("%s", "TAX 读取开票设置参数");
  tasks().Spawn([] { CatchPanic(3, loadTask); });
}

void WaitTaxTaskForTest() { tasks().WaitIdle(); }

void ResetTaxForTest() {
  tasks().WaitIdle();
  TaxLoadStarted = false;
  InvoiceMchNo.Set("");
  InvoicePayWays.Set({});
  InvoiceFont.Set(nullptr);
}

}  // namespace zavropos::gfunc
