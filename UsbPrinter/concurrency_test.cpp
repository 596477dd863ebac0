// Callers on several threads at once: the USB lock keeps a second writer out until the first has
// returned, and the pending-line queue loses no line.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "UsbPrinter/print_queue.h"
#include "UsbPrinter/usb.h"
#include "UsbPrinter/usb_fake.h"

namespace zavropos::usbprinter {
namespace {

TEST(UsbDeviceWrite, ASecondWriterStartsOnlyAfterTheFirstHasReturned) {
  FakeUsbBackend usb;
  usb.devices = {FakePrinter(0x0fe6, 0x811e, 1, {{0x81, 0x02}, {0x02, 0x02}})};
  std::atomic<bool> inFirstTransfer{false};
  std::atomic<bool> secondCalling{false};
  std::atomic<int> transfers{0};
  // The first transfer waits until the second writer is calling, and a little more, so that
  // without the lock the second would start a session while the first is still inside.
  usb.duringBulk = [&] {
    if (transfers++ != 0) return;
    inFirstTransfer = true;
    while (!secondCalling) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  const uint8_t bytes[] = {1, 2, 3};
  int32_t first = 0, second = 0;
  std::thread a([&] { first = WriteUsbDevice(usb, 0x0fe6, 0x811e, bytes, 3); });
  while (!inFirstTransfer) std::this_thread::yield();
  std::thread b([&] {
    secondCalling = true;
    second = WriteUsbDevice(usb, 0x0fe6, 0x811e, bytes, 2);
  });
  a.join();
  b.join();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(usb.mostSessionsAtOnce(), 1);
  std::vector<std::string> calls = usb.calls();
  auto firstExit = std::find(calls.begin(), calls.end(), "exit");
  auto secondStart = std::find(calls.begin() + 1, calls.end(), "start");
  EXPECT_LT(firstExit, secondStart);
}

TEST(PrintQueue, LinesQueuedFromSeveralThreadsAreAllKeptInEachThreadsOrder) {
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        QueuePrintLine(std::to_string(t) + ":" + std::to_string(i), t);
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<PrintLine> lines = TakePrintLines();
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kLines});
  std::vector<int> next(kThreads, 0);
  for (const PrintLine& l : lines) {
    EXPECT_EQ(l.text, std::to_string(l.kind) + ":" + std::to_string(next[l.kind]));
    ++next[l.kind];
  }
  EXPECT_EQ(PendingPrintLines(), 0);
}

}  // namespace
}  // namespace zavropos::usbprinter
