// The receipt composers: the paper and column widths, the header, the item lines, the payment
// and member blocks, the footer and the stored-value recharge slip, as text lines over the bill
// records. Composition reads only what it is given (settings, session values, look-ups and the
// member figures fetched once per job), so the same inputs give the same bytes. In system-printer
// mode every line made is also appended to the given DriverLines, in print order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/print_records.h"
#include "zavropos/app/common/model/sale_data.h"

namespace zavropos::com {

using Lines = std::vector<std::string>;

// The settings and session values a composition reads, taken once for a job.
struct ReceiptEnv {
  std::shared_ptr<const gfunc::PrintSettings> print = std::make_shared<gfunc::PrintSettings>();
  std::shared_ptr<const gfunc::SaleSettings> sale = std::make_shared<gfunc::SaleSettings>();
  std::string productType;         // "3": the cloud flavour
  std::string branchNo;            // the till's branch number
  std::string branchName;          // the till's branch name
  std::string storeNo;             // the login's store number
  std::string saleMan;             // the login's salesperson number
  std::string operId;              // the logged-in cashier
  std::string defaultSaleMan;      // "9999" in the back-office flavour
  std::string cashierBindSaleMan;  // the salesperson bound to the cashier
  std::string nextFlowNo;          // the flow number of the bill being entered
  std::string businessTime;        // "yyyy-mm-dd hh:mm:ss"
  std::string receptionNo;         // nothing assigns it; printed empty
  bool online = false;
  bool itemBrandPrint = false;  // till parameter pos_item_brandprint is "1"
  bool openSprint = false;      // system parameter pos_open_sprint is "1"
  // The held-bill composer's rules: paper from xp_prt_len alone, a plain title, the default
  // salesperson named in both flavours.
  bool heldBill = false;

  bool cloud() const { return productType == "3"; }
};

// The settings and session values of the running till.
ReceiptEnv CurrentReceiptEnv();

// The look-ups in item.db and sale.db that composition makes. The real ones log their failures
// and give their fallbacks; tests give their own.
class ReceiptLookups {
 public:
  virtual ~ReceiptLookups() = default;
  // sale_name of an active salesperson; on a query error "" (cloud) or "默认营业员".
  virtual std::string SalerName(const std::string& saleId, bool cloud) = 0;
  virtual std::string BranchName(const std::string& branchNo) = 0;
  virtual std::string CashierName(const std::string& operId) = 0;
  // measure_flag of the item ("" when there is none).
  virtual std::string MeasureFlag(const std::string& itemNo) = 0;
  // The parts of a combination item whose items exist.
  virtual std::vector<model::TBdItemCombsplit> Combsplit(const std::string& combItemNo) = 0;
  virtual std::string ItemSubName(const std::string& itemNo) = 0;
  // The points of the member's bills not yet uploaded; nullopt on failure.
  virtual std::optional<float> AccListSum(const std::string& cardId) = 0;
  // cur_num of the bill's points row, 0 when none.
  virtual float BillPoints(const std::string& flowNo) = 0;
};

// The look-ups on the till's open databases.
ReceiptLookups& DbLookups();

// The member figures a job fetches once, before its copies (see MemberLookups in jobs.h).
struct MemberFacts {
  std::optional<model::TRmVipInfo> cloud;     // the platform's record by card id
  std::optional<model::TRmVipInfo> cloudSav;  // the platform's record by card number
  int completeCode = 0;                       // 1000: `complete` holds the service's record
  model::TRmVipInfo complete;
  std::vector<model::TRmVipInfo> cards;  // the back office's card records
};

// Six column widths; the third and sixth are always 0.
struct Widths {
  int name = 0, price = 0, source = 0, qty = 0, amount = 0, order = 0;
  bool operator==(const Widths&) const = default;
};

// The value with 0, 1, 3 or 4 decimals (any other count 2), exact binary halves to even. A float
// widens exactly; the payment's amounts are doubles and keep their cents however large.
std::string format(int decimals, double value);

// The text wrapped to `width` columns, appended to `lines` (the rest last, also when empty).
void PrintIn(Lines& lines, int width, std::string_view text);

class Composer {
 public:
  // `driver` is DriverLines in system-printer mode, else null. The referenced objects outlive it.
  Composer(const ReceiptEnv& env, ReceiptLookups& lookups, const MemberFacts& facts,
           std::vector<model::TPosPrinterOut>* driver)
      : env_(env), look_(lookups), facts_(facts), driver_(driver) {}

  int GetPaperCharLen() const;
  bool is32Or40Paper() const;
  Widths DynamicLen(bool split) const;
  std::string GetPrintTag(std::string_view text) const;

  Lines PrintTitle();
  Lines PrintHeader(const model::SaleData& bill, const model::PayData& pay);
  Lines PrintSaleItem(const model::SaleData& bill);
  Lines PrintAtOnceSaleRow(const model::SaleFlow& line, const std::string& prevCounter,
                           const std::string& prevSaleMan, bool severalSaleMen, int rowNo);
  std::string appendGiveAndSaveFlag(const model::SaleFlow& line, std::string_view text) const;
  // Writes the cash rows' name "人民币现金" and the member fields the member block refreshes.
  Lines PrintPayInfo(bool skipBalances, bool skipMemos, model::SaleData& bill, model::PayData& pay);
  // The footer lines; in system-printer mode the picture line (made by `picture`) and the feed
  // lines are queued with them.
  Lines PrintFooterLines(const model::PayData& pay);
  // The recharge slip's lines.
  Lines PrintSAV(const model::BillPayFlowItem& item);
  // A bill line's rows after `lines`: standard paper / any other paper. `nums` are the price,
  // quantity and amount columns joined; the source text prints when `showSource`.
  Lines Paper32Or40SalePrint(const std::string& nameLine, const std::string& codeText,
                             const std::string& nums, const std::string& sourceText,
                             bool showSource, Lines lines) const;
  Lines CustomSizePaperSalePrint(const std::string& nameLine, const std::string& nameText,
                                 const std::string& nums, const std::string& sourceText,
                                 bool showSource, const model::SaleFlow& line, Lines lines) const;
  void PrintHeaderDetail(Lines& lines, std::string saleText, std::string operText) const;

 private:
  struct HeaderValues;
  std::pair<std::string, std::string> PrintSheetNo(bool& sheetFlag, const std::string& flowNo,
                                                   const std::string& time,
                                                   const std::string& rdmNo) const;
  void PrintMemberBlock(Lines& lines, bool skipBalances, bool lastWasSav, model::SaleData& bill,
                        const model::PayData& pay);
  bool CanAppend(std::string_view line, std::string_view addition) const;
  void GetStringFormat(std::string& pending, const std::string& field, Lines& lines) const;
  void queue(const Lines& lines, size_t from = 0);

  const ReceiptEnv& env_;
  ReceiptLookups& look_;
  const MemberFacts& facts_;
  std::vector<model::TPosPrinterOut>* driver_;
};

// Picture makers of the footer, BuildPrintPic and BuildPrintPic2 unless replaced (tests). Each
// gives a path, "" when no file was written.
struct FooterPictures {
  std::string (*qr)(const std::string& text) = nullptr;
  std::string (*barcode)(const std::string& text) = nullptr;
};
void SetFooterPictures(FooterPictures pictures);

}  // namespace zavropos::com
