// The call frame: one release per call whoever comes first, a cancel that frees the caller at
// once and keeps the worker's later results out, and the cancel codes.
#include "zavropos/app/pay/online/frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "zavropos/app/pay/online/channels.h"
#include "zavropos/app/pay/pay_api.h"

namespace zavropos::pay::online {
namespace {

using namespace std::chrono_literals;

// Drives RunCall and CallState with real threads, then checks the cancel codes and the address
// rule. The race test works on a bare CallState, while the later call tests go through RunCall and
// the slot named by the channel code. Those slots outlive a single test, so a call must not
// inherit a cancel aimed at an earlier one.
TEST(CallFrameTest, TheWorkersEndAndACancelReleaseACallExactlyOnceOverManyRaces) {
  for (int i = 0; i < 1000; ++i) {
    CallState<ZvpRetInfo> st;
    std::atomic<int> releases{0};
    std::thread worker([&] {
      // Finish and Release return true only to the side that released the call, so the counter
      // counts winners.
      if (st.Finish([](ZvpRetInfo& a, std::string&, float&) { a.PayWay = "WX"; })) ++releases;
    });
    std::thread cancel([&] {
      if (st.Release(true)) ++releases;
    });
    st.Wait();
    // Wait can return before the winner has raised the counter, so both threads are joined before
    // it is read.
    worker.join();
    cancel.join();
    ASSERT_EQ(releases.load(), 1) << "race " << i;
    ZvpRetInfo a;
    std::string msg;
    float step = 0;
    st.Take(a, msg, step);
    // Whoever won, the outcome is whole: a delivered result is never also a cancelled call.
    EXPECT_EQ(st.Cancelled(), a.PayWay.empty()) << "race " << i;
  }
}

TEST(CallFrameTest, ACancelReturnsTheCallAtOnceAndTheWorkersLaterResultIsKeptOut) {
  std::atomic<bool> workerDone{false};
  // Starts as true so that the later check proves Finish itself returned false.
  std::atomic<bool> delivered{true};
  ZvpRetInfo answer;
  std::string msg = "own";
  float step = 0;
  std::thread cancel([] {
    // The pause gives RunCall time to arm the slot; the worker loops until this cancel arrives.
    std::this_thread::sleep_for(50ms);
    Slot("ZVP").Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  RunCall<ZvpRetInfo>(
      "test", "ZVP",
      [&](std::shared_ptr<CallState<ZvpRetInfo>> st) {
        while (st->Paying()) std::this_thread::sleep_for(5ms);
        delivered = st->Finish([](ZvpRetInfo& a, std::string&, float&) { a.PayWay = "WX"; });
        // Set after delivered, because the loop at the end waits for it and then reads delivered.
        // That loop also keeps the locals alive while the worker still refers to them.
        workerDone = true;
      },
      answer, msg, step);
  cancel.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(step, -1);
  EXPECT_EQ(msg, kCancelledText);
  EXPECT_TRUE(answer.PayWay.empty());
  while (!workerDone) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(answer.PayWay.empty());
}

TEST(CallFrameTest, AWorkerThatEndsDeliversItsResultAndTheCallersMessageStands) {
  ZvpRetInfo answer;
  std::string msg = "own";
  float step = 0;
  RunCall<ZvpRetInfo>(
      "test", "WX",
      [](std::shared_ptr<CallState<ZvpRetInfo>> st) {
        st->Deliver([](ZvpRetInfo& a, std::string&, float&) { a.OutTradeNo = "N1"; });
      },
      answer, msg, step);
  EXPECT_EQ(answer.OutTradeNo, "N1");
  // RunCall seeds the state with the caller's text and this worker leaves its message argument
  // alone, so the same text comes back.
  EXPECT_EQ(msg, "own");
  EXPECT_EQ(step, 0);
}

TEST(CallFrameTest, CancelCodesAreExactAndAnAbsentCallIsNoFailure) {
  Channels.Set(NewChannels());
  BindChannels();
  struct Case {
    const char* code;
    int want;
  } cases[] = {{"ZVP_QUP", 0},   {"ZVP_WX", 0}, {"CRD_ALI", 0}, {"WX", 0},  {"ZFB", 0},
               {"zvp_qup", 400}, {"QPAY", 400}, {"", 400},      {"wx", 400}};
  // No call is waiting in any row, so a known code must give 0. Case matters: "ZVP_QUP" is
  // accepted and "zvp_qup" gives 400.
  for (const Case& c : cases) {
    model::ResultData r = Channels->CancelMobilePay(c.code);
    EXPECT_EQ(r.Code, c.want) << c.code;
    EXPECT_EQ(r.Msg, c.want == 400 ? "传入参数错误!" : "") << c.code;
  }
  // A later call after a cancel with nothing waiting starts with its own state.
  ZvpRetInfo answer;
  std::string msg;
  float step = 0;
  RunCall<ZvpRetInfo>(
      "test", "WX",
      [](std::shared_ptr<CallState<ZvpRetInfo>> st) {
        st->Finish([](ZvpRetInfo& a, std::string&, float&) { a.OutTradeNo = "N2"; });
      },
      answer, msg, step);
  EXPECT_EQ(answer.OutTradeNo, "N2");
}

TEST(CallFrameTest, OnlyHttpsOrTheLoopbackHostMayBePostedTo) {
  EXPECT_TRUE(CheckAddress("https://pay.example/").ok());
  EXPECT_TRUE(CheckAddress("http://127.0.0.1:8080/vrelpay/").ok());
  EXPECT_TRUE(CheckAddress("http://localhost:9/").ok());
  EXPECT_FALSE(CheckAddress("http://pay.example/").ok());
  // The host merely begins with the loopback address, so a plain prefix comparison would let it
  // through.
  EXPECT_FALSE(CheckAddress("http://127.0.0.1.evil.example/").ok());
}

}  // namespace
}  // namespace zavropos::pay::online
