// The hub through the in-memory fake page: one-time listeners, their release when the pages go
// away, the order of events and a stream that reconnects.
#include "platform/webshell/events.h"

#include <gmock/gmock.h>

#include <future>

#include "platform/webshell/testing/fake_page.h"

namespace zavropos::webshell {
namespace {

using testing::FakePage;

// Tests the hub in two ways: through FakePage, and directly with streams the test opens and reads
// itself. Listeners run on tasks, so their results come back through promises, and the tests block
// on the futures. The direct tests choose the grace period to suit: 20 ms where a release is
// awaited, 30 s where a page must survive. They read with a zero wait, so Next returns at once
// when nothing is queued.
TEST(FakePageEvents, TwoAnswersOnOneNameRunTheListenerOnce) {
  FakePage page;
  std::atomic<int> runs{0};
  std::promise<Json> got;
  page.Once("CallBack1", [&](const Result<Json>& args) {
    ++runs;
    got.set_value(args.ok() ? *args : Json("failed"));
  });
  EXPECT_EQ(page.Answer("CallBack1", Json::array({{{"Code", 200}}})), 1);
  EXPECT_EQ(page.Answer("CallBack1", Json::array({{{"Code", 400}}})), 0);
  EXPECT_EQ(got.get_future().get(), Json::array({{{"Code", 200}}}));
  // Lets running tasks finish first, so that a wrong second run would show in the count.
  page.WaitIdle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(page.Waiting(), 0u);
}

TEST(FakePageEvents, EventsReachThePageInOrderAndItsHandlersRun) {
  FakePage page;
  std::promise<Json> asked;
  page.On("CallCommonFunc", [&](const Json& args) { asked.set_value(args); });
  for (int i = 0; i < 100; ++i) page.Emit("tick", Json::array({i}));
  page.Emit("CallCommonFunc", Json::array({{{"FuncId", "ShowDialog"}}}));
  // 101 is the 100 ticks and the one CallCommonFunc after them.
  auto got = page.WaitReceived(101);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(got[i], std::make_pair(std::string("tick"), Json::array({i})));
  EXPECT_EQ(asked.get_future().get()[0]["FuncId"], "ShowDialog");
}

TEST(FakePageEvents, LeavingReleasesEveryWaitingListenerWithAFailure) {
  FakePage page;
  std::vector<std::promise<Result<Json>>> results(3);
  for (int i = 0; i < 3; ++i) {
    page.Once("CallBack" + std::to_string(i),
              [&, i](const Result<Json>& r) { results[i].set_value(r); });
  }
  page.Leave();
  for (auto& r : results) {
    auto got = r.get_future().get();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.status().message(), kPagesGone);
  }
  EXPECT_EQ(page.Waiting(), 0u);
}

TEST(EventHub, AListenerRegisteredWithNoPageIsReleased) {
  Tasks tasks;
  // With no page recorded, only the listener's age counts: the reaper looks about every 5 ms and
  // releases it once 20 ms have passed.
  EventHub hub(tasks, {std::chrono::milliseconds(20), 16});
  std::promise<Result<Json>> result;
  hub.Once("CallBack9", [&](const Result<Json>& r) { result.set_value(r); });
  EXPECT_FALSE(result.get_future().get().ok());
  tasks.WaitIdle();
}

TEST(EventHub, AStreamReopenedInTimeKeepsItsListenersAndGetsTheRestInOrder) {
  Tasks tasks;
  {
    EventHub hub(tasks, {std::chrono::seconds(30), 16});
    auto first = hub.Open("p1", std::nullopt);
    for (int i = 0; i < 5; ++i) hub.Emit("tick", Json::array({i}));
    std::promise<Result<Json>> answer;
    hub.Once("CallBack1", [&](const Result<Json>& r) { answer.set_value(r); });
    auto m1 = hub.Next(*first, std::chrono::milliseconds(0));
    auto m2 = hub.Next(*first, std::chrono::milliseconds(0));
    ASSERT_TRUE(m1 && m2);
    EXPECT_EQ(m1->id, 1u);
    hub.Close(*first);
    hub.Emit("tick", Json::array({5}));  // queued while the page reconnects
    // Ticks 0 to 4 have ids 1 to 5 and the late one has id 6. Two were read, so the stream resumes
    // at id 3, whose value is 2.
    auto second = hub.Open("p1", m2->id);
    std::vector<int> rest;
    while (auto m = hub.Next(*second, std::chrono::milliseconds(0))) {
      rest.push_back(Json::parse(m->data)["data"][0].get<int>());
    }
    EXPECT_EQ(rest, (std::vector<int>{2, 3, 4, 5}));
    hub.Deliver("CallBack1", Json::array({"Yes"}));
    auto got = answer.get_future().get();
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, Json::array({"Yes"}));
    // A newer stream of the same page ends the older one.
    auto third = hub.Open("p1", std::nullopt);
    // The second stream was not closed; opening the third was enough to end it.
    EXPECT_TRUE(hub.Ended(*second));
    EXPECT_FALSE(hub.Ended(*third));
    hub.Close(*second);
    hub.Close(*third);
  }
  tasks.WaitIdle();
}

TEST(EventHub, ResultsForOnePageGoToThatPageOnly) {
  Tasks tasks;
  EventHub hub(tasks, {std::chrono::seconds(30), 16});
  auto a = hub.Open("a", std::nullopt);
  auto b = hub.Open("b", std::nullopt);
  hub.SendTo("b", "result", Json{{"id", 1}});
  // Sending to an unknown id creates the page and its queue, so the message waits for the stream
  // opened below.
  hub.SendTo("later", "result", Json{{"id", 2}});  // its stream is not open yet
  EXPECT_FALSE(hub.Next(*a, std::chrono::milliseconds(0)));
  auto mb = hub.Next(*b, std::chrono::milliseconds(0));
  ASSERT_TRUE(mb);
  EXPECT_EQ(mb->event, "result");
  auto later = hub.Open("later", std::nullopt);
  auto ml = hub.Next(*later, std::chrono::milliseconds(0));
  ASSERT_TRUE(ml);
  EXPECT_EQ(Json::parse(ml->data)["id"], 2);
  hub.Close(*a);
  hub.Close(*b);
  hub.Close(*later);
}

}  // namespace
}  // namespace zavropos::webshell
