// The keys and steps whose work comes with later parts of the sale core or with other
// subsystems, as they stand until then. A key answers that its function is not provided yet. A
// step that item entry or the total runs passes where its work would not apply (the settings
// that call for it are off, the line is no combination, serial-number or stock-checked item) and
// refuses with the same notice where it would, so no line is sold unchecked. The combination
// look-up of the stock display is a plain read and is done here in full.
#include "zavropos/app/sale/later.h"

#include <mutex>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/barcode.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

ResultData notBuilt(const std::string& funcId) {
  return ResultData{400, NotBuilt(funcId), nullptr};
}

}  // namespace

// ---- Keys of later parts ----

ResultData SaleCommonImpl::FunKeyWRD() { return Queries->Forward("FunKeyWRD", nullptr); }
ResultData SaleCommonImpl::FunKeyJHWM() { return Queries->Forward("FunKeyJHWM", nullptr); }
ResultData SaleCommonImpl::ItemQuery(const std::string& code) { return Queries->ItemQuery(code); }

// ---- Touch panels, held bills, scale and AI lists ----

// ---- Member prices ----

void SaleCommonImpl::VipPriceShow(const SaleFlow& line, bool member) {
  BillPtr bill;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    bill = gvar::CurSaleData;
  }
  BillPtr after = iSaleGood->SetVipPrice(line, member, bill);
  bool plu = false;
  {
    std::lock_guard lock(gvar::BillLock);
    if (after && gvar::CurSaleData == bill) gvar::CurSaleData = after;
    plu = gvar::CurSaleData->PosState == "PLU";
  }
  if (plu && iSaleCommon->setTotalAmt().ok) iSaleCommon->refreshSaleData();
}


}  // namespace zavropos::sale
