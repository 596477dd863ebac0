// Helpers shared by the sale core's parts.
#include "zavropos/app/sale/internal.h"

#include <cerrno>
#include <cstdlib>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/barcode.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/roles.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {

// Supplies the small steps that item entry and the other sale parts share: finishing a bill
// change, turning outcomes into answers, filling dialog payloads, and cleaning text for logs and
// numbers. Refresh stops at the first failing step, so later steps never work on totals that were
// not set. The bill is read under BillLock, while hot keys and settings come from their own shared
// holders at the moment of the call.
Outcome Refresh() {
  Outcome o = iSaleCommon->setTotalAmt();
  if (!o.ok) return o;
  o = iSaleCommon->refreshSaleData();
  if (!o.ok) return o;
  return iSaleCommon->sendSaleDataToPerDevice();
}

model::ResultData ToResult(const Outcome& o) {
  return model::ResultData{o.ok ? 200 : 400, o.msg, nullptr};
}

// The answer is a snapshot: the state may change as soon as the lock is released.
bool BillInPayment() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  return gvar::CurSaleData->PosState == "PAY";
}

Outcome DbFailure(const std::string& msg, const Status& st) {
  logger::Error("%s:%+v", msg, WithStack(st));
  return Outcome::Fail(msg);
}

std::string MaskCode(const std::string& code) {
  // Besides leaving short codes readable, this keeps size() - 4 below from wrapping around. An
  // 11-character "12345678901" becomes "1234****8901", and longer codes also give 12 characters,
  // so the length is not shown.
  if (code.size() < 11) return code;
  return code.substr(0, 4) + "****" + code.substr(code.size() - 4);
}

bool LooksLikePaymentOrMemberCode(const std::string& code) {
  // Must come before the length test, which would otherwise count an 18-character scale code as a
  // payment code.
  if (code.size() == 18 && IsScaleCode(code, gfunc::CurSaleParams.Load()->pos_plu_freshno))
    return false;
  return code.size() > 15 || (code.size() == 11 && code[0] == '1');
}

std::string HotKeyOf(std::string_view funcId) {
  // The first match wins, and a key listed without a hot key gives the same "" as a missing one.
  for (const auto& f : SaleFuncList.Get())
    if (f.FuncId == funcId) return f.HotKey;
  return "";
}

// Price, Amount and PosSaleNumPoint are not set here; the quantity dialog of item entry fills them
// in afterwards.
GoodsDetailResp DetailPayload(const model::SaleFlow& line, const std::string& source,
                              bool withCancelAndGift) {
  GoodsDetailResp r;
  r.ItemNo = line.ItemNo;
  r.ItemName = line.ItemName;
  r.Number = line.SaleQnty;
  // The line holds a fraction and the dialog a percentage: 0.85 is sent as 85.
  r.Discount = line.Discount * 100;
  r.SaleMan = line.SaleMan;
  r.UnitNo = ItemUnitNo(line.ItemNo);
  r.SaleManList = iSaleCommon->getLastSaleManList();
  r.NumberKey = HotKeyOf("num");
  r.PriceKey = HotKeyOf("prc");
  r.DiscountKey = HotKeyOf("dct");
  r.AmountKey = HotKeyOf("amt");
  r.SaleManKey = HotKeyOf("dou");
  if (withCancelAndGift) {
    r.CancelKey = HotKeyOf("can");
    r.GiveKey = HotKeyOf("giv");
  }
  r.Source = source;
  r.PosSaleAmtPoint = 0;
  return r;
}

std::string UrlEscape(std::string_view s) { return gfunc::PercentEncode(s); }

std::optional<float> NumberAnswer(std::string_view body) {
  std::string text = Trim(body);
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = Trim(text.substr(1, text.size() - 2));
  if (text.empty()) return std::nullopt;
  // strtod sets errno on overflow but never clears it, so an old error would reject a good number.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Text left over after the number, as in "12abc", refuses the whole answer.
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return static_cast<float>(v);
}

}  // namespace zavropos::sale
