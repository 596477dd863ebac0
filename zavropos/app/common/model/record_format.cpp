// The scalar half of the log printer.
#include "zavropos/app/common/model/record_format.h"

namespace zavropos::model::print_detail {

namespace {
const logger::FormatOptions kPlain;  // numbers in their plain form: "+" asks for names, not signs
}

void scalar(std::string& out, const std::string& v) { out += v; }
void scalar(std::string& out, bool v) { out += v ? "true" : "false"; }
void scalar(std::string& out, int32_t v) { logger::FormatSigned(out, v, kPlain); }
void scalar(std::string& out, int64_t v) { logger::FormatSigned(out, v, kPlain); }
// Widened to double, 0.1f is 0.100000001490116. The true argument marks this call as a float's,
// the other overload passes false, and the log shows 0.1.
void scalar(std::string& out, float v) { logger::FormatDouble(out, v, true, kPlain); }
void scalar(std::string& out, double v) {
  logger::FormatDouble(out, FloatAsDecimal(v), false, kPlain);
}
void scalar(std::string& out, TimePoint v) { out += TimeSqlText(v); }
void scalar(std::string& out, const Uuid& v) { out += v.ToString(); }
void scalar(std::string& out, const nlohmann::ordered_json& v) {
  // Dumps on one line with non-ASCII text left unescaped. The replace handler writes U+FFFD for
  // invalid UTF-8, where the library's default would throw, so a broken text cannot abort a log
  // call.
  out += v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void fieldStart(std::string& out, std::string_view name, bool names, bool& first) {
  if (!first) out += ' ';
  first = false;
  if (names) {
    out += name;
    out += ':';
  }
}

}  // namespace zavropos::model::print_detail
