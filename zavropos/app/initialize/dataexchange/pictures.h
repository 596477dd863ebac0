// Item pictures that the back office lists in t_sys_cm_datapic: "I" rows fetch a picture into the
// working folder's ItemImage as the item number and the picture's extension, "D" rows remove that
// file. Nothing outside ItemImage is ever written or removed.
#pragma once

#include <string>
#include <vector>

#include "zavropos/app/common/model/oper_tables.h"

namespace zavropos::dataexchange {

// Applies every row of t_sys_cm_datapic (read through the process-wide item.db handle; a read
// error logs "读取商品图片数据错误%s" and applies nothing).
void DownLoadItemPic();

// Applies the rows in order: "I" fetches the picture ("~/" at the start of its path standing for
// the back office's address; only http and https addresses are fetched), "D" removes
// ItemImage/<item number>.<extension>; other change types, and rows whose item number or
// extension could name another folder, are passed over. Failures are not reported.
void ApplyPictureChanges(const std::vector<model::TSysCmDatapic>& rows);

// ItemImage/<item number>.<extension of the picture path> under the working folder ("" when the
// row cannot be stored safely); a path without "." gives the item number alone.
std::string LocalPicturePath(const model::TSysCmDatapic& row);

}  // namespace zavropos::dataexchange
