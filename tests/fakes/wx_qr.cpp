// The maker's WeChat QR-login service fake: sealed records, codes and the scans of them.
#include "tests/fakes/wx_qr.h"

#include <nlohmann/json.hpp>

#include "zavropos/app/common/utils/crypto/aes_ecb.h"

namespace zavropos::fakes {
namespace {

using OJson = nlohmann::ordered_json;

}  // namespace

FakeWxQrService::FakeWxQrService(std::string key) : key_(std::move(key)) {
  Route("POST", "/WxApi/GetWxQr", [this](const Received& r) { return qr(r); });
  Route("POST", "/WxApi/GetWxUser", [this](const Received& r) { return user(r); });
  Route("POST", "/WxApi/fake/scan", [this](const Received& r) { return control(r); });
  Start();
}

// Stopped here rather than left to the base: the route handlers use key_, codes_ and opened_,
// which are destroyed before the base destructor runs.
FakeWxQrService::~FakeWxQrService() { Stop(); }

std::string FakeWxQrService::PictureOf(const std::string& id) { return "picture-of-" + id; }

// `msg` travels as a string, so a JSON message is encoded twice and the till has to parse it
// again. If sealing fails, the reply is still 200 but with an empty body.
Reply FakeWxQrService::sealed(bool success, const std::string& msg) const {
  auto body = crypto::AesEcbSeal(OJson{{"success", success}, {"msg", msg}}.dump(), key_);
  return Reply{200, body.ok() ? *body : "", "text/plain"};
}

Reply FakeWxQrService::qr(const Received& r) {
  auto opened = crypto::AesEcbOpen(r.body, key_);
  // A body that does not open under key_ gets an unsealed 400 and leaves no trace in opened_.
  if (!opened.ok()) return Reply{400, "sealed wrongly"};
  OJson record = OJson::parse(*opened, nullptr, false);
  std::lock_guard lock(DataMutex());
  // Recorded before the content is checked, so a record that opens but is not valid JSON or has no
  // id still shows up in OpenedRecords().
  opened_.push_back(*opened);
  if (!record.is_object() || !record.contains("id") || !record["id"].is_string())
    return sealed(false, "");
  const std::string id = record["id"].get<std::string>();
  Code code;
  code.id = id;
  codes_.push_back(code);
  const std::string msg = OJson{{"img", PictureOf(id)}, {"loop", "2"}, {"ext_req", ""}}.dump();
  return sealed(true, msg);
}

Reply FakeWxQrService::user(const Received& r) {
  auto opened = crypto::AesEcbOpen(r.body, key_);
  if (!opened.ok()) return Reply{400, "sealed wrongly"};
  OJson record = OJson::parse(*opened, nullptr, false);
  std::lock_guard lock(DataMutex());
  opened_.push_back(*opened);
  const std::string id = record.is_object() && record.contains("id") && record["id"].is_string()
                             ? record["id"].get<std::string>()
                             : "";
  for (auto& c : codes_) {
    if (c.id != id) continue;
    ++c.polls;
    // The current poll is already counted here. With answerAt 5, poll 4 gets the empty message
    // below and poll 5 the identity, as does each later poll.
    if (!c.openId.empty() && c.polls >= c.answerAt)
      return sealed(true, OJson{{"openId", c.openId}}.dump());
    // A known code not yet scanned is a success with an empty message; only an unknown id is
    // answered with success false.
    return sealed(true, "");
  }
  return sealed(false, "");
}

void FakeWxQrService::ScanAs(const std::string& openId, int polls) {
  std::lock_guard lock(DataMutex());
  // With no code handed out the scan is dropped, not kept for a later code.
  if (codes_.empty()) return;
  Code& c = codes_.back();
  c.openId = openId;
  // Counted from the polls already made: after 3 polls, `polls` 2 gives 5. Values below 1 act as
  // 1, the next poll.
  c.answerAt = c.polls + (polls < 1 ? 1 : polls);
}

Reply FakeWxQrService::control(const Received& r) {
  OJson body = r.body.empty() ? OJson::object() : OJson::parse(r.body, nullptr, false);
  if (!body.is_object()) return Reply{400, "not json"};
  if (body.contains("openId") && body["openId"].is_string())
    ScanAs(
        body["openId"].get<std::string>(),
        body.contains("polls") && body["polls"].is_number_integer() ? body["polls"].get<int>() : 1);
  OJson codes = OJson::array();
  // Locked only now because ScanAs above takes the same mutex itself.
  std::lock_guard lock(DataMutex());
  for (const auto& c : codes_) codes.push_back({{"id", c.id}, {"polls", c.polls}});
  return Reply{200, OJson{{"codes", codes}}.dump(), "application/json"};
}

std::vector<std::string> FakeWxQrService::OpenedRecords() const {
  std::lock_guard lock(DataMutex());
  return opened_;
}

std::vector<std::string> FakeWxQrService::CodeIds() const {
  std::lock_guard lock(DataMutex());
  std::vector<std::string> out;
  for (const auto& c : codes_) out.push_back(c.id);
  return out;
}

}  // namespace zavropos::fakes
