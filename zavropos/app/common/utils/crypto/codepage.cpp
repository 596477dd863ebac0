// Chinese code pages through glibc's iconv: GB18030 for signed and printed texts, GBK for zip
// entry names.
#include <iconv.h>

#include <cerrno>

#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::crypto {
namespace {

Result<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return Status::Error(logger::Format("编码转换%s到%s不可用", from, to));
  }
  std::string out;
  // Twice the input covers a two-byte UTF-8 character that becomes four bytes in GB18030. If the
  // room still runs out, the loop enlarges it.
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  Status err;
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) continue;
    // On E2BIG iconv has already moved src and dst past the part it converted, so the loop goes on
    // from there. The offset must be taken before the resize, which may move the buffer and leave
    // dst dangling.
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // Reached for an invalid or cut-off sequence and for a character the target lacks. src stops
    // in front of it, so the difference is its zero-based offset: 0 for "\xff\xfe".
    err = Status::Error(
        logger::Format("编码转换失败:第%d字节无法从%s转为%s", in.size() - srcLeft, from, to));
    // Leaves the loop instead of returning, so that the descriptor is closed on this path too.
    break;
  }
  iconv_close(cd);
  if (!err.ok()) return err;
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

}  // namespace

Result<std::string> UTF8TOGB2312(std::string_view utf8) {
  return convert("GB18030", "UTF-8", utf8);
}
Result<std::string> Utf8ToGbk(std::string_view utf8) { return convert("GBK", "UTF-8", utf8); }
Result<std::string> GbkToUtf8(std::string_view gbk) { return convert("UTF-8", "GBK", gbk); }

}  // namespace zavropos::crypto
