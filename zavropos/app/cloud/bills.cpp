// The bill actions of the cloud platform and the payment core's commit bound to them.
#include "zavropos/app/cloud/bills.h"

#include <cctype>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/cloud_action.h"

namespace zavropos::cloud {
namespace {

using sale::CloudReply;
// One value is both the limit handed to each post in this file and the number formatted into the
// time-out text, so the two cannot drift apart.
constexpr int kSeconds = 15;

// The failure texts of one commit action.
struct Texts {
  const char* prefix;       // transport: the prefix and the error text
  const char* empty;        // an empty reply
  const char* undecodable;  // the prefix of the decoder's text
  // The transport text of a failed connection, "" when the error text is used as it is.
  const char* noConnection = "";
  // The transport text of a time-out (one %d: the seconds), "" when the error text is used.
  const char* timeOut = "";
};

// Keeps the order of the tenders. Starting from Json::array() makes an empty list go out as [] and
// not as null, which a return without tenders relies on.
Json payflows(const std::vector<pay::CyCommitPayRequestItem>& items) {
  Json list = Json::array();
  for (const auto& i : items)
    list.push_back(Json{{"MemberId", i.MemberId},
                        {"PaymentId", i.PaymentId},
                        {"PaymentCode", i.PaymentCode},
                        {"Amount", model::json_detail::scalar(static_cast<float>(i.Amount))},
                        {"PayCardNo", i.PayCardNo}});
  return list;
}

// The answer of a commit action after its kind; `valid` tells whether an accepted Data has the
// action's type.
BillAnswer answer(const CloudReply& r, const Texts& t, bool valid) {
  // Only undecodable and transport failures are logged. A refusal or an empty reply goes back to
  // the caller without a log line.
  auto logged = [](const std::string& text, const Status& why) {
    logger::Error("%s%+v", text, WithStack(why));
  };
  switch (r.kind) {
    case CloudReply::Kind::Accepted:
      // `valid` is read for an accepted reply only, so callers may work it out from r.data before
      // they know the kind.
      if (valid) return {true, "", r.data};
      logged(std::string(t.undecodable) + "Data类型不符", Status::Error("Data类型不符"));
      return {false, std::string(t.undecodable) + "Data类型不符", Json()};
    case CloudReply::Kind::Refused:
      // The platform's own words reach the cashier without a prefix, for example "储值余额不足".
      return {false, r.message, Json()};
    case CloudReply::Kind::Empty:
      return {false, t.empty, Json()};
    case CloudReply::Kind::Undecodable: {
      std::string text = t.undecodable + r.message;
      logged(text, r.error);
      return {false, text, Json()};
    }
    case CloudReply::Kind::Transport: {
      // Built and logged before a fixed wording may replace it, so the log keeps the error detail
      // even when the cashier sees only the general text.
      std::string text = t.prefix + r.message;
      logged(text, r.error);
      // The first character is tested, so "" switches the replacement off and the prefixed error
      // text is shown instead.
      if (*t.noConnection && r.transport == http::TransportKind::NoConnection)
        return {false, t.noConnection, Json()};
      if (*t.timeOut && r.transport == http::TransportKind::TimeOut)
        return {false, logger::Format(t.timeOut, kSeconds), Json()};
      return {false, text, Json()};
    }
  }
  return {false, t.empty, Json()};
}

// Sends with the renewal; the fields of `build` follow AppName, AppVersion and PosId.
CloudReply send(const std::string& action, const std::function<void(Json&)>& fields) {
  // The builder can run again for the resend, so `fields` must give the same record each time: it
  // assigns keys and must not consume what it captured.
  return sale::PostCloudAction(
      action,
      [&](const sale::CloudSession& session) -> Result<Json> {
        Json record = sale::CloudRecord(session);
        fields(record);
        return record;
      },
      kSeconds, true);
}

std::string now() { return gfunc::DateTimeText(os::Now()); }

// What a commit action sent with the bill's tenders left at the platform: a refusal (or a request
// that never went out) took nothing, an accepted commit took it, and without an answer read it
// may have.
pay::CommitCharge chargeOf(const CloudReply& r) {
  // Tested before the kind: a request that never left took nothing, whatever kind its failure was
  // given.
  if (!r.sent) return pay::CommitCharge::Refused;
  switch (r.kind) {
    case CloudReply::Kind::Accepted:
      return pay::CommitCharge::Charged;
    case CloudReply::Kind::Refused:
      return pay::CommitCharge::Refused;
    // The platform may have charged before its answer was lost or garbled, so these must not count
    // as Refused.
    case CloudReply::Kind::Empty:
    case CloudReply::Kind::Undecodable:
    case CloudReply::Kind::Transport:
      break;
  }
  return pay::CommitCharge::Unknown;
}

}  // namespace

BillAnswer CommitForePay(const std::string& billNo, const std::string& memberId,
                         const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn) {
  // Returns before the first post, so `charge` keeps its default NotBegun, which tells the caller
  // that no request was tried.
  if (items.empty()) return {false, "付款数据为空！", Json()};
  CloudReply r = send("bill/commitpay", [&](Json& rec) {
    rec["BillNo"] = billNo;
    // Sent as a number: "9001" becomes 9001, and an empty or non-numeric id becomes 0.
    rec["MemberId"] = WholeOf(memberId);
    rec["Payflows"] = payflows(items);
    rec["OperDate"] = now();  // taken anew for the resend
    rec["IsReturn"] = isReturn;
  });
  BillAnswer committed =
      answer(r,
             {"提交支付异常：", "提交支付异常:返回信息为空", "提交支付json反序列化出错",
              "提交支付异常：连接不上会员服务器，请等网络稳定后重试！"},
             r.data.is_null() || r.data.is_array());
  // Taken from the reply and not from committed.ok: an accepted reply whose Data is "text" is a
  // failure to the caller, yet the tenders are charged.
  committed.charge = chargeOf(r);
  if (!committed.ok) return committed;
  // Charged at the platform, not yet confirmed: a resend under the same number charges nothing.
  pay::Fault("cy.commit.answered");
  // Sent only after an accepted commit with usable Data, and it names the bill alone, since the
  // tenders went out with the commit.
  CloudReply c = send("bill/confirmpay", [&](Json& rec) { rec["BillNo"] = billNo; });
  BillAnswer confirmed =
      answer(c,
             {"确认支付异常：", "确认支付异常:返回信息为空", "确认支付json反序列化出错",
              "确认支付异常：连接不上会员服务器，请等网络稳定后重试！"},
             true);
  // Replaces the NotBegun that answer() leaves. The commit was accepted by now, so a refused or
  // lost confirmation still has to report the charge.
  confirmed.charge = pay::CommitCharge::Charged;
  return confirmed;
}

BillAnswer CommitReturnPay(
    const std::string& billNo, const std::string& memberId,
    const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn,
    const std::string& sourceBillNo,
    const std::vector<pay::CommitReturnPayBySourceOrderRequestSaleItem>& lines, bool wholeReturn) {
  // Unlike CommitForePay, an empty tender list is sent, and no confirmation follows: this one
  // reply decides both the result and the charge.
  CloudReply r = send("bill/commitreturnpay", [&](Json& rec) {
    rec["BillNo"] = billNo;
    rec["MemberId"] = WholeOf(memberId);
    rec["Payflows"] = payflows(items);
    rec["OperDate"] = now();
    rec["IsReturn"] = isReturn;
    rec["SourceBillNo"] = sourceBillNo;
    // Created inside the builder, so a resend starts from an empty list and does not repeat the
    // lines.
    Json returned = Json::array();
    for (const auto& l : lines)
      returned.push_back(Json{{"Id", l.Id}, {"Qty", model::json_detail::scalar(l.Qty)}});
    rec["Saleflows"] = std::move(returned);
    rec["IsAllReturn"] = wholeReturn;
  });
  // The empty fourth text leaves a failed connection with its error text. The fifth turns a
  // time-out into "提交退款异常：操作已超时，预设15秒".
  BillAnswer a = answer(r,
                        {"提交退款异常：", "提交退款异常:返回信息为空", "提交退款json反序列化出错",
                         "", "提交退款异常：操作已超时，预设%d秒"},
                        r.data.is_null() || r.data.is_array());
  a.charge = chargeOf(r);
  return a;
}

BillAnswer Commit(const Json& bills) {
  CloudReply r = send("bill/commit", [&](Json& rec) {
    // Anything but an array goes out as an empty list, so BillList has one type on the wire.
    rec["BillList"] = bills.is_array() ? bills : Json::array();
  });
  // contains() comes before each subscript because operator[] on a non-const object would insert
  // the absent key.
  const bool valid = r.data.is_null() ||
                     (r.data.is_object() &&
                      (!r.data.contains("SuccessBillNo") || r.data["SuccessBillNo"].is_string() ||
                       r.data["SuccessBillNo"].is_null()));
  BillAnswer a =
      answer(r, {"提交订单异常：", "提交订单异常:返回信息为空", "提交订单json反序列化出错"}, valid);
  if (a.ok) {
    // One branch is a temporary, so the conditional yields a copy, and the reference keeps that
    // copy alive to the end of the block.
    const Json& n =
        r.data.is_object() && r.data.contains("SuccessBillNo") ? r.data["SuccessBillNo"] : Json();
    // A missing or null SuccessBillNo becomes "", so after an ok answer `data` is text. `charge`
    // stays NotBegun, as this action does not set it.
    a.data = n.is_string() ? n : Json("");
  }
  return a;
}

std::pair<int, std::string> CheckWriteOffBill(const std::string& orderNo) {
  // Builds its own record instead of going through send(): PosId comes from the global client id
  // and is sent as text, and the final `false` turns the renewal off.
  CloudReply r = sale::PostCloudAction(
      "bill/checkwriteoffbill",
      [&](const sale::CloudSession& session) -> Result<Json> {
        Json rec{{"AppName", "zavro.pos.windows"},
                 {"AppVersion", gvar::AppVersionText()},
                 {"PosId", std::to_string(gvar::CurClientId.load())},
                 {"PKV", "20240101"},
                 {"SessionVersion", 1},
                 {"TenantCode", ""},
                 {"TenantRealBillNo", orderNo}};
        // The question goes out even when the merchant's number cannot be sealed.
        if (auto tenant = sale::MakeTenantCode(session); tenant.ok())
          rec["TenantCode"] = tenant->code;
        return rec;
      },
      kSeconds, false);
  // The meaning is turned round here: an accepted question means the platform does not know the
  // order, so only that gives 0. A failure to ask gives -1, which blocks the write-off.
  switch (r.kind) {
    case CloudReply::Kind::Accepted:
      return {0, "查询到线上核销单不存在，可正常核销！"};
    case CloudReply::Kind::Refused:
      return {-1, r.message.empty() ? "查询到线上单号已存在,不能核销!" : r.message};
    case CloudReply::Kind::Transport:
      return {-1, "查询线上核销单出错,请稍候重试！"};
    case CloudReply::Kind::Empty:
    case CloudReply::Kind::Undecodable:
      break;
  }
  return {-1, "查询线上核销单时，json反序列化出错,请稍候重试!"};
}

// Works on a lower-case copy. "^PV" becomes "^pv", then "pv", and gives 1; "^^pv" still has three
// characters after one "^" is dropped and gives 0.
int CyGetDiscountType(const std::string& kind) {
  std::string k;
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast to unsigned char.
  for (char c : kind) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!k.empty() && k[0] == '^') k.erase(0, 1);
  if (k.size() != 2) return 0;
  static const std::pair<const char*, int> kTypes[] = {{"pv", 1},  {"pc", 2},  {"pd", 3},
                                                       {"ps", 20}, {"pq", 21}, {"pe", 23},
                                                       {"dd", 40}, {"dq", 41}, {"fr", 61}};
  for (const auto& [name, type] : kTypes)
    if (k == name) return type;
  // A well-formed but unlisted pair such as "zz" ends here, so callers cannot tell it from a
  // malformed kind.
  return 0;
}

pay::Outcome PlatformCommit::CommitForePay(const std::string& flowNo, const std::string& memberId,
                                           const std::vector<pay::CyCommitPayRequestItem>& items,
                                           bool retry) {
  // Drops the charge. A caller that must know whether money was taken needs the Charged form.
  return CommitForePayCharged(flowNo, memberId, items, retry).result;
}

pay::CommitAnswer PlatformCommit::CommitForePayCharged(
    const std::string& flowNo, const std::string& memberId,
    const std::vector<pay::CyCommitPayRequestItem>& items, bool retry) {
  // The cloud:: qualifier is needed: inside the class the member of the same name hides the free
  // function.
  BillAnswer a = cloud::CommitForePay(flowNo, memberId, items, retry);
  // The platform's Data is not passed on; the payment core gets the outcome, the message of a
  // failure and the charge.
  return {a.ok ? pay::Outcome::Ok() : pay::Outcome::Fail(a.message), a.charge};
}

pay::Outcome PlatformCommit::CommitReturnPay(
    const std::string& flowNo, const std::string& memberId,
    const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn,
    const std::string& sourceFlowNo,
    const std::vector<pay::CommitReturnPayBySourceOrderRequestSaleItem>& lines, bool whole) {
  return CommitReturnPayCharged(flowNo, memberId, items, isReturn, sourceFlowNo, lines, whole)
      .result;
}

pay::CommitAnswer PlatformCommit::CommitReturnPayCharged(
    const std::string& flowNo, const std::string& memberId,
    const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn,
    const std::string& sourceFlowNo,
    const std::vector<pay::CommitReturnPayBySourceOrderRequestSaleItem>& lines, bool whole) {
  BillAnswer a =
      cloud::CommitReturnPay(flowNo, memberId, items, isReturn, sourceFlowNo, lines, whole);
  return {a.ok ? pay::Outcome::Ok() : pay::Outcome::Fail(a.message), a.charge};
}

// stoll stops at the first foreign character, so `used` must reach the end: "12a" uses 2 of 3
// characters and gives 0. Empty text and numbers beyond 64 bits throw and give 0 too, so a real 0
// looks the same as a failure. Leading blanks and a sign are accepted.
int64_t WholeOf(const std::string& text) {
  try {
    size_t used = 0;
    long long n = std::stoll(text, &used);
    return used == text.size() ? n : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace zavropos::cloud
