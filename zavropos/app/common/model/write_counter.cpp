// The download progress counter.
#include "zavropos/app/common/model/write_counter.h"

namespace zavropos::model {

// Converts each chunk's length to the record's unit before adding it: with Unit "M", 524,288 bytes
// raise Current by 0.5, and the callback then sees the new total.
size_t WriteCounter::Write(std::string_view chunk) {
  float n = static_cast<float>(chunk.size());
  if (ExecData.Unit == "M") {
    n /= 1048576;
  } else if (ExecData.Unit == "K") {
    n /= 1024;
  }
  ExecData.Current += n;
  ExecData.Msg = ExecData.Name + "下载中...";
  if (ExecProgress) ExecProgress(ExecData);
  return chunk.size();
}

}  // namespace zavropos::model
