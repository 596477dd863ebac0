// One exchange with the maker's service and the reading of its wrapped records.
#include "zavropos/app/initialize/upgrade/service_call.h"

#include "platform/webshell/json.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::upgrade {
namespace {

using Json = nlohmann::ordered_json;

// The error goes only to the log and the caller gets the cashier's text. An `info` text is passed
// as an argument of "%s", so it is never read as a format.
std::string fail(const FailureText& t, const Status& err) {
  if (t.info) {
    logger::Info("%s", t.log);
  } else {
    logger::Error(t.log, err);
  }
  return t.msg;
}

// The reference points into `texts`, so the table must outlive its use. None shares the decryption
// texts, which gives every value of the enum a result.
const FailureText& textOf(const FailureTable& texts, ReplyFailure why) {
  switch (why) {
    case ReplyFailure::EnvelopeUnreadable:
      return texts.envelope;
    case ReplyFailure::SignatureMissing:
      return texts.signature;
    case ReplyFailure::DataMissing:
      return texts.data;
    case ReplyFailure::SignatureInvalid:
      return texts.verify;
    case ReplyFailure::DecryptionFailed:
    case ReplyFailure::None:
      break;
  }
  return texts.decrypt;
}

// A string is taken without the quotes that dump would add, so 200 and "200" both give the text
// 200; null gives "".
std::string scalarText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

}  // namespace

ServiceAnswer CallService(const MakerService& service, std::string_view path,
                          std::string_view recordJson, int seconds, const FailureTable& texts) {
  ServiceAnswer out;
  if (service.Base.empty()) {
    // A till whose maker's service is not set up (no address in config.json and none built
    // in) has nothing to ask: no failure, so no error line with its frames at every start.
    logger::Info("厂商服务[%s]未调用:未设置厂商服务地址", std::string(path));
    // `ok` stays false, so callers handle a missing address like any failed exchange.
    out.msg = texts.transport.msg;
    return out;
  }
  auto sealed = SealServiceRequest(service, recordJson);
  if (!sealed.ok()) {
    out.msg = fail(texts.rsa, WithStack(sealed.status()));
    return out;
  }
  auto body = PostServiceRequest(service, path, sealed->Body, seconds);
  if (!body.ok()) {
    out.msg = fail(texts.transport, WithStack(body.status()));
    return out;
  }
  // The session key made while sealing the request is needed again to open its reply, so `sealed`
  // has to live until here.
  ServiceReply reply = OpenServiceReply(service, *body, sealed->SessionKey);
  if (!reply.ok()) {
    out.msg = fail(textOf(texts, reply.Failure), reply.Err);
    return out;
  }
  out.ok = true;
  out.text = std::move(reply.Text);
  return out;
}

std::string InnerRecordFailure(const FailureTable& texts, const Status& err) {
  return fail(texts.inner, WithStack(err));
}

// Missing members leave their fields empty and are no error; only a text that is no JSON object
// is.
Result<ServiceRecord> ReadServiceRecord(std::string_view text) {
  Json j = base::ParseJson<Json>(text);
  if (j.is_discarded() || !j.is_object()) return Status::Error("返回值不是JSON对象");
  ServiceRecord r;
  if (const Json* v = webshell::Member(j, "Code")) r.Code = scalarText(*v);
  if (const Json* v = webshell::Member(j, "Msg")) r.Msg = scalarText(*v);
  if (const Json* v = webshell::Member(j, "Data")) {
    r.Data = *v;
    if (v->is_string()) {
      Json inner = base::ParseJson<Json>(v->get<std::string>());
      // A quoted text is replaced only when it decodes to an object or array: "[1,2]" becomes an
      // array, while "12" stays the string it was sent as.
      if (!inner.is_discarded() && (inner.is_object() || inner.is_array())) r.Data = inner;
    }
  }
  return r;
}

}  // namespace zavropos::upgrade
