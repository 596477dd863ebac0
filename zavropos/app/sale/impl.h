// The implementations of the sale core's roles. They hold no data; the state they work on is the
// current bill (gvar, under BillLock) and the settings. Tests derive spies from them.
#pragma once

#include "zavropos/app/sale/roles.h"

namespace zavropos::sale {

// Declares the classes that carry out the sale core's roles, each derived from an interface in
// roles.h, so callers can work through role objects such as iSaleCommon and iSaleHungBill. Results
// go out as an Outcome, a ResultData, or a pair or tuple that puts an Outcome beside the data. A
// parameter taken by plain reference can be changed for the caller, so the order of such calls
// matters. The override marks make the compiler reject a signature that no longer matches its
// interface.
class SaleCommonImpl : public ISaleCommon {
 public:
  Outcome restartSale(bool advance) override;
  Outcome setTotalAmt() override;
  Outcome refreshSaleData() override;
  Outcome sendSaleDataToPerDevice() override;

  std::pair<Outcome, BarCodeResult> parseBarcode(const std::string& code) override;
  // Takes the parsed code by plain reference, so it can correct the result of parseBarcode in
  // place; code that runs afterwards has to use the same object, not an earlier copy.
  Outcome checkBarCodeResult(BarCodeResult& result) override;
  std::pair<Outcome, SaleFlow> getSaleflowByItemNo(const std::string& branchNo,
                                                   const std::string& code) override;
  std::pair<Outcome, std::vector<std::string>> getItemNoLikeCode(const std::string& branchNo,
                                                                 const std::string& code,
                                                                 int limit) override;
  std::pair<Outcome, std::vector<model::TBdItemInfo>> getItemByZJM(const std::string& text,
                                                                   int unused) override;
  std::pair<Outcome, std::vector<model::TBdItemInfo>> getItemByZJMNoLike(const std::string& text,
                                                                         int unused) override;
  Outcome branchPriceExistsData(const std::string& branchNo) override;
  // Inside this class the name hides the free GetItemInfo of hung_bill.h, which takes a branch as
  // well and returns a Result. A member that wants the free one has to qualify it. This one
  // returns a bare record, so a failure has no status of its own.
  model::TBdItemInfo GetItemInfo(const std::string& itemNo) override;
  ResultData FunKeyZJM() override;
  // One letter apart from FunKeyZJM above; the text argument is what tells the two apart in a
  // call.
  ResultData FuncKeyZJM(const std::string& text) override;

  double saleMoneyHandel(double amount) override;
  float GetCashierDiscountRate(const std::string& operId) override;
  float GetCashierMaxDctAmt(const std::string& operId) override;

  ResultData SaveGoodsDetail(const std::string& funcId, const SaleFlow& line, bool check) override;
  ResultData FunKeyNum(const std::string& input) override;
  ResultData FunKeyDCT() override;
  ResultData FunKeyPRC() override;
  ResultData FunKeyAmt() override;
  ResultData funcKeyGIV() override;
  ResultData FunKeyCAN() override;
  ResultData FunKeyMin() override;
  Outcome resetSaleFlowData(int mode) override;

  ResultData funcKeyRet() override;
  ResultData StockQuery() override;
  ResultData ItemBarCodeModify() override;
  ResultData FunKeySaleMan() override;
  ResultData funcKeyPwd() override;
  ResultData FunKeyGDJ() override;
  ResultData FunKeyLOK() override;
  ResultData FunKeyJC() override;
  ResultData FunKeyOPD() override;
  ResultData CashAccount() override;
  ResultData LockScreen() override;
  ResultData FunKeyESC() override;
  ResultData funcKeyNetChg() override;
  ResultData FunKeySystem() override;
  ResultData FunKeyStyleChg() override;
  ResultData FunKeyWRD() override;
  ResultData ItemQuery(const std::string& code) override;
  ResultData FunKeyJHWM() override;
  ResultData FunKeyDown() override;
  ResultData CloseOther() override;
  std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string& cardId) override;
  void transDataCallBack(const Json& record) override;
  void pluKeyDataChanged() override;
  std::pair<Outcome, std::vector<model::TbdItemCls>> loadItemClsList() override;
  std::pair<Outcome, Json> loadItemsByClsNo(const std::string& clsNo, int pageSize,
                                            int page) override;
  std::pair<Outcome, Json> getPluKeyData() override;
  std::tuple<Outcome, std::vector<model::ItemBtn>, int> getItemsByRem(const std::string& text,
                                                                       int pageSize,
                                                                       int page) override;
  std::tuple<Outcome, std::vector<model::PluKeyBtn>, int> loadPluKeyData(const std::string& clsNo,
                                                                          int pageSize,
                                                                          int page) override;
  int getPluKeyCount() override;
  Outcome setSaleMan() override;
  std::vector<SaleInfo> getLastSaleManList() override;
  void VipPriceShow(const SaleFlow& line, bool member) override;
  void SetBalance() override;
  Outcome refreshBalance() override;
  void RefreshOrderNumbers() override;
  std::vector<model::TBdItemInfo> getItemMeasueFlag12() override;
  std::pair<Outcome, model::TBdItemCombsplit> getCombsplitInfo(const std::string& itemNo,
                                                               const std::string& kind) override;
};

class SaleGoodImpl : public ISaleGood {
 public:
  ResultData plu(const std::string& code) override;
  // The code comes by plain reference and may be rewritten here, so a caller should look the item
  // up with the string as it stands after the call.
  Outcome checkSaleStatus(std::string& code) override;
  bool checkItemSaleFlag(const SaleFlow& line) override;
  std::pair<bool, std::string> itemNotExistTips(const std::string& code) override;
  Outcome combineSaleFlow(const SaleFlow& line, const BarCodeResult& code) override;
  Outcome appendToSaleList(const SaleFlow& line) override;
  void resetSaleFlowId() override;
  // The bill pointer is passed by value and a bill is returned. A replacement bill can reach the
  // caller only through the return value, so the caller must go on with that one; SetVipPrice
  // works the same way.
  BillPtr execPromotion(const SaleFlow& line, BillPtr bill) override;
  Outcome execPromotionTOT() override;
  ResultData showOther() override;

  Outcome tot(const CallFuncParam& call) override;
  Outcome exitPay(const std::string& mode) override;
  Outcome cancelOrder() override;
  Outcome payFinished(int n) override;
  Outcome refreshSaleAmt() override;

  // This check and those below that take a plain SaleFlow& work on the caller's own line, which
  // they can alter. They belong before appendToSaleList, which takes the line as const.
  Outcome checkZeroSalePrice(SaleFlow& line) override;
  Outcome checkLastVipPrice(SaleFlow& line, const std::string& cardId) override;
  Outcome resetBarcodePrice(SaleFlow& line, const BarCodeResult& code) override;
  Outcome checkFoodSale(SaleFlow& line) override;
  Outcome checkFreshData(SaleFlow& line, BarCodeResult& code) override;
  Outcome setWeightData(SaleFlow& line) override;

  Outcome AutoComb() override;
  bool checkCombineSta(SaleFlow& line) override;
  Outcome checkReturnBySheet(SaleFlow& line) override;
  Outcome checkReturnNumber() override;
  Outcome checkSaleMan(SaleFlow& line) override;
  Outcome checkStockQty(SaleFlow& line) override;
  Outcome checkItemSnNo(SaleFlow& line) override;
  BillPtr SetVipPrice(const SaleFlow& line, bool member, BillPtr bill) override;
  ResultData FunKeyCLE() override;
  ResultData FunKeyAQP() override;
  // Whether the configured scale has the zero and the tare key.
  bool OnValidateCLE();
  bool OnValidateQP();
};

// Both answers are plain bools, so the return value carries no reason for a refusal.
class SaleDeleteImpl : public ISaleDelete {
 public:
  bool CheckDelete() override;
  bool SelectDelete() override;
};

class SaleGoodsModifyQtyImpl : public ISaleGoodsModifyQty {
 public:
  ResultData SaveGoodsModifyQty(const SaveDetailReq& req) override;
  // Returns a CheckModifyResult, where the checkParams of the other classes here return a
  // ResultData.
  CheckModifyResult checkParams(const SaveDetailReq& req) override;
};

class SaleGoodsDetailImpl : public ISaleGoodsDetail {
 public:
  ResultData AddGoods(const model::TBdItemInfo& item) override;
  ResultData SaleGoodsDetail(const SaveDetailReq& req, const SaleFlow& line, bool check) override;
};

// The discount of the line dialogs: checked when asked, applied as prepared (line_change.cpp).
class SaleDiscountImpl : public ISaveLinePrice {
 public:
  ResultData Save(const SaveDetailReq& req, const SaleFlow& line) override;
  ResultData checkParams(const SaveDetailReq& req) override;
};
// Shares ISaveLinePrice with SaleDiscountImpl, so the kind of price change is chosen by the object
// and not by the method called. The line is const in Save, so the change cannot come back through
// that argument.
class SaleInputPriceImpl : public ISaveLinePrice {
 public:
  ResultData Save(const SaveDetailReq& req, const SaleFlow& line) override;
  ResultData checkParams(const SaveDetailReq& req) override;
};

// SetHungBillInfo writes the current bill to the held tables. GetHungBillInfo lists the held bills
// and leaves them in the current bill's HungInfoList, and SelectHungBillInfo brings one back. A
// bill taken or deleted since the listing is refused with 400.
class SaleHungBillImpl : public ISaleHungBill {
 public:
  bool CheckHungBill() override;
  int CheckOperIdHungFlow(const std::string& operId, const std::string& text) override;
  ResultData DelHungBill(const std::string& flowNo) override;
  // Returns the list, a count and whether the listing worked; look at the bool before using the
  // list.
  std::tuple<std::vector<model::GetHungBillRet>, int, bool> GetHungBillInfo() override;
  ResultData SelectHungBillInfo(const std::string& flowNo) override;
  ResultData SetHungBillInfo() override;
};

class SaleEscapeImpl : public ISaleEscape {
 public:
  bool CheckEscape() override;
};

class SaleInputSalerImpl : public ISaleInputSaler {
 public:
  bool CheckInputSaler() override;
  ResultData QueryInputSaler(const QueryInputSalerReq& req) override;
  ResultData SelectInputSaler(const SelectInputSalerReq& req) override;
  ResultData checkParams(const SaveDetailReq& req) override;
};

// Both methods take the same SaveDepositReq, so a request can be checked without being saved.
class SaleDepositImpl : public ISaveDeposit {
 public:
  ResultData SaveDeposit(const SaveDepositReq& req) override;
  ResultData checkParams(const SaveDepositReq& req) override;
};

}  // namespace zavropos::sale
