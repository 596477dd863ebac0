// The pending lines live as long as the library is loaded; unprinted lines are dropped with it.
#include "UsbPrinter/print_queue.h"

#include <mutex>
#include <utility>

namespace zavropos::usbprinter {
namespace {

struct Queue {
  std::mutex mu;
  std::vector<PrintLine> lines;  // guarded by mu; a line's number is its index
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

int32_t QueuePrintLine(std::string text, int32_t kind) {
  Queue& q = queue();
  std::lock_guard lock(q.mu);
  q.lines.push_back(PrintLine{std::move(text), kind});
  return static_cast<int32_t>(q.lines.size());
}

std::vector<PrintLine> TakePrintLines() {
  Queue& q = queue();
  std::lock_guard lock(q.mu);
  return std::exchange(q.lines, {});
}

int32_t PendingPrintLines() {
  Queue& q = queue();
  std::lock_guard lock(q.mu);
  return static_cast<int32_t>(q.lines.size());
}

}  // namespace zavropos::usbprinter
