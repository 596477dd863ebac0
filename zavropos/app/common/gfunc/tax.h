// E-invoice parameters: once per run, after the first login, a background task reads the
// branch's invoice merchant and the invoice flag of its payment ways from item.db, loads a
// Chinese TrueType font for the captions of receipt pictures, and removes e-invoice day folders
// older than 30 days.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/guarded.h"

namespace zavropos::gfunc {

// The pay way and invoice flag of one payment way of the branch.
struct InvoicePayWay {
  std::string PayWay;
  std::string Invoice;
};

// A font file that FreeType parsed: its bytes and the index of the face to use (the first face
// of a collection). Readers make their own faces from the bytes.
struct InvoiceFontData {
  std::string Name;  // "宋体", "黑体" or "仿宋"
  std::string Path;
  std::string Bytes;
  long FaceIndex = 0;
};

// The branch's invoice merchant ("" when none), its payment ways' flags and the caption font
// (nullptr when none could be loaded); written once by the load task.
inline gvar::Shared<std::string> InvoiceMchNo;
inline gvar::Shared<std::vector<InvoicePayWay>> InvoicePayWays;
inline gvar::Shared<std::shared_ptr<const InvoiceFontData>> InvoiceFont;

// The folders searched for the fonts simsun.ttc, simhei.ttf and simfang.ttf (in that order of
// fonts, each font in these folders in order). The default: the folder Fonts of the working
// folder, /usr/local/share/fonts and /usr/share/fonts/truetype.
std::vector<std::string> GetInvoiceFontDirs();
void SetInvoiceFontDirs(std::vector<std::string> dirs);

// On the first call of the run: logs "TAX 读取开票设置参数" and starts the load task; later calls
// do nothing. Returns at once.
void GetTAXParam();

// Tests: waits for the load task, and makes the next GetTAXParam start a load again.
void WaitTaxTaskForTest();
void ResetTaxForTest();

}  // namespace zavropos::gfunc
