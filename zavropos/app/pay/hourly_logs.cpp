// The hourly bill logs: every completed bill appended as text to the two files of its hour, a
// record for people. A TAB or a line break inside a text field would break the line structure,
// so each becomes a blank.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"

namespace zavropos::pay {
namespace {

// Turns a completed bill into tab-separated text and appends it to one sales file and one payments
// file per hour. SaveSaleOrderToFile drives it: both texts are built first from the bill and its
// payment, then each is appended to its own file. Fields carry no names, so a column is known only
// by its position, and every text value has to pass through the blanking step before the join.
// Nothing is kept between calls, and no lock is taken here.
std::string text(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

// Prints without decimals, rounding to the nearest whole number: 41.7 gives "42". A float holds
// whole numbers exactly only up to 16777216, so 16777217 would already print as 16777216.
std::string whole(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
  return buf;
}

// Six decimals of the value (a float widens exactly, so its text is what it always was).
std::string six(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

std::string num(int64_t v) { return std::to_string(v); }

// The tab goes before each field but the first, so {"1", "", "A"} gives "1", two tabs, "A" and CR
// LF; an empty field keeps its column.
std::string join(std::initializer_list<std::string> fields) {
  std::string line;
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) line += '\t';
    line += f;
    first = false;
  }
  return line + "\r\n";
}

// Two kinds of failure leave separately: a file that can't be opened comes back as the Status, a
// short write or failed close only sets writeFailed. The flag is never reset here, so the caller
// must start it at false.
Status appendFile(const std::string& path, const std::string& body, bool& writeFailed) {
  // Binary mode keeps the CR LF of each line as written; text mode on Windows would add a second
  // CR.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return Status::Error("open " + path + ": " + std::strerror(errno));
  if (!body.empty() && std::fwrite(body.data(), 1, body.size(), f) != body.size())
    writeFailed = true;
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
  // fwrite reported success.
  if (std::fclose(f) != 0) writeFailed = true;
  return Status();
}

}  // namespace

std::string SaleFlowLogText(const model::SaleData& bill) {
  std::string out;
  for (const model::SaleFlow& l : bill.SaleList) {
    out += join({whole(l.FlowId),    text(l.FlowNo),  text(l.BranchNo), text(l.ItemNo),
                 six(l.SourcePrice), six(l.SaleQnty), six(l.SalePrice), six(l.SaleMoney),
                 text(l.SellWay),    text(l.OperId),  text(l.SaleMan),  text(l.CounterNo),
                 text(l.OperDate),   text(l.ShiftNo), text(l.SpecFlag), six(l.PrefAmt),
                 num(l.ItemPkId),    num(l.OperPkId), num(l.BrandPkId), num(l.ClsPkId),
                 num(l.SaleManPkId)});
  }
  return out;
}

std::string PayFlowLogText(const model::PayData& pay) {
  std::string out;
  for (const model::TRmPayflow& p : pay.PayList) {
    out += join({whole(p.FlowId),   text(p.FlowNo),    text(p.BranchNo),    six(p.SaleAmount),
                 text(p.PayWay),    text(p.SellWay),   text(p.CardId),      text(p.VipNo),
                 text(p.CoinNo),    six(p.CoinRate),   six(p.PayAmount),    text(p.OperDate),
                 text(p.OperId),    text(p.CounterNo), text(p.SaleMan),     text(p.Memo),
                 text(p.VoucherNo), text(p.ShiftNo),   text(p.PayCard),     num(p.OperPkId),
                 num(p.PayWayPkId), text(p.AccFlag),   text(p.VoucherHexId)});
  }
  return out;
}

Outcome SaveSaleOrderToFile(const model::SaleData& bill, const model::PayData& pay) {
  // Training bills leave no record and count as success.
  if (gfunc::CurSaleParams.Load()->studydisplay) return Outcome::Ok();
  const std::string sales = SaleFlowLogText(bill);
  const std::string pays = PayFlowLogText(pay);
  const std::string dir = gvar::DataBakDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The hour is part of the name: a bill logged at 14:59 goes to the " 14" files, one at 15:00 to
  // the " 15" files. Stamp and name are appended to dir as it is, without a separator.
  const std::string stamp = gfunc::FormatLayout(gfunc::GetDefDateTime(), "%Y%m%d %H");
  bool ok = true;
  for (const auto& [name, body] : {std::pair{" saleflow.txt", &sales}, {" payflow.txt", &pays}}) {
    const std::string path = dir + stamp + name;
    bool writeFailed = false;
    if (Status st = appendFile(path, *body, writeFailed); !st.ok()) {
      logger::Error("打开[%s]文件出错:%+v", path, WithStack(st));
      // An open failure ends the call at once, so the payments file is not tried when the sales
      // file can't be opened; a write failure only clears ok and the loop goes on.
      return Outcome::Fail("");
    }
    if (writeFailed) {
      logger::Error("写入[%s]文件出错:%+v", path, WithStack(Status::Error("write " + path)));
      ok = false;
    }
  }
  return Outcome{ok, ""};
}

}  // namespace zavropos::pay
