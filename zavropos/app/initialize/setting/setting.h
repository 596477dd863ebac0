// The settings pages' operations of the bound initialisation object: the till parameters and the
// member QR picture, the preset PLU keys, the device lists and device tests, and the navigation
// around the settings (the right check, the help and side bar, the file dialog, full screen).
// Every operation answers a ResultData; the entry point guards each bound method.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/webshell/host.h"
#include "platform/webshell/registry.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/t_sys_system.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::setting {

// ---- till parameters ---------------------------------------------------------------------------

// 200 with every row of PosParams (no fixed order).
model::ResultData LoadPosParam();
// The back office's defaults stored into PosParams (lower-cased ids), then LoadPosParam's answer.
// 400 "此功能不支持" in the cloud flavour; 400 with the failure's text when the request fails
// (nothing changes). pos.json and the settings change only on the next save.
model::ResultData DefaultPosParam();
// Stores the rows in PosParams (lower-cased ids) and rewrites the section "pos" of pos.json with
// every row. A failed write answers 400 with its text and reloads nothing. Otherwise the display
// program is told (bounded wait), the settings are reloaded with the training-date question, the
// QR picture is fetched when the first row switches double_module on while a shop id is set and no
// picture is named, StudyProDate is cleared when training is off; 200 with an empty message.
model::ResultData SavePosParam(const std::vector<model::TSysSystem>& rows);
// 200 with one row per id in order: the till parameter under exactly the id, else the system
// parameter under exactly the id, else an empty row.
model::ResultData GetPosParams(const std::vector<std::string>& ids);
// Fetches the member QR picture of the mall shop into resource/ and names it in qr_code (pos.json
// and PosParams, only once the picture is stored). 400 "已经下载过,请勿重复下载" when the named
// picture is there already (no request); 400 "下载二维码出错" for any mall or picture failure
// (qr_code unchanged); 200 "下载二维码成功". Blocks for the requests.
model::ResultData DownloadQr();
// The picture's file name: "1_" with config.json wxtest "1", else "0_", then the shop id made
// safe as a file name, then ".jpg".
std::string QrFileName(const std::string& shopId);

// ---- preset PLU keys ---------------------------------------------------------------------------

// 200 with the rows of t_sys_plukey of item_type "1" (sorted by item_sort), or 400; PluKeyList
// becomes the rows read (empty after a failure).
model::ResultData GetPLUKey();
// The complete new set of preset keys in the page's order: stored as type "1" (a best-seller row
// of the same item is taken over), the keys of PluKeyList missing from the set removed (their
// type-"1" rows only), all in one transaction. 200 "保存成功!" (then the sale screen's callback
// runs as a task and PluKeyList becomes the set) or 400 "保存失败!" with nothing changed.
model::ResultData SavePLUKey(std::vector<model::TSysPluKey> keys);
// One item by item_no or item_subno: 200 with {item_no, item_subno, item_name} (the item whose
// item_no is the text when two rows come back), 400 otherwise.
model::ResultData SearchItemInfo(const std::string& text);
// The sale screen's reload of its PLU buttons, started after each successful save.
void SetPluKeyCallback(std::function<void()> callback);

// ---- devices -----------------------------------------------------------------------------------

// 200 with {"PrinterList", "PortList", "GetWinPrinters", "Params"}.
model::ResultData LoadPrinterParam();
// 200 with {"PCList", "ScaleList", "PortList", "Params"}.
model::ResultData LoadScaleParam();
// 200 with {"DisplayerList", "CardRWList", "OSDList", "PortList", "Params"}.
model::ResultData LoadDeviceParam();
// A value shown on the settings page ("setting" of the test request).
struct TestSetting {
  std::string SysVarId;
  std::string SysVarValue;
};
// Reads one weight with the scale values being edited published as the print settings; shows
// "测试成功！输出： <weight>" or "测试失败". Always 200. The reading is bounded.
model::ResultData TestBalance(const std::vector<TestSetting>& setting);
// Opens the drawer with the drawer values being edited published as the print settings; shows
// "测试开钱箱失败" when it fails or does not answer in time. Always 200.
model::ResultData TestCashBox(const std::vector<TestSetting>& setting);
// Opens the bound drawer, waiting for it at most the device wait; the failure, also when no
// drawer is bound or it does not answer in time.
Status OpenDrawer();
// The longest a device call waits before it counts as failed (tests shorten it).
void SetDeviceWaitForTest(std::chrono::milliseconds wait);
// Tests: blocks until every device call and PLU-key callback started so far has ended and
// its thread is joined.
void WaitTasksForTest();

// ---- navigation --------------------------------------------------------------------------------

// Right 13 of the current operator (another operator's authorisation does not count): 200 once
// "opensetting" is sent to the pages, 400 with the refusal, or 400 with an empty message when the
// event could not be sent.
model::ResultData OpenSetting();
// "help" sends "openhelp" (counting 销售帮助), "navigation" sends "navigation" (counting 销售导航),
// any other name is sent as it is. 200, or 400 with an empty message when it could not be sent.
model::ResultData OpenHelp(const std::string& name);
// The window's file dialog (one file or several); each chosen file is copied into resource/ of
// the working folder under its own (safe) name and answered as "\resource\<name>". 200 with the
// list (one empty text when a single-file dialog was cancelled), 400 with the failure.
model::ResultData OpenFileDialog(bool multiple, const webshell::OpenDialogOptions& options);
// Leaves full screen (moving a window off the corner to 0,0 at 160 by 80) or enters it, in turn,
// starting with leaving.
void Windowfullscreen();
// Tests: the next Windowfullscreen leaves full screen again.
void ResetFullScreenModeForTest();

// The configuration neighbour of the sale core: the function-key lists, the pos.json writer,
// the help and settings keys and the PLU-key callback above.
std::unique_ptr<sale::IConfig> NewSaleConfig();

// Adds every method above to the embedded settings record of the initialisation object.
void BindSettingMethods(webshell::Methods& methods);

// The system's printers from CUPS, and the customer display program's link, which tells it to
// read its settings again.
std::unique_ptr<gvar::ISystemPrinters> NewSystemPrinters();
std::unique_ptr<gvar::IDisplayLink> NewDisplayLink();

}  // namespace zavropos::setting
