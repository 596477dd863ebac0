// FakeBackOffice: the merchant's back-office web service as the till talks to it, with its data in
// memory. Each endpoint group lives in a file of its own (connection.cpp, saleman.cpp,
// hotkeys.cpp, ...), adds its routes in its add…Routes() and keeps its data in its own block below;
// a new group adds a file, a block and one call in the constructor.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

class FakeBackOffice : public RecordingFake {
 public:
  // Registers every endpoint group and starts serving on a free loopback port.
  FakeBackOffice();
  ~FakeBackOffice() override { Stop(); }

  // --- connection.cpp: GET api/ZavroPos/TestConnection
  // The body the connection test answers ("true" until set) and its status.
  void SetConnectionAnswer(std::string body, int status = 200);

  // --- saleman.cpp: POST api/POS/GetCashierBindSaleMan (form: cashierId, branchNo)
  // The salesperson bound to a cashier, sent in the given form; an unknown cashier gets an empty
  // body.
  void SetBoundSaleMan(const std::string& cashierId, const std::string& saleMan,
                       TextForm form = TextForm::Bare);

  // --- hotkeys.cpp: POST api/ZavroPos/GetDefaultHotKey?branchNo=...
  // The default function keys of a branch ("系统默认" for the defaults of all branches) as the
  // JSON text of a list of function-key rows, sent in the given form; an unknown branch gets an
  // empty body.
  void SetDefaultHotKeys(const std::string& branchNo, const std::string& jsonText,
                         TextForm form = TextForm::Bare);

  // --- gifts.cpp: POST api/ZavroPos/UpdateGift?branchNo=&cashierNo=&giftcertNo=&flowNo=
  //     &isCertUse=&IsUse= (body: the JSON text of an empty string)
  // The reply body ({"Success":true,"Message":""} until set); the certificates released so far.
  void SetGiftAnswer(std::string body, int status = 200);
  std::vector<std::string> ReleasedGifts();

  // --- gift_certs.cpp: POST api/ZavroPos/GetGiftInfoDataSet?giftNo=&giftType=,
  //     api/ZavroPos/UpdateGiftInfo?branchNo=&flowNo=&payOper=&giftcertNo=&isCertUse=&useCardID=,
  //     api/ZavroPos/GetMemberUsedCertNums?card_id=&certCode= (bodies: the JSON of "")
  // A certificate ("GetGiftInfo" row) with its type's rows (a JSON object of the other four
  // lists, each optional); answered by its number (giftType "0") or its "card_id" ("1").
  void AddGiftCert(nlohmann::ordered_json cert, nlohmann::ordered_json typeRows = {},
                   TextForm form = TextForm::Bare);
  // The member's use count of a certificate type.
  void SetUsedCertNum(const std::string& cardNo, const std::string& certCode, int count);
  // Certificates written off now (by UpdateGiftInfo, not released since) and every write-off.
  bool GiftCertUsed(const std::string& certNo);
  std::vector<std::string> GiftCertWriteOffs();

  // --- cashier.cpp: POST api/Pos/SetCashierPwd?cashierId=&nPwd= and
  //     POST api/POS/CheckNewWOrder?branchNo=
  // The body the password change answers ("1" until set: accepted; "-1" wrong old password,
  // "0" failed, neither kept); the passwords it accepted by cashier; the new-order count body.
  void SetCashierPwdAnswer(std::string body);
  std::map<std::string, std::string> CashierPasswords();
  void SetNewWOrderCount(std::string body);

  // --- stock.cpp: POST api/POS/GetItemStockQtyForCombineSta?branchNo=&itemNo=&itemBarcode=,
  //     api/ZavroPos/GetItemBarCodeInfo?itemNo=&itemBarCode=&branchNo=&blEmpty=&blValid=,
  //     api/Pos/IsExistItemSnForReturn?itemNo=&itemSn=&returnSrcFlowNo=,
  //     api/ZavroPos/GetYJCGoods?flowNo=
  // The stock body of an item (batch "" for the item itself; "0" when unset); the JSON text of an
  // item's batch list ("" when unset); a serial number known on a bill ("true", else "false");
  // the JSON text of the goods deposited from a bill (a bill without deposits gets "[]" in the
  // form of the last one set). Each is sent in the given form.
  void SetItemStock(const std::string& branchNo, const std::string& itemNo,
                    const std::string& batchNo, const std::string& body,
                    TextForm form = TextForm::Bare);
  void SetItemBatches(const std::string& itemNo, const std::string& jsonText,
                      TextForm form = TextForm::Bare);
  void SetSoldItemSn(const std::string& itemNo, const std::string& itemSn,
                     const std::string& flowNo, TextForm form = TextForm::Bare);
  void SetDepositedGoods(const std::string& flowNo, const std::string& jsonText,
                         TextForm form = TextForm::Bare);
  // --- members.cpp: POST api/ZavroPos/GetGoodsByVip?branchNo=&vipNum=,
  //     api/ZavroPos/AddScore?add_score=, api/ZavroPos/InserGoodsFlowForPelto5?branchNo=
  //     &card_id=&operId=&adAcc=&memo=, api/ZavroPos/InserGoodsFlowWithMoney?…
  // The JSON text of the goods exchangeable for points (sent quoted); the points records are
  // answered "true" and kept in Requests().
  void SetGoodsByVip(const std::string& jsonText);
  // api/ZavroPos/GetItemStockQtyForCombineSta?BranchNo=&itemNo=&itemBarcode=: the stock of a
  // gift as a ResponseDto (Result the quantity; 0 when unset).
  void SetGiftStock(const std::string& itemNo, double qty);
  // While stalled, these four answer nothing until the fake stops.
  void StallStockQueries(bool stalled);

  // --- member_cards.cpp: POST api/ZavroPos/GetSingleVipCard (form: cardId, isManageByArea,
  //     vipFlag, vipAccDctType, branchNo)
  // The JSON text of a card's member records, sent in the given form ("[]" for other cards).
  void SetVipCards(const std::string& cardId, const std::string& jsonText,
                   TextForm form = TextForm::Bare);
  // POST api/ZavroPos/VipaccRebyRate and VipaccRebyOrder (?voucher_no=&card_id=, body the JSON
  // text of a list as a JSON string): the answer of `path` ({"success":true,"Result":0} until
  // set); the requests stay in Requests().
  void SetReturnPoints(const std::string& path, std::string body);
  // --- stock_list.cpp: POST api/ZavroPos/GetStockQueryByKey (form: branchNo, keyQuery,
  //     cashierNo, loginBranchNo, loginTradeType, itemCls, isNotZero)
  // The JSON text of the stock rows every query answers ("[]" until set), in the given form.
  static constexpr const char* kStockListPath = "/api/ZavroPos/GetStockQueryByKey";
  void SetStockList(const std::string& jsonText, TextForm form = TextForm::Bare);
  // --- bills.cpp: POST api/ZavroPos/GetReturnPay (branchNo, billNo), api/ZavroPos/GetSaleFlow
  //     (flowNO), /api/ZavroPos/GetPayFlow?flowNO= (body: an empty JSON string),
  //     api/ZavroPos/GetSaveListByFlowNo (card_id, flow_no, branch_no)
  // The JSON text of the payment lines found for a search text, of a bill's sale lines and
  // payment lines, and of a top-up's recharge records, each sent in the given form; an unknown
  // key gets "[]".
  void SetReturnPay(const std::string& billNo, const std::string& jsonText,
                    TextForm form = TextForm::Bare);
  void SetBillSaleFlow(const std::string& flowNo, const std::string& jsonText,
                       TextForm form = TextForm::Bare);
  void SetBillPayFlow(const std::string& flowNo, const std::string& jsonText,
                      TextForm form = TextForm::Bare);
  void SetRechargeList(const std::string& flowNo, const std::string& jsonText,
                       TextForm form = TextForm::Bare);
  // --- storedvalue.cpp: POST api/ZavroPos/IsLimit?cardNo=&branchNo=&payAmt=,
  //     api/ZavroPos/SavCardPlusAmtBySpecial, SavCardAddAmtBySpecial,
  //     SavCardRerutnAddAmtBySpecial, UploadSendAmtConsume, GetUsedSendAmt, RefundSendAmtConsume
  // The limit check's body in the given form ({"success":true,...} until set); every other
  // path answers success, GetUsedSendAmt with Result the used amount set ("0" until set).
  void SetSavLimitAnswer(const std::string& jsonText, TextForm form = TextForm::Bare);
  void SetUsedSendAmt(const std::string& amount);

  // --- recharge.cpp: POST api/ZavroPos/GetSavAmt?BranchNo=&beginDateStr=&endDateStr=,
  //     api/ZavroPos/SavCardAddAmtByParamNewPos?card_type=
  // The grant query's body in the given form (Result "0" until set); the recharge numbers of
  // the recharge records received, in order (a record without one is refused).
  void SetSavAmtAnswer(const std::string& jsonText, TextForm form = TextForm::Bare);
  std::vector<std::string> RechargeRecords() const;

  // --- aistudy.cpp: POST api/ZavroPos/GetAiPosStudyDataList?posId=, GET /AiStudyData/<name>,
  //     POST api/Pos/UploadAiStudyData?branchNo=&posId=&studyDataMD5=&last_time=&zipFileName=
  // The list's JSON text in the given form ("" until set), a file's bytes (404 for others), the
  // upload's answer ({"success":true} until set).
  void SetStudyList(const std::string& jsonText, TextForm form = TextForm::Bare);
  void SetStudyFile(const std::string& name, std::string bytes);
  void SetStudyUploadAnswer(std::string body);

  // --- orders.cpp: POST api/ZavroPos/GetWOrderNewByWhere, GetWOrderConditon,
  //     UpdateWOrderNewState, GetWOrderPayList, GetPayFlowByVoucherNo, DadaOrderSend,
  //     UpdateOrderDeliver, UpdateWddDealbyCandao
  // The order rows (a JSON list of the back office's rows, each order's state in "IsDownload",
  // changed by the state reports), an order's payments, the payment lines of its bill, the
  // dispatch records' answer ({"Success":true} until set); an order's state now.
  void SetOrderRows(const std::string& jsonText, TextForm form = TextForm::Bare);
  void SetOrderPayList(const std::string& orderNo, const std::string& jsonText);
  void SetOrderPayFlow(const std::string& orderNo, const std::string& jsonText);
  void SetDispatchRecordAnswer(std::string body);
  std::string OrderState(const std::string& orderNo);

 private:
  void addOrderRoutes();
  nlohmann::json orderRows_ = nlohmann::json::array();
  TextForm orderForm_ = TextForm::Bare;
  std::map<std::string, std::string> orderPays_, orderPayFlow_;
  std::string dispatchAnswer_ = R"({"Success":true,"Message":""})";
  void addConnectionRoutes();
  void addSaleManRoutes();
  void addHotKeyRoutes();
  void addGiftRoutes();
  void addGiftCertRoutes();
  struct GiftCert {
    nlohmann::ordered_json cert, typeRows;
    TextForm form = TextForm::Bare;
  };
  std::vector<GiftCert> giftCerts_;
  std::map<std::string, int> usedCertNums_;
  std::map<std::string, bool> giftCertUsed_;
  std::vector<std::string> giftCertWriteOffs_;
  void addCashierRoutes();
  void addStockRoutes();
  void addStudyRoutes();
  void addMemberRoutes();
  void addMemberCardRoutes();
  std::map<std::string, std::string> vipCards_, returnPoints_;
  void addStockListRoutes();
  void addBillRoutes();
  void addStoredValueRoutes();
  void addRechargeRoutes();
  std::string savAmt_ = R"({"success":true,"message":"","Result":"0"})";
  TextForm savAmtForm_ = TextForm::Bare;
  std::vector<std::string> rechargeRecords_;
  std::string savLimit_ = R"({"success":true,"message":"","Result":null})";
  TextForm savLimitForm_ = TextForm::Bare;
  std::string usedSendAmt_ = "0";
  std::string goodsByVip_ = "[]";
  std::map<std::string, double> giftStock_;

  // connection.cpp
  std::string connectionBody_ = "true";
  int connectionStatus_ = 200;
  // saleman.cpp: cashier id -> body
  std::map<std::string, std::string> boundSaleMen_;
  // hotkeys.cpp: branch -> body
  std::map<std::string, std::string> defaultHotKeys_;
  // gifts.cpp
  std::string giftBody_ = R"({"Success":true,"Message":""})";
  int giftStatus_ = 200;
  std::vector<std::string> releasedGifts_;
  // cashier.cpp
  std::string cashierPwdBody_ = "1";
  std::map<std::string, std::string> cashierPasswords_;
  std::string newWOrderBody_ = "0";
  // stock.cpp: keyed by "branch|item|batch", item, "item|sn|flow", flow
  std::map<std::string, std::string> stock_, batches_, soldSn_, deposits_;
  TextForm depositForm_ = TextForm::Bare;
  // stock_list.cpp
  std::string stockList_ = "[]";
  // bills.cpp: keyed by search text, flow number
  std::map<std::string, std::string> returnPay_, billSaleFlow_, billPayFlow_, rechargeList_;
  // aistudy.cpp
  std::string studyList_;
  std::map<std::string, std::string> studyFiles_;
  std::string studyUploadAnswer_ = R"({"success":true,"message":""})";
};

}  // namespace zavropos::fakes
