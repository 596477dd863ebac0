// Two writers at once: the USB lock keeps the second out until the first has returned.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace zavropos::usbprinter
