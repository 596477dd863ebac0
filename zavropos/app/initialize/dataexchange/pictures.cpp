// Applying the back office's item-picture changes.
#include "zavropos/app/initialize/dataexchange/pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/download.h"

namespace zavropos::dataexchange {
namespace {

// Turns rows of t_sys_cm_datapic into file changes under ItemImage. DownLoadItemPic reads the
// whole table and passes the rows on only when the read succeeds. ApplyPictureChanges then works
// through them in order, so a later row for the same file acts on what an earlier one left.
// Fetching, removal and LocalPicturePath all take the file name from pictureName, which keeps them
// on the same file.
bool startsWithFold(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The file name of the row's picture in ItemImage, "" when it cannot be one.
std::string pictureName(const model::TSysCmDatapic& row) {
  if (!SafeZipName(row.Key1)) return "";
  const std::string& pic = row.ItemPicture;
  size_t dot = pic.rfind('.');
  if (dot == std::string::npos) return row.Key1;
  // Key1 "1001" with ItemPicture "~/img/a.jpg" gives "1001.jpg"; the picture's own base name is
  // dropped.
  std::string ext = pic.substr(dot + 1);
  if (!ext.empty() && !SafeZipName(ext)) return "";
  return row.Key1 + "." + ext;
}

}  // namespace

std::string LocalPicturePath(const model::TSysCmDatapic& row) {
  std::string name = pictureName(row);
  return name.empty() ? "" : gvar::AppDir() + "ItemImage/" + name;
}

void ApplyPictureChanges(const std::vector<model::TSysCmDatapic>& rows) {
  for (const auto& row : rows) {
    std::string name = pictureName(row);
    if (name.empty()) continue;
    const std::string folder = gvar::AppDir() + "ItemImage/";
    if (row.ChangeType == "D") {
      struct stat st {};
      const std::string path = folder + name;
      // lstat looks at the entry itself, so a symbolic link or a folder of that name is not a
      // regular file and stays.
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    } else if (row.ChangeType == "I") {
      std::string url = row.ItemPicture;
      if (size_t at = url.find("~/"); at != std::string::npos) {
        url.replace(at, 2, gvar::CurServiceUrl.Get());
      }
      // Tested after the replacement, so a service address without a scheme also skips the row.
      // The prefixes must be lower case, because only the text is lowered.
      if (!startsWithFold(url, "http://") && !startsWithFold(url, "https://")) continue;
      (void)http::DownloadFile(url, folder, name);
    }
  }
}

void DownLoadItemPic() {
  std::vector<model::TSysCmDatapic> rows;
  if (auto itemDb = db::ItemDb()) {
    auto got = itemDb->Select<model::TSysCmDatapic>("select * from t_sys_cm_datapic");
    if (!got.ok()) {
      logger::Error("读取商品图片数据错误%s", got.status());
      return;
    }
    rows = std::move(*got);
  } else {
    logger::Error("读取商品图片数据错误%s", "item.db未打开");
    return;
  }
  ApplyPictureChanges(rows);
}

}  // namespace zavropos::dataexchange
