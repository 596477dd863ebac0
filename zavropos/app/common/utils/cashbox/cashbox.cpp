// The cash drawer kick on the system printer or a serial port.
#include "zavropos/app/common/utils/cashbox/cashbox.h"

#include <charconv>
#include <mutex>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::cashbox {
namespace {

std::mutex checkMutex;
std::function<gfunc::GrantOutcome(const std::string&, int)> grantCheck;

int32_t plainNumber(const std::string& part) {
  int64_t v = 0;
  const char* b = part.data();
  const char* e = b + part.size();
  auto [ptr, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || ptr != e || part.empty()) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

std::array<uint8_t, 4> intToBytes(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

std::pair<int, Status> SendCashBox(const std::string& command, com::PrinterPort& port) {
  std::string bytes;
  size_t start = 0;
  while (true) {
    const size_t comma = command.find(',', start);
    const std::string part =
        command.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bytes.push_back(static_cast<char>(intToBytes(plainNumber(part))[0]));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  Status st = port.Write(bytes, com::WriteTimeout(bytes.size()));
  if (!st.ok()) {
    logger::Error("%s", st.message());
    return {0, st};
  }
  st = port.Write("\n", com::WriteTimeout(1));
  if (!st.ok()) logger::Error("%s", st.message());
  return {0, st};
}

void SetGrantCheck(std::function<gfunc::GrantOutcome(const std::string&, int)> check) {
  std::lock_guard lock(checkMutex);
  grantCheck = std::move(check);
}

Status OpenCashBox() {
  return OpenCashBox([] { return true; });
}

Status OpenCashBox(const std::function<bool()>& stillWanted) {
  std::function<gfunc::GrantOutcome(const std::string&, int)> check;
  {
    std::lock_guard lock(checkMutex);
    check = grantCheck;
  }
  const gfunc::GrantOutcome grant =
      check ? check(gvar::CurOperId.Get(), 9) : gfunc::PosCheckGrant(gvar::CurOperId.Get(), 9);
  if (!grant.Granted) return Status::Error(grant.Msg);
  if (stillWanted && !stillWanted()) return Status::Error("钱箱已跳过");
  auto s = gfunc::CurPrintParams.Load();
  if (s->select_win_print && s->win_print_cashbox == "1") {
    const std::string text =
        gfunc::FindSysParam("pos_cmd_opencash").value_or("") == "1" ? " " : ".";
    std::lock_guard lock(com::DeviceLock);
    com::WinPrintImpl().PrintOut({{text, false, ""}}, *s, false);
    return Status();
  }
  if (s->drawer.empty() || s->drawer == "NONE") return Status::Error("需先设置钱箱端口");
  std::lock_guard lock(com::DeviceLock);
  auto port = com::OpenPrinterPort(s->drawer);
  if (!port.ok()) {
    logger::Error("%s", port.status().message());
    return port.status();
  }
  auto [n, st] = SendCashBox(s->drawer_ord, **port);
  (void)n;
  (*port)->Close();
  return st;
}

void Install() {
  com::SetDrawerOpener([] { return OpenCashBox(); });
}

}  // namespace zavropos::cashbox
