// Print jobs from several callers at once: each job prints once and whole, one after another.
#include "zavropos/app/common/utils/com/jobs.h"

#include <gtest/gtest.h>

#include <thread>

#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/com/testing/receipts.h"

namespace zavropos::com {
namespace {

// Starts three threads that each print 100 lines through PrintCommon while a fourth thread drains
// the pseudo-terminal. Every caller's block must then be found unbroken and only once in what was
// received. The inputs callback and the lookups are locals, so they are taken back before the test
// ends.
TEST(PrintJobs, ThreeCallersAtOnceEachPrintOnceAndWhole) {
  testing::Pty pty;
  SetPortOpener(testing::PathPortOpener());
  ReceiptEnv env = testing::DefaultEnv("40", pty.SlavePath());
  testing::MapLookups look;
  SetReceiptInputs(&look, [&] { return env; });
  std::string received;
  std::atomic<bool> done{false};
  // Reads while the callers print, so that a full terminal buffer cannot hold up a write until its
  // time-out.
  std::thread reader([&] {
    while (!done) received += pty.ReadAvailable();
    received += pty.ReadAvailable();
  });
  std::vector<std::thread> callers;
  for (int c = 0; c < 3; ++c) {
    callers.emplace_back([c] {
      model::PrintAccountReq lines;
      for (int i = 0; i < 100; ++i) {
        lines.Liststr.push_back("caller" + std::to_string(c) + " line" + std::to_string(i));
      }
      PrintCommonReQ req;
      req.PrintAccountReq = &lines;
      EXPECT_TRUE(PrintCommon("3", req));
    });
  }
  for (auto& t : callers) t.join();
  // Set after the callers are joined, so the reader's last read comes after the last write.
  done = true;
  reader.join();
  SetReceiptInputs(nullptr, nullptr);
  for (int c = 0; c < 3; ++c) {
    std::string block;
    for (int i = 0; i < 100; ++i)
      block += "caller" + std::to_string(c) + " line" + std::to_string(i) + "\n";
    block += "\n";
    const size_t at = received.find(block);
    ASSERT_NE(at, std::string::npos) << c;
    EXPECT_EQ(received.find(block, at + 1), std::string::npos) << c;
  }
  // 100 lines of 15 bytes, less 10 for the one-digit numbers, plus the blank line: 1491 bytes a
  // job, 4473 in all.
  EXPECT_EQ(received.size(), 3 * (100 * std::string("callerN lineNN\n").size() - 10 + 1));
}

}  // namespace
}  // namespace zavropos::com
