// Back-office fake: gift certificates looked up by number or member card, written off for a bill
// (a ledger of write-offs) and the member's use counts of a certificate type.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

namespace {

using OJson = nlohmann::ordered_json;

// A missing key and a value that is not a string both read as "", so a card_id stored as the
// number 123 does not match a request for "123".
std::string text(const OJson& j, const char* k) {
  return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
}

// A refusal also travels with status 200; the caller has to read success and message to tell it
// from an accepted call.
Reply dto(bool success, const std::string& message) {
  OJson j;
  j["Result"] = nullptr;
  j["success"] = success;
  j["message"] = message;
  j["ErrorCode"] = "";
  j["JsonContent"] = nullptr;
  return Reply{200, j.dump(), "application/json; charset=utf-8"};
}

}  // namespace

// The form is stored beside the rows instead of being applied here, because a lookup may merge
// several certificates into one text before encoding it.
void FakeBackOffice::AddGiftCert(OJson cert, OJson typeRows, TextForm form) {
  std::lock_guard lock(DataMutex());
  giftCerts_.push_back({std::move(cert), std::move(typeRows), form});
}

void FakeBackOffice::SetUsedCertNum(const std::string& cardNo, const std::string& certCode,
                                    int count) {
  std::lock_guard lock(DataMutex());
  // Setting the same card and type again replaces the count, it does not add to it.
  usedCertNums_[cardNo + "|" + certCode] = count;
}

// A number without an entry counts as unused, and a release through UpdateGift turns the answer
// back to false.
bool FakeBackOffice::GiftCertUsed(const std::string& certNo) {
  std::lock_guard lock(DataMutex());
  auto it = giftCertUsed_.find(certNo);
  return it != giftCertUsed_.end() && it->second;
}

// A release does not remove entries: a certificate written off, released and written off again is
// listed twice.
std::vector<std::string> FakeBackOffice::GiftCertWriteOffs() {
  std::lock_guard lock(DataMutex());
  return giftCertWriteOffs_;
}

void FakeBackOffice::addGiftCertRoutes() {
  Route("POST", "/api/ZavroPos/GetGiftInfoDataSet", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    const std::string no = r.params.count("giftNo") ? r.params.at("giftNo") : "";
    const std::string kind = r.params.count("giftType") ? r.params.at("giftType") : "";
    // The five lists are present even when nothing matches, so an unknown number gets empty
    // arrays.
    OJson answer = {{"GetGiftInfo", OJson::array()},
                    {"GetCertBaseInfo", OJson::array()},
                    {"GetCertUseBranch", OJson::array()},
                    {"GetCertLimitGoods", OJson::array()},
                    {"GetUsedNum", OJson::array()}};
    TextForm form = TextForm::Bare;
    for (const auto& g : giftCerts_) {
      const bool match =
          kind == "1" ? text(g.cert, "card_id") == no : text(g.cert, "giftcert_no") == no;
      // A written-off certificate is skipped, so the till sees the same answer as for an unknown
      // number.
      if (!match || giftCertUsed_[text(g.cert, "giftcert_no")]) continue;
      // When a card holds several certificates, the last match sets the form of the whole reply.
      form = g.form;
      answer["GetGiftInfo"].push_back(g.cert);
      // Type rows left at their default are null, not an object, and add nothing.
      if (!g.typeRows.is_object()) continue;
      for (const char* list :
           {"GetCertBaseInfo", "GetCertUseBranch", "GetCertLimitGoods", "GetUsedNum"})
        if (g.typeRows.contains(list))
          for (const auto& row : g.typeRows[list]) answer[list].push_back(row);
    }
    return Reply{200, InForm(answer.dump(), form), "application/json; charset=utf-8"};
  });
  Route("POST", "/api/ZavroPos/UpdateGiftInfo", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    for (const char* name :
         {"branchNo", "flowNo", "payOper", "giftcertNo", "isCertUse", "useCardID"})
      if (!r.params.count(name)) return Reply{400, std::string(name) + " missing"};
    const std::string no = r.params.at("giftcertNo");
    bool known = false;
    for (const auto& g : giftCerts_) known = known || text(g.cert, "giftcert_no") == no;
    if (!known) return dto(false, "券号不存在");
    // Checked after the number is known to exist, so an unknown number leaves no entry in the map.
    if (giftCertUsed_[no]) return dto(false, "券号已使用");
    giftCertUsed_[no] = true;
    giftCertWriteOffs_.push_back(no);
    return dto(true, "");
  });
  Route("POST", "/api/ZavroPos/GetMemberUsedCertNums", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    const std::string card = r.params.count("card_id") ? r.params.at("card_id") : "";
    const std::string code = r.params.count("certCode") ? r.params.at("certCode") : "";
    auto it = usedCertNums_.find(card + "|" + code);
    // The reply is the bare number as text. Write-offs do not raise it; only SetUsedCertNum does.
    return Reply{200, std::to_string(it == usedCertNums_.end() ? 0 : it->second)};
  });
}

}  // namespace zavropos::fakes
