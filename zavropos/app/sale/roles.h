// The sale core's own roles: interfaces with one stateless implementation each, held in
// process-wide role variables that NewSale fills. The key dispatcher reaches every handler
// through them, so a test can put a spy in place of a role.
//
// Operations that work on the current bill take BillLock only for their own reads and writes and
// release it before they call into the pages or another subsystem.
#pragma once

#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/gvar/role.h"
#include "zavropos/app/common/model/account_records.h"
#include "zavropos/app/common/model/bill_query_records.h"
#include "zavropos/app/common/model/print_records.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/ui_sale.h"
#include "zavropos/app/sale/batch_records.h"
#include "zavropos/app/sale/online_order_records.h"
#include "zavropos/app/sale/query_records.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

using model::ResultData;
using model::SaleData;
using model::SaleFlow;
using BillPtr = std::shared_ptr<SaleData>;

// Function keys, look-ups, the bill start and refresh, the line keys.
class ISaleCommon {
 public:
  virtual ~ISaleCommon() = default;

  // Bill lifecycle and totals.
  // Starts the next bill (with `advance` the next flow number); fails only on the flow counter,
  // the new bill being in place already.
  virtual Outcome restartSale(bool advance) = 0;
  // Recomputes TotalAmt, TotalPreAmt and TotalQty of the current bill. Never fails.
  virtual Outcome setTotalAmt() = 0;
  // Sends the bill to the sale screen ("RefreshSaleData") and to the customer display.
  virtual Outcome refreshSaleData() = 0;
  // Does nothing; the display gets the bill through refreshSaleData.
  virtual Outcome sendSaleDataToPerDevice() = 0;

  // Barcodes and item look-ups (item.db).
  // The parse of an entered code; a scale code's fields cut out and checked.
  virtual std::pair<Outcome, BarCodeResult> parseBarcode(const std::string& code) = 0;
  // Confirms a scale code against the item table, turning it back into an ordinary code when the
  // cut number is no scale item.
  virtual Outcome checkBarCodeResult(BarCodeResult& result) = 0;
  // The new line of the item behind the code; an empty ItemNo in an ok answer: not found.
  virtual std::pair<Outcome, SaleFlow> getSaleflowByItemNo(const std::string& branchNo,
                                                           const std::string& code) = 0;
  // Item numbers (and, by option, other columns) containing the code; at most `limit` > 0.
  virtual std::pair<Outcome, std::vector<std::string>> getItemNoLikeCode(
      const std::string& branchNo, const std::string& code, int limit) = 0;
  // Items whose mnemonic code contains the text (equals it, for the NoLike form).
  virtual std::pair<Outcome, std::vector<model::TBdItemInfo>> getItemByZJM(const std::string& text,
                                                                           int unused) = 0;
  virtual std::pair<Outcome, std::vector<model::TBdItemInfo>> getItemByZJMNoLike(
      const std::string& text, int unused) = 0;
  // Fails when the branch price table is empty or unreadable.
  virtual Outcome branchPriceExistsData(const std::string& branchNo) = 0;
  // The item row, empty when there is none or the read fails.
  virtual model::TBdItemInfo GetItemInfo(const std::string& itemNo) = 0;
  virtual ResultData FunKeyZJM() = 0;
  virtual ResultData FuncKeyZJM(const std::string& text) = 0;

  // Line prices.
  // A line amount by the bill-amount rule of the branch.
  virtual double saleMoneyHandel(double amount) = 0;
  virtual float GetCashierDiscountRate(const std::string& operId) = 0;
  virtual float GetCashierMaxDctAmt(const std::string& operId) = 0;

  // Line edits and line keys.
  // Opens the line-detail dialog for a copy of the selected line and applies its answer.
  virtual ResultData SaveGoodsDetail(const std::string& funcId, const SaleFlow& line,
                                     bool check) = 0;
  virtual ResultData FunKeyNum(const std::string& input) = 0;
  virtual ResultData FunKeyDCT() = 0;
  virtual ResultData FunKeyPRC() = 0;
  virtual ResultData FunKeyAmt() = 0;
  virtual ResultData funcKeyGIV() = 0;
  virtual ResultData FunKeyCAN() = 0;
  virtual ResultData FunKeyMin() = 0;
  // Recomputes the amounts of every line before the total (mode 0 or 1).
  virtual Outcome resetSaleFlowData(int mode) = 0;

  // The return key, the stock query, the batch key, and the weight of scale codes and of weighed
  // items entered by their number.
  virtual ResultData funcKeyRet() = 0;
  virtual ResultData StockQuery() = 0;
  virtual ResultData ItemBarCodeModify() = 0;
  virtual ResultData FunKeySaleMan() = 0;
  virtual ResultData funcKeyPwd() = 0;
  virtual ResultData FunKeyGDJ() = 0;
  virtual ResultData FunKeyLOK() = 0;
  virtual ResultData FunKeyJC() = 0;
  virtual ResultData FunKeyOPD() = 0;
  virtual ResultData CashAccount() = 0;
  virtual ResultData LockScreen() = 0;
  virtual ResultData FunKeyESC() = 0;
  virtual ResultData funcKeyNetChg() = 0;
  virtual ResultData FunKeySystem() = 0;
  virtual ResultData FunKeyStyleChg() = 0;
  virtual ResultData FunKeyWRD() = 0;
  virtual ResultData ItemQuery(const std::string& code) = 0;
  virtual ResultData FunKeyJHWM() = 0;
  virtual ResultData FunKeyDown() = 0;
  // Asks the page to close its other function screens; the page's code and message.
  virtual ResultData CloseOther() = 0;
  // The members of item.db whose card id is `cardId`; empty when none or the read failed.
  virtual std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string& cardId) = 0;
  // The progress of the key's exchange: each record goes to the pages, and the end of a transfer
  // also closes the progress view, tells "数据交换结束!" and reloads the classes and the keys.
  virtual void transDataCallBack(const Json& record) = 0;
  virtual void pluKeyDataChanged() = 0;
  virtual std::pair<Outcome, std::vector<model::TbdItemCls>> loadItemClsList() = 0;
  virtual std::pair<Outcome, Json> loadItemsByClsNo(const std::string& clsNo, int pageSize,
                                                    int page) = 0;
  virtual std::pair<Outcome, Json> getPluKeyData() = 0;
  // The quick-code search: items priced for the branch whose mnemonic code, number or
  // sub-number contains the text (every item for ""), a page of them and the count of all.
  virtual std::tuple<Outcome, std::vector<model::ItemBtn>, int> getItemsByRem(
      const std::string& text, int pageSize, int page) = 0;
  // Every preset key (the class and paging are not applied) and their count.
  virtual std::tuple<Outcome, std::vector<model::PluKeyBtn>, int> loadPluKeyData(
      const std::string& clsNo, int pageSize, int page) = 0;
  // Rows of t_sys_plukey; 0 when the read fails (logged).
  virtual int getPluKeyCount() = 0;
  virtual Outcome setSaleMan() = 0;
  virtual std::vector<SaleInfo> getLastSaleManList() = 0;
  // Membership's callback after it changed the member of the bill.
  virtual void VipPriceShow(const SaleFlow& line, bool member) = 0;
  virtual void SetBalance() = 0;
  // Sends the current weight to the page ("RefreshBalance").
  virtual Outcome refreshBalance() = 0;
  virtual void RefreshOrderNumbers() = 0;
  virtual std::vector<model::TBdItemInfo> getItemMeasueFlag12() = 0;
  // The kind-`kind` combination an item is part of; itself and 1 when none.
  virtual std::pair<Outcome, model::TBdItemCombsplit> getCombsplitInfo(const std::string& itemNo,
                                                                       const std::string& kind) = 0;
};

// Item entry, the total key and the payment callbacks.
class ISaleGood {
 public:
  virtual ~ISaleGood() = default;

  // Item entry of one code; 200 when a line was added or merged or a flow ended without one.
  virtual ResultData plu(const std::string& code) = 0;
  virtual Outcome checkSaleStatus(std::string& code) = 0;
  // False (after its own notice) when the line's sale flag forbids it on this bill.
  virtual bool checkItemSaleFlag(const SaleFlow& line) = 0;
  // The unknown-code notice and new-item offer: (item created, message).
  virtual std::pair<bool, std::string> itemNotExistTips(const std::string& code) = 0;
  // Merges equal lines when sum_item is on; always (true, "").
  virtual Outcome combineSaleFlow(const SaleFlow& line, const BarCodeResult& code) = 0;
  virtual Outcome appendToSaleList(const SaleFlow& line) = 0;
  virtual void resetSaleFlowId() = 0;
  // The per-line promotions of `line` on `bill`; the bill to use afterwards.
  virtual BillPtr execPromotion(const SaleFlow& line, BillPtr bill) = 0;
  virtual Outcome execPromotionTOT() = 0;
  virtual ResultData showOther() = 0;

  // The total key and the payment core's callbacks.
  virtual Outcome tot(const CallFuncParam& call) = 0;
  virtual Outcome exitPay(const std::string& mode) = 0;
  virtual Outcome cancelOrder() = 0;
  virtual Outcome payFinished(int n) = 0;
  virtual Outcome refreshSaleAmt() = 0;

  // Line prices and scale codes.
  virtual Outcome checkZeroSalePrice(SaleFlow& line) = 0;
  virtual Outcome checkLastVipPrice(SaleFlow& line, const std::string& cardId) = 0;
  virtual Outcome resetBarcodePrice(SaleFlow& line, const BarCodeResult& code) = 0;
  virtual Outcome checkFoodSale(SaleFlow& line) = 0;
  virtual Outcome checkFreshData(SaleFlow& line, BarCodeResult& code) = 0;
  virtual Outcome setWeightData(SaleFlow& line) = 0;

  // Steps of item entry and of the total: bundles, returns by bill, the salesperson, stock and
  // serial numbers.
  virtual Outcome AutoComb() = 0;
  virtual bool checkCombineSta(SaleFlow& line) = 0;
  virtual Outcome checkReturnBySheet(SaleFlow& line) = 0;
  virtual Outcome checkReturnNumber() = 0;
  virtual Outcome checkSaleMan(SaleFlow& line) = 0;
  virtual Outcome checkStockQty(SaleFlow& line) = 0;
  virtual Outcome checkItemSnNo(SaleFlow& line) = 0;
  // Member prices of one line (or, with an empty line, of the whole bill).
  virtual BillPtr SetVipPrice(const SaleFlow& line, bool member, BillPtr bill) = 0;
  virtual ResultData FunKeyCLE() = 0;
  virtual ResultData FunKeyAQP() = 0;
};

// The quantity check of the bound validator and its result.
struct CheckModifyParams {
  SaleFlow Line;     // the selected line as it was checked
  int RowIndex = 0;  // where it is on the bill
  double ModifyQtyFloat32 = 0;
  double CountSaleQty = 0;
  double OldSaleQty = 0;
  int DecimalPlaces = 0;
  int OperationType = 0;
};
struct CheckModifyResult {
  int Code = 400;
  std::string Msg;
  std::optional<CheckModifyParams> Data;
};

class ISaleDelete {
 public:
  virtual ~ISaleDelete() = default;
  // May the selected line be deleted now (shows its own refusal).
  virtual bool CheckDelete() = 0;
  // Deletes the selected line; true when deleted and refreshed without a message.
  virtual bool SelectDelete() = 0;
};

class ISaleGoodsModifyQty {
 public:
  virtual ~ISaleGoodsModifyQty() = default;
  virtual ResultData SaveGoodsModifyQty(const SaveDetailReq& req) = 0;
  virtual CheckModifyResult checkParams(const SaveDetailReq& req) = 0;
};

class ISaleGoodsDetail {
 public:
  virtual ~ISaleGoodsDetail() = default;
  virtual ResultData AddGoods(const model::TBdItemInfo& item) = 0;
  // Applies a line-detail dialog's answer to the selected line (`line` as the dialog showed it).
  virtual ResultData SaleGoodsDetail(const SaveDetailReq& req, const SaleFlow& line,
                                     bool check) = 0;
};

// The line price and discount changes (their checks come with a later part of the sale core).
class ISaveLinePrice {
 public:
  virtual ~ISaveLinePrice() = default;
  virtual ResultData Save(const SaveDetailReq& req, const SaleFlow& line) = 0;
  virtual ResultData checkParams(const SaveDetailReq& req) = 0;
};

// Held bills: the hold, the listing for the recall dialog, the recall and the deletion.
class ISaleHungBill {
 public:
  virtual ~ISaleHungBill() = default;
  // May the hold key run now (sale state "PLU" with way "A" and right 8); shows its refusal.
  virtual bool CheckHungBill() = 0;
  // The number of held bills, whoever held them; a failed read counts 0.
  virtual int CheckOperIdHungFlow(const std::string& operId, const std::string& text) = 0;
  // Deletes the held bill of `flowNo` (right 35) in one transaction; 200 with the count left, 400
  // when refused or when the deletion failed (nothing deleted then).
  virtual ResultData DelHungBill(const std::string& flowNo) = 0;
  // The dialog's list of held bills, kept in the current bill's HungInfoList; (list, count,
  // false) after showing its message on failure.
  virtual std::tuple<std::vector<model::GetHungBillRet>, int, bool> GetHungBillInfo() = 0;
  // Recalls the listed held bill: the stored rows are deleted in one transaction before the
  // lines reach the current bill; a bill gone meanwhile recalls nothing (400).
  virtual ResultData SelectHungBillInfo(const std::string& flowNo) = 0;
  // Holds the current bill: head and lines written in one transaction, then the next bill
  // starts; on failure the bill stays and the answer is 400.
  virtual ResultData SetHungBillInfo() = 0;
};

// The exit check of the sale screen.
class ISaleEscape {
 public:
  virtual ~ISaleEscape() = default;
  // May the cashier leave the sale screen (shows why not); on "Yes" the member is removed, the
  // scale tasks stop and the next login page is chosen.
  virtual bool CheckEscape() = 0;
};

class ISaveDeposit {
 public:
  virtual ~ISaveDeposit() = default;
  virtual ResultData SaveDeposit(const SaveDepositReq& req) = 0;
  virtual ResultData checkParams(const SaveDepositReq& req) = 0;
};

// The salesperson dialog: whether the bill's salesperson may change now, the search page's
// query and choice, and the check of a typed salesperson.
class ISaleInputSaler {
 public:
  virtual ~ISaleInputSaler() = default;
  // False after showing why the salesperson may not change now.
  virtual bool CheckInputSaler() = 0;
  // The salespersons of the branch (or of every branch), the active ones matching the input when
  // it is not empty.
  virtual ResultData QueryInputSaler(const QueryInputSalerReq& req) = 0;
  // Makes an active salesperson the bill's; 200 with true.
  virtual ResultData SelectInputSaler(const SelectInputSalerReq& req) = 0;
  // 200 for an active salesperson, 400 with the reason otherwise.
  virtual ResultData checkParams(const SaveDetailReq& req) = 0;
};

// The batch key: its checks, the batches of the selected line and the batch page's search.
class ISaleItemBarCodeMod {
 public:
  virtual ~ISaleItemBarCodeMod() = default;
  // May the batch key run on the selected line now (shows its refusal).
  virtual bool CheckItemBarCodeMod() = 0;
  // 1 with the list when exactly one batch is listed and passes its checks, else -1 (offline,
  // none, several, a failed request or checks).
  virtual std::pair<int, std::vector<ItemBarcode>> GetBatchCount() = 0;
  // The batches of the selected line's item matching the page's search: 200 with the list, 400
  // with the message when the request failed.
  virtual ResultData ItemBarCodeModQuery(const ItemBarCodeModQueryReq& req) = 0;
};

// The cashier's reconciliation and shift settlement. Each call reads the till's identity and
// sale.db afresh; the role keeps no state.
class ISaleAccount {
 public:
  virtual ~ISaleAccount() = default;
  // The statement of `req.Qtype` for the current period: 200 "success" with the record, 400 with
  // a builder's error text and an empty list.
  virtual ResultData AccountQuery(const model::AccountQueryReq& req) = 0;
  // May the cashier reconcile now; false after showing why (payment, right 7, lines, held bills).
  virtual bool CheckAccount() = 0;
  // The payment-way statement of a past settlement's period, without identity texts.
  virtual ResultData DoubleClickHistory(const model::HistoryReq& req) = 0;
  // Settles the period: one t_rm_pos_account row, written under one lock in one transaction so
  // that two calls at once write one row. 200 with true; 400 with the reason, nothing written.
  virtual ResultData InsertAccountRecord() = 0;
  // Prints the lines (print type "3", the drawer after them when Isopen); waits for the job.
  virtual ResultData PrintAccount(const model::PrintAccountReq& req) = 0;
  // The current period with the till's run mode.
  virtual model::QueryPeriodRet SetQueryPeriod() = 0;
  // The bills behind a figure of the period (each with its lines or recharge record) and the
  // figure's sum: always 200 "success".
  virtual ResultData AccountDetailQuery(const model::AccountDetailReq& req) = 0;
  // Prints one bill of this branch and operator (type "1", or "2" for a recharge); 400
  // "销售数据异常，打印出错" when there is no such bill. Waits for the job.
  virtual ResultData AccountDetailPrint(const model::AccountDetailPrintReq& req) = 0;
};

// The transaction query: the cashier's bills of a period, one bill with its lines, its reprint,
// and the look-ups the settlement's bill lists and the online-order returns share. Two flavours
// (back office, cloud platform), chosen once by NewSale from ProductType; both read sale.db first
// and ask their server only for what the till does not hold.
class ISaleBillQuery {
 public:
  virtual ~ISaleBillQuery() = default;
  // Reprints the bill last opened; 400 "销售数据异常，打印出错" when none was opened, 400 with the
  // refusal when right 24 is not granted. Never called under BillLock.
  virtual ResultData BillPrint() = 0;
  // One bill with its payment and sale lines (or its recharge record); always 200, with
  // "流水号[%s]的交易商品数据不存在!" when sale.db does not hold it. Replaces the reprint record
  // and, for a sale, the current bill's return source.
  virtual ResultData GetBillDetails(const model::BillDetailReq& req) = 0;
  // A page of the cashier's bills at this branch in the period; always 200.
  virtual ResultData GetBillPager(const model::BillPagerReq& req) = 0;
  // The flow number of a receipt number (the text itself when none is known).
  virtual std::string GetFlowNo(const std::string& rdmNo) = 0;
  // The bill's payment lines merged by pay way, named, without a change line of 0.
  virtual std::vector<model::TRmPayflow> GetPayInfo(const std::string& flowNo,
                                                    const std::string& label) = 0;
  // The pay-way row of a code (an empty record when none).
  virtual model::TBdPaymentInfo GetPaymentInfo(const std::string& payWay) = 0;
  // The recharge records of a bill.
  virtual std::vector<model::RechargeFlowResp> GetRechargeFlow(
      const model::RechargeFlowReq& req) = 0;
  // The sale lines the server holds of a bill (none offline).
  virtual std::vector<model::BillSaleFlowItem> GetSaleFlow(const std::string& flowNo) = 0;
  // The bill's sale lines completed (name, returnable quantity, discount); with "sale" they also
  // become the current bill's return source.
  virtual std::vector<model::BillSaleFlowItem> GetSaleFlowDetails(const std::string& key,
                                                                  const std::string& label) = 0;
};

// The goods query: the items of the till's branch that a keyword finds (the same in both
// flavours). Reads item.db afresh on every call; keeps nothing.
class ISaleGoodsQuery {
 public:
  virtual ~ISaleGoodsQuery() = default;
  // 200 with at most 100 items (possibly none; a failing read is an empty list), those whose
  // number is a 13-character "69…" code after all others.
  virtual ResultData GetGoodsPager(const GoodsPagerReq& req) = 0;
};

// The stock query, one flavour per back office: the merchant's back office or the cloud platform.
// Every call asks the server afresh.
class ISaleStockQuery {
 public:
  virtual ~ISaleStockQuery() = default;
  // The stock list for a search key, here or across stores (right 21). 200 with the rows; 400
  // with the refusal, or (back office) with the failure when the server cannot be had.
  virtual ResultData GetStockPager(const StockPagerReq& req) = 0;
  // The stock of one item in one branch; 0 whenever it cannot be had (logged).
  virtual float getItemStockQty(const std::string& branchNo, const std::string& itemNo) = 0;
};

// The online-mall orders: the order list and keys, settling at the till, the slips, delivery
// dispatch and returns. Every call reads the back office (and the mall) afresh; nothing is kept
// but the dispatches the back office failed to record (see online_order_dispatch.cpp).
class ISaleWxOrder {
 public:
  virtual ~ISaleWxOrder() = default;
  // The order page's tabs (200, every list present), or 400 with the failure when the back
  // office cannot be read or its reply understood.
  virtual ResultData GetWOrderByWhere(const WddPagerReq& req) = 0;
  // The orders of a period, or the failure when the back office cannot be read or understood.
  virtual std::pair<std::vector<WxOrderMaster>, std::string> GetWXOrder(const WddPagerReq& req) = 0;
  // The first row the back office has for an order; a row of empty values when none.
  virtual TOrderBillWeixin GetWxOrderTOP1(const std::string& sheetNo) = 0;
  // Reports an order's new state ("2" settled, "3" returned); a failure is logged only.
  virtual void UpdateWOrderNewState(const std::string& type, const std::string& sheetNo,
                                    const std::string& flowNo, const std::string& operId,
                                    const std::string& branchNo) = 0;
  // The keys "wrd" and "jhwm": open the order page after their checks.
  virtual ResultData FunKeyWRD() = 0;
  virtual ResultData FunKeyJHWM() = 0;
  // Settles the orders one after another into bills of this till.
  virtual ResultData BatchAccount(const std::vector<WxOrderMaster>& orders) = 0;
  // Prints the customer's and the merchant's slip.
  virtual ResultData WxOrderPrint(const WxOrderMaster& order) = 0;
  // Returns an order: refund through the mall, state "3", the return bill to the payment core.
  virtual ResultData ReturnWddOrder(const WxOrderMaster& order) = 0;
  // The payment core's refund of a mall-paid return: the mall refund, then state "3".
  virtual std::pair<bool, std::string> WDDReturn(const std::string& orderNo, float amount,
                                                 bool whole, const std::string& flowNo) = 0;
  // Delivery dispatch through the mall (and its record in the back office).
  virtual ResultData GetDadaQueryPrice(const std::string& orderNo, float weight) = 0;
  virtual ResultData DadaOrderSend(const std::string& orderNo, float weight,
                                   const DeliverFeeResult& price) = 0;
  virtual ResultData GetExpressCompany() = 0;
  virtual ResultData GetDeliveryStaff() = 0;
  virtual ResultData UpdateOrderDeliver(const UpdateOrderDeliverParam& param) = 0;
  virtual ResultData PushCandaoOrder(const std::string& orderNo) = 0;
  // The test entry: settles and returns the first order taken.
  virtual void OrderWx() = 0;
};

inline gvar::Role<ISaleCommon> iSaleCommon;
inline gvar::Role<ISaleGood> iSaleGood;
inline gvar::Role<ISaleDelete> iSaleDelete;
inline gvar::Role<ISaleGoodsModifyQty> iSaleGoodsModifyQty;
inline gvar::Role<ISaleGoodsDetail> iSaleGoodsDetail;
inline gvar::Role<ISaveLinePrice> iSaveDiscount;
inline gvar::Role<ISaveLinePrice> iSaveInputPrice;
inline gvar::Role<ISaveDeposit> iSaveDeposit;
inline gvar::Role<ISaleHungBill> iSaleHungBill;
inline gvar::Role<ISaleEscape> iSaleEscape;
inline gvar::Role<ISaleInputSaler> iSaleInputSaler;
inline gvar::Role<ISaleItemBarCodeMod> iSaleItemBarCodeMod;
inline gvar::Role<ISaleAccount> iSaleAccount;
inline gvar::Role<ISaleGoodsQuery> iSaleGoodsQuery;
inline gvar::Role<ISaleStockQuery> iSaleStockQuery;
inline gvar::Role<ISaleBillQuery> iSaleBillQuery;
inline gvar::Role<ISaleWxOrder> iSaleWxOrder;

}  // namespace zavropos::sale
